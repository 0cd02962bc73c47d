#include "resources/connection_templates.h"

#include <string>
#include <vector>

namespace kvx::resources {

using ui::Node;

namespace {

// The port field takes the number after "com": one or two digits.
constexpr int kComDigits = 2;
// Or a device path, as long as the serial session reads it.
constexpr int kDevicePathLength = 99;
// The number to dial.
constexpr int kPhoneLength = 50;
// One decimal octet.
constexpr int kOctetDigits = 3;

Node comRow(ComField variant) {
    return ui::labelledRow(
        "Com",
        {ui::edit("com", "", variant == ComField::DevicePath ? kDevicePathLength : kComDigits)});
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
            ui::listBox("progress", ""),
        }),
    };
}

ui::DialogTemplate lanAddressTemplate() {
    std::vector<Node> octets;
    for (int part = 1; part <= 4; ++part) {
        octets.push_back(ui::edit("ip" + std::to_string(part), "", kOctetDigits));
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

ui::DialogTemplate modemConnectionTemplate(ComField comField) {
    return ui::DialogTemplate{
        "modemConnection",
        "Modem Connection",
        ui::column({
            comRow(comField),
            ui::labelledRow("Phone", {ui::edit("phone", "", kPhoneLength)}),
            okAbortButtons("Abort"),
        }),
    };
}

ui::DialogTemplate serialConnectionTemplate(ComField comField) {
    return ui::DialogTemplate{
        "serialConnection",
        "Serial Port Connection",
        ui::column({
            comRow(comField),
            okAbortButtons("Abort"),
        }),
    };
}

}  // namespace kvx::resources
