#pragma once

#include <string>
#include <string_view>

#include "dialogs/packet_stream.h"
#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "NABTS Stream Configuration": one NABTS data broadcast stream on the data source
// `session.editors.currentSource`. Besides the frame's source, lines, frames and priority it
// edits the byte sync, the packet address, the data mode and (serial encoders) the data pacing.
// It changes only the stream's record; the record reaches the encoder with the data-source
// blocks when the operator leaves with saving. "General  Module Configuration" opens the
// module-wide editor (bert_module.h), which talks to the encoder at once.
class NabtsStreamEditor : public PacketStreamEditor {
  public:
    explicit NabtsStreamEditor(Session& session);

  protected:
    void openModule(bool newStream) override;
    void onPacketCommand(std::string_view id, ui::Notification notification) override;
    bool byteSyncChecked() const override;
    bool confirmModuleWarnings() override;
    bool checkModuleFields() override;
    void storeModuleFields(StreamSettings& record) override;

  private:
    void chooseMode(std::string_view id, int code);

    // The code of the data mode chosen.
    int mode_ = 0;
    // The packet address the operator had before choosing 33-byte transparent mode, which
    // carries none; it comes back when another mode is chosen.
    std::string setAsidePacketAddress_;
};

// Opens the NABTS stream editor over `owner` on `session.editors.currentSource`, which the caller
// has set (0 for a row without a stream).
void openNabtsStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
