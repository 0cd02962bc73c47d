#pragma once

#include <string_view>

#include "dialogs/stream_editor.h"
#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "Nabts Data Bridge Configuration": the NABTS data bridge, which takes NABTS packets from the
// incoming video and inserts them again on the lines chosen. Its one stream always lives on the
// TTX645 input; "Decoder" runs it and "None" stops it. Besides the frame's lines, frames and
// priority it edits the stream's byte sync, output packet address and output data mode, and the
// capture settings (input packet address and data mode) of the bridge record.
//
// Everything is worked on in copies until "Apply": "Cancel" and the close box leave every record
// as it was. Nothing is sent while the dialog is open except by "General  Module Configuration";
// the stream goes out with the TTX645 data-source block and the capture settings with the bridge
// block when the operator leaves with saving.
class BridgeEditor : public StreamEditor {
  public:
    explicit BridgeEditor(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  protected:
    void openModule(bool newStream) override;
    void onModuleCommand(std::string_view id, ui::Notification notification) override;
    void storeModuleFields(StreamSettings& record) override;

  private:
    void runBridge(bool on);
    void storeCapture();

    // The capture settings as the dialog shows them.
    BridgeSettings capture_;
    // The code of the output data mode chosen.
    int outputMode_ = 0;
};

// Opens the bridge editor over `owner`; it works on the TTX645 input whatever source the last
// stream editor left chosen.
void openBridgeEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
