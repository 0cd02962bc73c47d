#include "resources/main_window_template.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/records.h"

namespace kvx::resources {

using ui::Node;

std::string streamControlId(int row, std::string_view part) {
    return "stream" + std::to_string(row) + std::string(part);
}

namespace {

// The longest texts the fields show. The window is drawn for them, so that no field moves
// whatever the encoder reports: the identity fields hold their records in full; an insertion
// window names four line numbers of up to eleven characters each ("-2147483643") and five
// separators.
constexpr std::size_t kEncoderTypeLength = decltype(EncoderSettings::encoderType)::capacity;
constexpr std::size_t kSerialNumberLength = decltype(EncoderSettings::serialNumber)::capacity;
constexpr std::size_t kFirmwareLength = decltype(EncoderSettings::software)::capacity;
constexpr std::size_t kRevLength = 1;
constexpr std::size_t kLineModeLength = std::string_view("625 Line").size();
constexpr std::size_t kInsertBlockLength = 4 * 11 + std::string_view("- & -").size();

// The longest entry a stream row's drop-down can hold: a module of the catalogue, the caption
// module with XDS, or "none".
constexpr std::size_t longestModuleEntry() {
    std::size_t longest =
        std::max(kCaptionXdsMainWindowName.size(), std::string_view("none").size());
    for (const ModuleKindInfo& info : moduleKinds) {
        longest = std::max(longest, info.mainWindowName.size());
    }
    return longest;
}

// A control drawn for texts of up to `length` characters.
Node holding(Node node, std::size_t length) {
    node.control.widthChars = static_cast<int>(length);
    return node;
}

// Two fields a line, in columns: the identity is short, the stream rows below need the height.
Node identityGroup() {
    return ui::group(
        "idGroup", "ID",
        {
            ui::labelledRow(
                "Encoder Type",
                {
                    holding(ui::readOnlyEdit("encoderType", ""), kEncoderTypeLength),
                    ui::label("serialNumberLabel", "Serial Number"),
                    holding(ui::readOnlyEdit("serialNumber", "Serial Number"), kSerialNumberLength),
                }),
            ui::labelledRow("Firmware Number",
                            {
                                holding(ui::readOnlyEdit("firmwareNumber", ""), kFirmwareLength),
                                ui::label("revLabel", "Rev"),
                                holding(ui::readOnlyEdit("rev", "Rev"), kRevLength),
                            }),
        });
}

// The line mode ("625 Line" or "525 Line") stands on its own, without a label.
Node encoderGroup() {
    return ui::group(
        "encoderGroup", "Encoder",
        {
            ui::row({
                holding(ui::readOnlyEdit("lineMode", ""), kLineModeLength),
                ui::labelledRow("Insert Block",
                                {holding(ui::readOnlyEdit("insertBlock", ""), kInsertBlockLength)}),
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
                                holding(ui::dropDown(streamControlId(row, "Module"), "Module"),
                                        longestModuleEntry()),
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

// What the operator does with the whole configuration rather than one editor: see which line
// carries what, keep it in a file, or take it from one.
Node configurationButtons() {
    return ui::row({
        ui::button("lineMap", "Line Map"),
        ui::button("saveConfiguration", "Save configuration as..."),
        ui::button("loadConfiguration", "Load configuration..."),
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
        ui::column({identityGroup(), encoderGroup(), streamGroup(), addressGroup(),
                    configurationButtons(), exitButtons()}),
        // Neither key does anything here: Return must not open an editor or leave the encoder,
        // and Escape must not end the run without a word to the encoder.
        std::string(),
        std::string(),
    };
}

}  // namespace kvx::resources
