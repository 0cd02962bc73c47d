#include "resources/connection_templates.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::resources {

using ui::Node;

namespace {

// The port field takes a port number, "comN" or a device path, as long as the serial session
// reads it.
constexpr int kComLength = 99;
// The number to dial.
constexpr int kPhoneLength = 50;
// One decimal octet.
constexpr int kOctetDigits = 3;

// The port: the field, the devices found on this machine beside it, and what the field takes.
std::vector<Node> comRows() {
    return {
        ui::labelledRow(
            "Com", {ui::freeEdit("com", "", kComLength), ui::label("detectedLabel", "Detected"),
                    ui::dropDown("detected", "Detected")}),
        ui::label("comHint",
                  "Port number (2 for com2), comN, or a device path such as /dev/ttyUSB0"),
    };
}

// The progress list shows whole the lines that tell the operator what to do next, and the
// longest of the others (a device path in a "Cannot open" line may still need scrolling).
Node progressList() {
    constexpr std::string_view kWholeLines[] = {
        "Configuration Aborted - Select New Method",
        "Configuration Aborted - Get old Setup Software",
        "Configuration Aborted - Get New Software",
        "Error the encoder has an older revision ",
        "WST IDL Format A / IDL Format B Settings",
    };
    std::size_t longest = 0;
    for (const std::string_view line : kWholeLines) {
        longest = std::max(longest, line.size());
    }
    Node list = ui::listBox("progress", "");
    list.control.widthChars = static_cast<int>(longest);
    return list;
}

Node okAbortButtons(const char* abortCaption) {
    return ui::row({ui::button("ok", "OK"), ui::button("abort", abortCaption)});
}

}  // namespace

ui::DialogTemplate connectionTemplate() {
    return ui::DialogTemplate{
        "connection",
        "Connection",
        ui::column({
            ui::label("methodLabel", "Connection Method"),
            ui::row({
                ui::button("lan", "LAN"),
                ui::button("modem", "Modem"),
                ui::button("serialPort", "Serial Port"),
            }),
            progressList(),
        }),
    };
}

ui::DialogTemplate lanAddressTemplate() {
    std::vector<Node> octets;
    for (int part = 1; part <= 4; ++part) {
        octets.push_back(ui::freeEdit("ip" + std::to_string(part), "", kOctetDigits));
    }
    return ui::DialogTemplate{
        "lanAddress",
        "LAN Configuration Address",
        ui::column({
            ui::labelledRow("IP Address", std::move(octets)),
            // This dialog's Abort caption ends in a blank.
            okAbortButtons("Abort "),
        }),
    };
}

ui::DialogTemplate modemConnectionTemplate() {
    std::vector<Node> rows = comRows();
    rows.push_back(ui::labelledRow("Phone", {ui::freeEdit("phone", "", kPhoneLength)}));
    rows.push_back(okAbortButtons("Abort"));
    return ui::DialogTemplate{"modemConnection", "Modem Connection", ui::column(std::move(rows))};
}

ui::DialogTemplate serialConnectionTemplate() {
    std::vector<Node> rows = comRows();
    rows.push_back(okAbortButtons("Abort"));
    return ui::DialogTemplate{"serialConnection", "Serial Port Connection",
                              ui::column(std::move(rows))};
}

}  // namespace kvx::resources
