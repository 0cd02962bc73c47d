#pragma once

#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of "NABTS Stream Configuration" besides the shared ones of editor_parts.h (source buttons,
// priority, the "lines" and "frames" groups, "Apply", "Cancel").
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

// Ids of "NABTS General Parameters".
inline constexpr std::string_view kAmplitudeListId = "amplitude";
inline constexpr std::string_view kStartTimeListId = "startTime";
inline constexpr std::string_view kNominalId = "nominal";
// The BERT line boxes are lineBoxId(kBertLinesGroup, field, bit); the BERT frame boxes
// frameBoxId(kBertFramesGroup, frame), with setAllId/clearAllId(kBertFramesGroup).
inline constexpr std::string_view kBertLinesGroup = "bert";
inline constexpr std::string_view kBertFramesGroup = "bertFrames";
inline constexpr std::string_view kModuleApplyId = "apply";
inline constexpr std::string_view kModuleExitId = "exit";

// "NABTS Stream Configuration": the data-source buttons of a LAN or a serial encoder, "Byte
// Sync", "Packet Address", "Priority", "General  Module Configuration", the "Data Mode" group,
// "Data Pacing" (serial encoders only), "Insertion Lines" (16 boxes per field in 525-line mode,
// without the window's first two lines; 18 in 625-line mode) with "Set All" and "Clear All",
// "Frames Enabled", "Apply" (Return) and "Cancel" (Escape).
ui::DialogTemplate nabtsStreamTemplate(bool lanEncoder, bool line625);

// The stream editor's template for the encoder type `encType` of the KVX block: 0 is a serial
// encoder, 1 a LAN encoder; a value the encoder does not define takes the LAN 625-line one.
ui::DialogTemplate nabtsStreamTemplateFor(int encType, bool line625);

// "NABTS General Parameters": the "Amplitude (IRE)" and "Start Time (us)" lists, "Nominal", the
// "Bert Lines" boxes (as many per field as the stream editor's), "Bert Frames" with "Set All" and
// "Clear All", "Apply" (Return) and "Exit" (Escape).
ui::DialogTemplate nabtsModuleTemplate(bool line625);

}  // namespace kvx::resources
