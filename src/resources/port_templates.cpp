#include "resources/port_templates.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kvx::resources {

using ui::Node;

namespace {

// One decimal part of a dotted address.
constexpr int kAddressPartDigits = 3;
// A TCP port number, 1 to 65534.
constexpr int kPortDigits = 5;

// The four parts of a dotted address, ids `stem`1 to `stem`4.
std::vector<Node> addressParts(const std::string& stem) {
    std::vector<Node> parts;
    for (int part = 1; part <= 4; ++part) {
        parts.push_back(ui::edit(stem + std::to_string(part), "", kAddressPartDigits));
    }
    return parts;
}

// LAN sources `first` to `last`, one labelled field each.
Node lanPorts(int first, int last) {
    std::vector<Node> rows;
    for (int lan = first; lan <= last; ++lan) {
        const std::string number = std::to_string(lan);
        rows.push_back(
            ui::labelledRow("LAN " + number, {ui::edit("lanPort" + number, "", kPortDigits)}));
    }
    return ui::column(std::move(rows));
}

template <std::size_t N>
std::size_t longestEntry(const std::array<std::string_view, N>& entries) {
    std::size_t longest = 0;
    for (const std::string_view entry : entries) {
        longest = std::max(longest, entry.size());
    }
    return longest;
}

// All five lists are drawn as wide as the longest entry of any, so that they line up.
Node portList(std::string id, std::size_t width) {
    Node list = ui::dropDown(std::move(id), "");
    list.control.widthChars = static_cast<int>(width);
    return list;
}

}  // namespace

ui::DialogTemplate lanCardTemplate() {
    return ui::DialogTemplate{
        "lanCard",
        "LAN Card Configuration",
        ui::column({
            ui::group("lanCardSettings", "Lan Card Settings",
                      {
                          ui::labelledRow("IP Address", addressParts("ip")),
                          ui::labelledRow("Subnet Mask", addressParts("mask")),
                      }),
            // Two columns of four: the eight ports at a glance without a tall window.
            ui::group("tcpIpPorts", "TCP/IP Ports", {ui::row({lanPorts(1, 4), lanPorts(5, 8)})}),
            ui::group(
                "dhcpGroup", "DHCP",
                {ui::row({ui::radioButton("dhcpOn", "ON"), ui::radioButton("dhcpOff", "OFF")})}),
            ui::row({ui::button("ok", "OK"), ui::button("cancel", "Cancel")}),
        }),
        std::string("ok"),
        std::string("cancel"),
    };
}

ui::DialogTemplate serialPortTemplate() {
    const std::size_t width =
        std::max({longestEntry(kBaudRates), longestEntry(kParities), longestEntry(kStopBits),
                  longestEntry(kDataBits), longestEntry(kFlowControls)});
    return ui::DialogTemplate{
        "serialPort",
        "Serial Port Configuration",
        ui::column({
            ui::group("portSettings", "Port Settings",
                      {
                          ui::labelledRow("Baud Rate", {portList("baud", width)}),
                          ui::labelledRow("Parity", {portList("parity", width)}),
                          ui::labelledRow("Stop Bits", {portList("stopBits", width)}),
                          ui::labelledRow("Data Bits", {portList("dataBits", width)}),
                          ui::labelledRow("Flow Control", {portList("flowControl", width)}),
                      }),
            ui::row({ui::button("apply", "Apply"), ui::button("cancel", "Cancel")}),
        }),
        std::string("apply"),
        std::string("cancel"),
    };
}

}  // namespace kvx::resources
