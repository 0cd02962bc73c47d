#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids the stream editors of the NABTS family (NABTS, WINK, WST, IDL) share besides those of
// editor_parts.h (source buttons, priority, the "lines" and "frames" groups, "Apply", "Cancel").
// The WST and IDL editors call the byte sync "Framing Code (27)".
inline constexpr std::string_view kByteSyncId = "byteSync";
inline constexpr std::string_view kPacketAddressId = "packetAddress";
inline constexpr std::string_view kNabtsGeneralId = "generalModule";
inline constexpr std::string_view kDataModeGroupId = "dataModeGroup";
inline constexpr std::string_view kPacingOnId = "pacingOn";
inline constexpr std::string_view kPacingOffId = "pacingOff";
// The byte sync is two hex digits, the packet address three.
inline constexpr int kByteSyncLength = 2;
inline constexpr int kPacketAddressLength = 3;

// The data mode buttons in the order the dialog shows them, each with the code the encoder's
// `mode` carries in its last digit.
struct NabtsDataMode {
    std::string_view id;
    std::string_view caption;
    int code;
};
inline constexpr NabtsDataMode kNabtsDataModes[] = {
    {"modeBundleFec", "Bundle FEC", 2},       {"modePacketFec", "Packet FEC", 1},
    {"mode30Byte", "30 Byte Transparent", 0}, {"mode33Byte", "33 Byte Transparent", 5},
    {"mode28Byte", "28 Byte Transparent", 3}, {"mode27Byte", "27 Byte Transparent", 4},
};

// What sets the stream editors of the family apart around the shared frame. The dialog has the
// "Insertion Lines" boxes with "Set All" and "Clear All" down the left; beside them the sources
// and the data modes, under those the number fields and the settings side by side, then the
// "Frames Enabled" boxes when the editor has them; "Apply" (Return) and "Cancel" (Escape) at the
// bottom. Without frames the data modes stand under the sources, so that the column beside the
// lines is not left half empty.
struct PacketStreamLayout {
    std::string id;
    std::string title;
    bool lanEncoder = true;
    // Lines of the 625-line window: 18 boxes per field. In 525-line mode the window's first two
    // lines carry no data and have no boxes.
    bool line625 = true;
    // The caption of the test source's button; empty for an editor without one.
    std::string btestCaption = "Btest data";
    ui::Node dataModes;
    std::vector<ui::Node> fields;
    std::vector<ui::Node> settings;
    bool frames = true;
};
ui::DialogTemplate packetStreamTemplate(PacketStreamLayout layout);

// The "Data Mode" group: one radio button per mode, then `extra` controls.
ui::Node dataModeGroup(std::span<const NabtsDataMode> modes, std::vector<ui::Node> extra = {});
// A hex or decimal number field of `length` characters with its label before it.
ui::Node numberRow(std::string label, std::string_view id, int length);
// "Data Pacing" with "on" and "off", for a serial input.
ui::Node dataPacingGroup();
// "General  Module Configuration", which opens the module-wide editor.
ui::Node generalModuleButton();

// "NABTS Stream Configuration": the data-source buttons of a LAN or a serial encoder, "Byte
// Sync", "Packet Address", "Priority", "General  Module Configuration", the "Data Mode" group,
// "Data Pacing" (serial encoders only), "Insertion Lines" (16 boxes per field in 525-line mode,
// without the window's first two lines; 18 in 625-line mode) with "Set All" and "Clear All",
// "Frames Enabled", "Apply" (Return) and "Cancel" (Escape).
ui::DialogTemplate nabtsStreamTemplate(bool lanEncoder, bool line625);

// The stream editor's template for the encoder type `encType` of the KVX block: 0 is a serial
// encoder, 1 a LAN encoder; a value the encoder does not define takes the LAN 625-line one.
ui::DialogTemplate nabtsStreamTemplateFor(int encType, bool line625);

}  // namespace kvx::resources
