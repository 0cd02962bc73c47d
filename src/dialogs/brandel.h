#pragma once

#include <cstdint>
#include <string_view>

#include "dialogs/insert_line.h"
#include "link/session.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "BRDL Stream Configuration": a Brandel stream, fed from a serial port or the modem, inserts on
// one window line (the same line in both fields) on every frame. Opened on
// `session.editors.currentSource` (0 for a row without a stream). "Apply" stores the stream in the
// record of the chosen source with the Brandel module's waveform; nothing is sent: the stream
// reaches the encoder with the data-source blocks when the operator leaves with saving. "Cancel"
// and the close box change nothing. "General Module Configuration" opens "BRDL General
// Parameters", which talks to the encoder at once.
class BrandelStreamEditor : public ui::Dialog {
  public:
    static constexpr int kCancelled = 0;
    static constexpr int kStored = 1;

    explicit BrandelStreamEditor(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  private:
    Parameters& params() { return session_.params; }
    int currentSource() const { return session_.editors.currentSource; }
    std::uint32_t keptLines() const;
    bool sourceAvailable(int source) const;
    void chooseSource(int source);
    void showSource();
    void clickInsertLine(int bit);
    bool confirm(std::string_view text, std::string_view caption);
    void apply();

    Session& session_;
    int openingSource_ = 0;
    InsertLineChoice insertLine_;
};

// Opens the Brandel stream editor over `owner` on `session.editors.currentSource`, which the
// caller has set (0 for a row without a stream).
void openBrandelStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
