#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/session.h"
#include "protocol/command_editor_writer.h"
#include "protocol/records.h"
#include "protocol/steps.h"
#include "protocol/waveform_editor_writer.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// A waveform editor's live lines in one protocol. The block protocol brackets the editor with
// "Setup" and "EndSetup" and holds the module's block open inside; the command protocol opens the
// module's record with its "^" line alone, and on "Exit" also writes the waveform into the port
// records of the module's streams.
struct WaveformEditorLines {
    // Before the editor opens and after it has closed.
    std::optional<Transmission> (*setup)(const WaveformModule& module);
    std::optional<Transmission> (*endSetup)(const WaveformModule& module);
    Transmission (*opening)(const Session& session, const WaveformModule& module);
    Transmission (*apply)(const Session& session, const WaveformModule& module,
                          const WaveformEditorValues& values);
    Transmission (*exit)(const Session& session, const WaveformModule& module,
                         const CommandPortWaveform& streams);
    Transmission (*close)(const Session& session, const WaveformModule& module);
};

// The lines of `module`'s editor in the protocol the session's encoder speaks. VITC, which no
// command-protocol encoder runs, keeps the block protocol's.
const WaveformEditorLines& waveformEditorLines(const Session& session,
                                               const WaveformModule& module);

// The waveform editor of the VITC and the Japanese teletext modules ("General VITC Waveform
// Parameters", "Japanese Teletext General Parameters"): the amplitude and start time of the
// module's waveform and, for the teletext module, the line of its sample-data generator. It holds
// the encoder's module block open while it is shown: the opening lines go out when it opens, the
// values on each "Apply" (they change the video at once), the end line when it is left. "Exit"
// also gives the module's streams its waveform; the close box does not. On an encoder with
// command-protocol software (`session.protocol`) the editor speaks the teletext module's record
// instead (`waveformEditorLines`).
class WaveformModuleEditor : public ui::Dialog {
  public:
    // How the dialog ended: "Exit", or the window's close box.
    static constexpr int kExited = 1;
    static constexpr int kClosed = 0;

    WaveformModuleEditor(Session& session, const WaveformModule& module);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  private:
    ModuleSettings& record();
    bool line625() const;
    ModuleSettings waveformLimits();
    void send(const Transmission& transmission);
    void labelSampleButtons();
    void apply();
    void exit();
    // The amplitude text the module's streams take on "Exit"; the start count they take as the
    // module holds it.
    std::string streamAmplitude();
    void copyWaveformIntoStreams(const std::string& amplitude);

    Session& session_;
    const WaveformModule& module_;
    // The window line of the sample data "Apply" sends; 0 for none.
    std::uint32_t sampleMask_ = 0;
};

// Opens the waveform editor of `module` over `owner` inside its own "Setup" ... "EndSetup"
// bracket.
void openWaveformModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                              const WaveformModule& module);

}  // namespace kvx
