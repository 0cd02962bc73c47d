#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "link/session.h"
#include "platform/clock.h"
#include "protocol/records.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"
#include "ui/dialog.h"
#include "ui/headless_host.h"

namespace kvx::test {

// The common ground of the editor tests: a session whose link records every send on a manual
// clock, a headless host, and an encoder as the editors most often meet it (a LAN KVX in 625-line
// mode, insertion block 0, no auxiliary lines, LAN ports 2001-2008, no caption output port). The
// NDBS record has a waveform a stream can take (`ApplyNewStreamDefaults`).
class EditorTest : public ::testing::Test {
  protected:
    EditorTest();

    void setEncoderType(int encType);
    StreamSettings& record(int source) { return streamSettingsFor(session.params, source); }
    ModuleSettings& moduleRecord(ModuleKind kind) {
        return *moduleSettingsFor(session.params, kind);
    }

    // Runs `script` against the dialogs shown; the script must parse and pass.
    void runScript(const std::string& text);

    // Runs an editor's opener over an owner window while `script` drives the dialogs it shows;
    // the script must parse and pass. The sends are counted (`sent()`) from just before `open`.
    void runOpener(const std::function<void(ui::Dialog& owner)>& open, const std::string& script);

    // What was sent since the last mark, with ticks counted from it.
    void mark();
    std::vector<LinkEvent> sent() const;
    std::string sentText() const;
    std::uint32_t elapsed() { return clock.tickCount() - start; }

    // Every message box shown, as "caption: text".
    std::vector<std::string> shown() const;

    std::vector<LinkEvent> events;
    ManualClock clock{1000};
    TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    std::size_t sentBefore = 0;
    std::uint32_t start = 0;
};

// A sent line with its tick.
LinkEvent written(std::uint32_t tick, std::string bytes);

}  // namespace kvx::test
