#include "resources/main_window_template.h"

#include <utility>
#include <vector>

namespace kvx::resources {

using ui::Node;

std::string streamControlId(int row, std::string_view part) {
    return "stream" + std::to_string(row) + std::string(part);
}

namespace {

// Two fields a line: the identity is short, the stream rows below need the height.
Node identityGroup() {
    return ui::group(
        "idGroup", "ID",
        {
            ui::grid(
                2,
                {
                    ui::labelledRow("Encoder Type", {ui::readOnlyEdit("encoderType", "")}),
                    ui::labelledRow("Serial Number", {ui::readOnlyEdit("serialNumber", "")}),
                    ui::labelledRow("Firmware Number", {ui::readOnlyEdit("firmwareNumber", "")}),
                    ui::labelledRow("Rev", {ui::readOnlyEdit("rev", "")}),
                }),
        });
}

// The line mode ("625 Line" or "525 Line") stands on its own, without a label.
Node encoderGroup() {
    return ui::group("encoderGroup", "Encoder",
                     {
                         ui::row({
                             ui::readOnlyEdit("lineMode", ""),
                             ui::labelledRow("Insert Block", {ui::readOnlyEdit("insertBlock", "")}),
                             ui::button("encoderConfigure", "Configure"),
                         }),
                     });
}

// Each row: the module drop-down, the data-source field and the button that opens the module's
// stream editor, under the column headings "Module" and "Data Source".
Node streamGroup() {
    std::vector<Node> rows;
    rows.push_back(ui::row({
        ui::label("moduleHeading", "Module"),
        ui::label("sourceHeading", "Data Source"),
    }));
    for (int row = 1; row <= kStreamRows; ++row) {
        rows.push_back(
            ui::labelledRow("Stream " + std::to_string(row),
                            {
                                ui::dropDown(streamControlId(row, "Module"), "Module"),
                                ui::readOnlyEdit(streamControlId(row, "Source"), "Data Source"),
                                ui::button(streamControlId(row, "Configure"), "Configure"),
                            }));
    }
    rows.push_back(ui::row({ui::button("factoryReset", "Factory Reset")}));
    return ui::group("streamGroup", "Stream Setup", std::move(rows));
}

// Four fields per address, one per octet; a serial encoder shows "---" in each.
Node addressGroup() {
    std::vector<Node> ipAddress;
    std::vector<Node> netmask;
    for (int part = 1; part <= 4; ++part) {
        ipAddress.push_back(ui::readOnlyEdit("ipAddress" + std::to_string(part), ""));
        netmask.push_back(ui::readOnlyEdit("netmask" + std::to_string(part), ""));
    }
    return ui::group("addressGroup", "TCP/IP Address",
                     {
                         ui::labelledRow("IP Address", std::move(ipAddress)),
                         ui::labelledRow("Netmask", std::move(netmask)),
                         ui::labelledRow("DHCP", {ui::readOnlyEdit("dhcp", "")}),
                     });
}

Node exitButtons() {
    return ui::row({
        ui::button("properties", "Properties"),
        ui::button("exitSavePermanently", "Exit + Save Permanently"),
        ui::button("exitSaveTemporarily", "Exit + Save Temporarily"),
        ui::button("exitLoseChanges", "Exit + Lose Changes"),
    });
}

}  // namespace

ui::DialogTemplate mainWindowTemplate() {
    return ui::DialogTemplate{
        "mainWindow",
        "Varlon32 Version " KVX_VERSION,
        ui::column({identityGroup(), encoderGroup(), streamGroup(), addressGroup(), exitButtons()}),
    };
}

}  // namespace kvx::resources
