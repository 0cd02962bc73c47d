#pragma once

#include <string_view>

#include "resources/nabts_templates.h"
#include "ui/dialog_template.h"
#include "ui/form.h"

namespace kvx::resources {

// The WST and IDL stream editors. Both modules only work in 625-line mode: their dialogs always
// have the 18 line boxes per field of the 625-line window. They share the NABTS editor's ids
// (editor_parts.h, nabts_templates.h); "Byte Sync" is called "Framing Code (27)" here.

// WST's data modes; it has no 33-byte transparent mode.
inline constexpr NabtsDataMode kWstDataModes[] = {
    {"modeBundleFec", "Bundle FEC", 2},       {"modePacketFec", "Packet FEC", 1},
    {"mode30Byte", "30 Byte Transparent", 0}, {"mode28Byte", "28 Byte Transparent", 3},
    {"mode27Byte", "27 Byte Transparent", 4},
};

// IDL's data modes. Format A carries code 8, or 7 with "Add Kelvra Bundle FEC".
inline constexpr NabtsDataMode kIdlDataModes[] = {
    {"modeIdlA", "IDL Format A", 8},
    {"modeIdlB", "IDL Format B", 9},
    {"mode45Byte", "45 Byte Transparent", 6},
};

// The data channel: typed by WST (two characters), chosen from a list by IDL.
inline constexpr std::string_view kDataChannelId = "dataChannel";
inline constexpr int kDataChannelLength = 2;
// IDL format A: the packet address takes up to six hex digits; "Add Kelvra Bundle FEC".
inline constexpr int kIdlPacketAddressLength = 6;
inline constexpr std::string_view kKelvraFecId = "kelvraFec";
// IDL format B.
inline constexpr std::string_view kPmagId = "pmag";
inline constexpr std::string_view kGroupId = "group";
inline constexpr std::string_view kAuxAddressId = "auxAddress";
inline constexpr std::string_view kPaddingId = "padding";

// The entries of IDL's lists, in the order the dialog shows them.
inline constexpr std::string_view kIdlDataChannels[] = {"8", "9", "10", "11"};
inline constexpr std::string_view kPmagEntries[] = {
    "P30 / MAG0", "P30 / MAG1", "P30 / MAG2", "P30 / MAG3", "P30 / MAG7",
    "P31 / MAG0", "P31 / MAG1", "P31 / MAG2", "P31 / MAG3", "P31 / MAG7",
};
inline constexpr int kGroups = 16;       // "0" to "15"
inline constexpr int kAuxAddresses = 4;  // "0" to "3"

// "WST Stream Configuration": the data-source buttons (a LAN encoder's with "Btest Data", a
// serial encoder's with "Configure"), "Framing Code (27)", "Packet Address", "Priority", "Data
// Channel", "General  Module Configuration", "Data Pacing" (serial encoders), the five data
// modes, "Insertion Lines" with "Set All" and "Clear All", "Frames Enabled", "Apply" (Return) and
// "Cancel" (Escape).
ui::DialogTemplate wstStreamTemplate(bool lanEncoder);

// "WST IDL A / IDL B Stream Configuration": as the WST dialog, with the three IDL
// data modes and "Add Kelvra Bundle FEC", a six-character "Packet Address", the "Data Channel"
// list, and the format B settings "PMAG", "Packet Address Group", "Auxillary Address" and "Pad on
// loss of data". Its lists are filled by fillIdlLists.
ui::DialogTemplate idlStreamTemplate(bool lanEncoder);

// The templates for the encoder type `encType` of the KVX block: the LAN one for 1, the serial one
// for any other value.
ui::DialogTemplate wstStreamTemplateFor(int encType);
ui::DialogTemplate idlStreamTemplateFor(int encType);

// Fills the IDL dialog's lists with their entries, nothing selected.
void fillIdlLists(ui::Form& form);

}  // namespace kvx::resources
