#pragma once

#include <string_view>

#include "protocol/records.h"
#include "ui/dialog.h"

namespace kvx {

// "LAN Card Configuration": the encoder's IP address, netmask and DHCP switch, and the TCP port
// of each of the eight LAN sources. "OK" runs every check first, in the encoder's order, and
// stores the ports, `ipnum`, `netmask` and `dhcp` together only when all pass; the dialog then
// ends with kStored. A refused check, "No" to the reserved-port question, "Cancel" or the close
// box leave the records as they were when the dialog opened ("Cancel" and the close box end it
// with kCancelled). Nothing is sent: the values reach the encoder with the general and
// data-source blocks when the operator leaves with saving.
class LanCardDialog : public ui::Dialog {
  public:
    static constexpr int kCancelled = 0;
    static constexpr int kStored = 1;

    explicit LanCardDialog(Parameters& params);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  private:
    bool storeIfValid();
    void refuse(std::string_view text, std::string_view caption);

    Parameters& params_;
};

}  // namespace kvx
