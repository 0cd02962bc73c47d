#pragma once

#include <string_view>

#include "dialogs/packet_stream.h"
#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "WINK Stream Configuration": one WINK data broadcast stream on the data source
// `session.editors.currentSource`. The WINK module sends NABTS-style packets on every frame and
// takes no data from the test source: the dialog is the NABTS stream editor without frames, data
// pacing and BTEST, with two data modes. Its "Apply" asks about missing lines and checks the
// packet address before it looks at the priority. "General  Module Configuration" opens "Wink
// General Parameters".
class WinkStreamEditor : public PacketStreamEditor {
  public:
    explicit WinkStreamEditor(Session& session);

  protected:
    void openModule(bool newStream) override;
    void onPacketCommand(std::string_view id, ui::Notification notification) override;
    bool checkModuleFields() override;
    void storeModuleFields(StreamSettings& record) override;

  private:
    // The code of the data mode chosen (resources::kWinkDataModes).
    int mode_ = 0;
};

// The data mode code a stored WINK `mode` opens as: Bundle FEC (2) when the text holds "0x" and
// "02" from the fourth character after the start of that "0x" on (as "0x0002" does), else 30-byte
// transparent (0).
int winkModeCode(std::string_view mode);

// Opens the WINK stream editor over `owner` on `session.editors.currentSource`, which the caller
// has set (0 for a row without a stream).
void openWinkStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
