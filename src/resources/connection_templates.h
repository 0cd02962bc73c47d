#pragma once

#include "ui/dialog_template.h"

namespace kvx::resources {

// "Connection": the three connection methods (ids lan, modem, serialPort) above the progress
// list (id progress), which takes one line per event of the connection attempt.
ui::DialogTemplate connectionTemplate();

// "LAN Configuration Address": the encoder's IPv4 address, one octet per field (ids ip1-ip4,
// at most 3 characters each); buttons ok and abort.
ui::DialogTemplate lanAddressTemplate();

// "Modem Connection": the serial port number (id com, at most 2 characters) and the number to
// dial (id phone, at most 50 characters); buttons ok and abort.
ui::DialogTemplate modemConnectionTemplate();

// "Serial Port Connection": the serial port number (id com, at most 2 characters); buttons ok
// and abort.
ui::DialogTemplate serialConnectionTemplate();

}  // namespace kvx::resources
