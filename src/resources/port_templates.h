#pragma once

#include <array>
#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// The entries of the Serial Port Configuration lists, in the order shown (not sorted). A
// restricted list (the caption module's modem input) holds only its last entry.
inline constexpr std::array<std::string_view, 7> kBaudRates = {"115200", "57600", "38400", "19200",
                                                               "9600",   "2400",  "1200"};
inline constexpr std::array<std::string_view, 3> kParities = {"Even", "Odd", "None"};
inline constexpr std::array<std::string_view, 2> kStopBits = {"2 stop bits", "1 stop bit"};
inline constexpr std::array<std::string_view, 2> kDataBits = {"7 data bits", "8 data bits"};
inline constexpr std::array<std::string_view, 3> kFlowControls = {"Software", "Hardware", "None"};

// "LAN Card Configuration": the encoder's IP address and netmask, one part per field (ids ip1-ip4
// and mask1-mask4, at most 3 characters each), the TCP port of each LAN source (ids lanPort1 to
// lanPort8, at most 5 characters each) and the DHCP switch (radio buttons dhcpOn and dhcpOff);
// buttons ok (Return) and cancel (Escape).
ui::DialogTemplate lanCardTemplate();

// "Serial Port Configuration": the drop-down lists baud, parity, stopBits, dataBits and
// flowControl, each wide enough for the longest entry above; buttons apply (Return) and cancel
// (Escape).
ui::DialogTemplate serialPortTemplate();

}  // namespace kvx::resources
