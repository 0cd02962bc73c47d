#pragma once

#include "ui/dialog_template.h"

namespace kvx::resources {

// "Connection": the three connection methods (ids lan, modem, serialPort) above the progress
// list (id progress), which takes one line per event of the connection attempt.
ui::DialogTemplate connectionTemplate();

// "LAN Configuration Address": the encoder's IPv4 address, one octet per field (ids ip1-ip4,
// at most 3 characters each); buttons ok and abort.
ui::DialogTemplate lanAddressTemplate();

// What the Com field of the serial and modem dialogs holds: the number after "com" (at most 2
// characters), or, when the port setting is a device path, the whole path (at most 99
// characters, as much as the serial session reads of the setting).
enum class ComField { PortNumber, DevicePath };

// "Modem Connection": the serial port (id com) and the number to dial (id phone, at most 50
// characters); buttons ok and abort.
ui::DialogTemplate modemConnectionTemplate(ComField comField = ComField::PortNumber);

// "Serial Port Connection": the serial port (id com); buttons ok and abort.
ui::DialogTemplate serialConnectionTemplate(ComField comField = ComField::PortNumber);

}  // namespace kvx::resources
