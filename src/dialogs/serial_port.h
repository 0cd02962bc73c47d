#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/records.h"
#include "ui/dialog.h"

namespace kvx {

// "Serial Port Configuration": baud rate, parity, stop bits, data bits and flow control of one
// serial input (data source 9 to 13, PORTA to TTX645), opened by the stream editor of the module
// whose bit is `callerModuleBit`. The caption module's modem input runs with 8 data bits, no
// parity and 1 stop bit only: opened for MODEM by the caption editor, the dialog offers nothing
// else and stores those values at once, even when it is cancelled.
//
// "Apply" stores the chosen entries in the source's record and ends the dialog with kStored; a
// list without a choice leaves its field as it was, except flow control, which is then stored as
// software flow control (1). "Cancel" and the close box end it with kCancelled. Nothing is sent:
// the values reach the encoder with the data-source blocks when the operator leaves with saving.
//
// (Not to be confused with the serial part of the connection dialogs, which chooses the port the
// configurator itself uses.)
class SerialPortConfigurationDialog : public ui::Dialog {
  public:
    static constexpr int kCancelled = 0;
    static constexpr int kStored = 1;

    SerialPortConfigurationDialog(Parameters& params, int source, std::uint32_t callerModuleBit);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  private:
    void apply();

    StreamSettings& record_;
    bool restricted_;
};

}  // namespace kvx
