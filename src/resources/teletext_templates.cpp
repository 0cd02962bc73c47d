/*
 * Builds the WST and IDL stream editors on top of packetStreamTemplate. teletextLayout fills what
 * both share: the 625-line window, the source buttons and the "Framing Code (27)" field at the
 * head of the fields. Each builder then adds its own data modes, fields and settings. The IDL
 * dialog's drop-down lists are created empty; fillIdlLists must be run on the form built from that
 * template to give them their entries.
 */
#include "resources/teletext_templates.h"

#include <string>
#include <utility>
#include <vector>

#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The lists are drawn for their longest entries: "P31 / MAG7" and two digits.
constexpr int kPmagWidth = 10;
constexpr int kNumberListWidth = 3;

// A drop-down with no caption and a fixed width. Its entries are added later by fillIdlLists.
Node list(std::string_view id, int widthChars) {
    Node node = ui::dropDown(std::string(id), "");
    node.control.widthChars = widthChars;
    return node;
}

// What the WST and IDL dialogs share: the 625-line window and the sources, and the byte sync
// called by what it frames.
PacketStreamLayout teletextLayout(std::string id, std::string title, bool lanEncoder) {
    PacketStreamLayout layout;
    layout.id = std::move(id);
    layout.title = std::move(title);
    layout.lanEncoder = lanEncoder;
    // Forced to true whatever the encoder's mode, so the line boxes always start at bit 0 with 18
    // per field.
    layout.line625 = true;
    // The LAN and serial captions differ only in the case of "Data".
    layout.btestCaption = lanEncoder ? "Btest Data" : "Btest data";
    // Pushed first so the framing code heads the fields column before each editor adds its own.
    layout.fields.push_back(numberRow("Framing Code (27)", kByteSyncId, kByteSyncLength));
    return layout;
}

}  // namespace

ui::DialogTemplate wstStreamTemplate(bool lanEncoder) {
    PacketStreamLayout layout = teletextLayout("wstStream", "WST Stream Configuration", lanEncoder);
    // Five modes: WST has no 33-byte transparent button.
    layout.dataModes = dataModeGroup(kWstDataModes);
    layout.fields.push_back(numberRow("Packet Address", kPacketAddressId, kPacketAddressLength));
    layout.fields.push_back(numberRow("Priority", kPriorityId, kPriorityLength));
    // WST types the data channel in a two-character edit; IDL picks it from a list.
    layout.fields.push_back(numberRow("Data Channel", kDataChannelId, kDataChannelLength));
    if (!lanEncoder) {
        layout.settings.push_back(dataPacingGroup());
    }
    layout.settings.push_back(generalModuleButton());
    return packetStreamTemplate(std::move(layout));
}

ui::DialogTemplate idlStreamTemplate(bool lanEncoder) {
    PacketStreamLayout layout =
        teletextLayout("idlStream", "WST IDL A / IDL B Stream Configuration", lanEncoder);
    // The Kelvra checkbox goes through `extra`, so it sits in the "Data Mode" group after the
    // three IDL radio buttons.
    layout.dataModes = dataModeGroup(
        kIdlDataModes, {ui::checkBox(std::string(kKelvraFecId), "Add Kelvra Bundle FEC")});
    // Six characters instead of kPacketAddressLength's three, for format A's longer addresses.
    layout.fields.push_back(numberRow("Packet Address", kPacketAddressId, kIdlPacketAddressLength));
    layout.fields.push_back(numberRow("Priority", kPriorityId, kPriorityLength));
    layout.fields.push_back(
        ui::labelledRow("Data Channel", {list(kDataChannelId, kNumberListWidth)}));
    // Format B's settings stand beside the fields, the data pacing under them: the column beside
    // the lines stays no taller than the lines.
    if (!lanEncoder) {
        layout.fields.push_back(dataPacingGroup());
    }
    // The "IDL Format B" group comes before the general-module button, so the button ends the
    // settings column as in WST.
    layout.settings.push_back(
        ui::group("formatBGroup", "IDL Format B",
                  {ui::labelledRow("PMAG", {list(kPmagId, kPmagWidth)}),
                   ui::labelledRow("Packet Address Group", {list(kGroupId, kNumberListWidth)}),
                   ui::labelledRow("Auxillary Address", {list(kAuxAddressId, kNumberListWidth)}),
                   ui::checkBox(std::string(kPaddingId), "Pad on loss of data")}));
    layout.settings.push_back(generalModuleButton());
    return packetStreamTemplate(std::move(layout));
}

ui::DialogTemplate wstStreamTemplateFor(int encType) {
    // Only 1 gives the LAN dialog. Every other value, 0 or undefined, gives the serial dialog.
    // This differs from nabtsStreamTemplateFor, where an undefined type falls back to LAN.
    return wstStreamTemplate(encType == 1);
}

ui::DialogTemplate idlStreamTemplateFor(int encType) {
    return idlStreamTemplate(encType == 1);
}

void fillIdlLists(ui::Form& form) {
    // Clearing first means that a second call leaves each list with its entries once, not twice.
    for (const std::string_view id : {kDataChannelId, kPmagId, kGroupId, kAuxAddressId}) {
        form.clearItems(id);
    }
    // Entries are added in array order: "8" to "11" for the data channel, then the ten PMAG
    // entries.
    for (const std::string_view channel : kIdlDataChannels) {
        form.addItem(kDataChannelId, channel);
    }
    for (const std::string_view entry : kPmagEntries) {
        form.addItem(kPmagId, entry);
    }
    // The groups are added as decimal strings "0" to "15", and the auxiliary addresses as "0" to
    // "3". No entry is selected.
    for (int group = 0; group < kGroups; ++group) {
        form.addItem(kGroupId, std::to_string(group));
    }
    for (int address = 0; address < kAuxAddresses; ++address) {
        form.addItem(kAuxAddressId, std::to_string(address));
    }
}

}  // namespace kvx::resources
