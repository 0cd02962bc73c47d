#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/stream_editor.h"
#include "link/session.h"
#include "protocol/records.h"
#include "protocol/steps.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "NABTS Stream Configuration": one NABTS data broadcast stream on the data source
// `session.editors.currentSource`. Besides the frame's source, lines, frames and priority it
// edits the byte sync, the packet address, the data mode and (serial encoders) the data pacing.
// It changes only the stream's record; the record reaches the encoder with the data-source
// blocks when the operator leaves with saving. "General  Module Configuration" opens the
// module-wide editor, which talks to the encoder at once.
class NabtsStreamEditor : public StreamEditor {
  public:
    explicit NabtsStreamEditor(Session& session);

  protected:
    void openModule(bool newStream) override;
    void onModuleCommand(std::string_view id, ui::Notification notification) override;
    bool confirmModuleWarnings() override;
    bool checkModuleFields() override;
    void storeModuleFields(StreamSettings& record) override;

  private:
    void chooseMode(std::string_view id, int code);
    void choosePacing(bool on);
    void byteSyncChanged();
    void packetAddressChanged();
    void showKept(std::string_view id, bool& edited, std::uint32_t value, std::uint32_t high);

    // The code of the data mode chosen.
    int mode_ = 0;
    // The packet address the operator had before choosing 33-byte transparent mode, which
    // carries none; it comes back when another mode is chosen.
    std::string setAsidePacketAddress_;
    // Whether the operator has changed the field since the program last wrote it: only then does
    // leaving the field show the number kept, so merely passing through a field keeps its text.
    bool byteSyncEdited_ = false;
    bool packetAddressEdited_ = false;
};

// "NABTS General Parameters": the module-wide settings of the NABTS module (the NDBS record): the
// bit-error test lines and frames, and the amplitude and start time of the NABTS waveform. It
// holds the encoder's NDBS block open while it is shown: the opening lines go out when it
// opens, the values on each "Apply" (and change the video at once), "EndNDBS" when it is left.
// "Exit" also gives every NABTS and bridge stream the module's waveform.
class NabtsModuleEditor : public ui::Dialog {
  public:
    // How the dialog ended: "Exit", or the window's close box.
    static constexpr int kExited = 1;
    static constexpr int kClosed = 0;

    explicit NabtsModuleEditor(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  private:
    ModuleSettings& module();
    bool line625() const;
    void send(const Transmission& transmission);
    std::uint32_t keptBits(VideoField field, std::uint32_t mask) const;
    void clickBertLine(VideoField field, int bit);
    void apply();
    void copyWaveformIntoStreams();

    Session& session_;
    // The auxiliary input's lines as they were when the dialog opened: BERT lines may not use
    // them.
    std::uint32_t auxLinesField1_ = 0;
    std::uint32_t auxLinesField2_ = 0;
};

// Opens the NABTS stream editor over `owner` on `session.editors.currentSource`, which the caller
// has set (0 for a row without a stream).
void openNabtsStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

// Opens the NABTS module-wide editor over `owner` inside its own "Setup" ... "EndSetup" bracket.
void openNabtsModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
