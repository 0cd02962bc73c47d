#pragma once

#include "ui/dialog_template.h"

namespace kvx::resources {

// "Connection": the three connection methods (ids lan, modem, serialPort) above the progress
// list (id progress), which takes one line per event of the connection attempt.
ui::DialogTemplate connectionTemplate();

// "LAN Configuration Address": the encoder's IPv4 address, one octet per field (ids ip1-ip4,
// at most 3 characters each); buttons ok and abort.
ui::DialogTemplate lanAddressTemplate();

// The Com field of the serial and modem dialogs (id com) takes a port number (2 for com2), "comN"
// or a device path, at most 99 characters (as much as the serial session reads of the setting).
// Beside it a drop-down list (id detected, labelled "Detected", label id detectedLabel) offers
// the serial devices found on this machine; a line below (id comHint) says what the field takes.

// "Modem Connection": the serial port and the number to dial (id phone, at most 50
// characters); buttons ok and abort.
ui::DialogTemplate modemConnectionTemplate();

// "Serial Port Connection": the serial port; buttons ok and abort.
ui::DialogTemplate serialConnectionTemplate();

}  // namespace kvx::resources
