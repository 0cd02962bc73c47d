#pragma once

#include <string_view>

#include "resources/nabts_templates.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of "Nabts Data Bridge Configuration" besides the shared ones of editor_parts.h (priority,
// the "lines" and "frames" groups, "Apply", "Cancel") and those it shares with the NABTS stream
// editor ("Byte Sync" kByteSyncId, "General  Module Configuration" kNabtsGeneralId).
inline constexpr std::string_view kBridgeDecoderId = "decoder";
inline constexpr std::string_view kBridgeNoneId = "noDecoder";
inline constexpr std::string_view kBridgeConfigureId = "configureDecoder";
inline constexpr std::string_view kCapturePacketAddressId = "packetAddressIn";
inline constexpr std::string_view kOutputPacketAddressId = "packetAddressOut";

// What the bridge takes from the incoming video ("Data Mode In"), each with the code the
// encoder's `capturemode` holds.
inline constexpr NabtsDataMode kBridgeCaptureModes[] = {
    {"inBundleFec", "Bundle FEC", 5},
    {"inPacketFec", "Packet FEC", 4},
    {"in30Byte", "30 Byte Transparent", 3},
    {"inTransparent", "Transparent Mode", 2},
};

// What it inserts again ("Data Mode Out"), each with the code the last digit of the TTX645
// stream's `mode` carries; 30-byte transparent is code 0.
inline constexpr NabtsDataMode kBridgeOutputModes[] = {
    {"outBundleFec", "Bundle FEC", 2},       {"outPacketFec", "Packet FEC", 1},
    {"out30Byte", "30 Byte Transparent", 0}, {"out28Byte", "28 Byte Transparent", 3},
    {"out27Byte", "27 Byte Transparent", 4},
};

// "Nabts Data Bridge Configuration": "Decoder" / "None" with "Configure", "Byte Sync",
// "Priority", "General  Module Configuration", "Packet Address In" with the "Data Mode In"
// group, "Packet Address Out" with the "Data Mode Out" group, "Insertion Lines" (16 boxes per
// field in 525-line mode, without the window's first two lines; 18 in 625-line mode) with "Set
// All" and "Clear All", "Frames Enabled", "Apply" (Return) and "Cancel" (Escape).
ui::DialogTemplate bridgeTemplate(bool line625);

}  // namespace kvx::resources
