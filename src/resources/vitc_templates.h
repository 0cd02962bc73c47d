#pragma once

#include <string>
#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of the VITC stream dialog besides the shared ones of editor_parts.h: the source buttons
// sourceButtonId(source) (LAN1-LAN8 or PORTA-MODEM, and 0 for "no source"), "Configure"
// (kConfigurePortId), "Apply" (kApplyId) and "Cancel" (kCancelId).
inline constexpr std::string_view kVitcLine1Id = "line1";
inline constexpr std::string_view kVitcLine2Id = "line2";
inline constexpr std::string_view kFrameDropId = "frameDrop";
inline constexpr std::string_view kTimeCodeId = "timeCode";
inline constexpr std::string_view kVitcGeneralId = "generalModule";
// The box "User Data N" of user-bit group `number` (1-8); each holds one hex digit as "0xF".
std::string userDataId(int number);
inline constexpr int kUserGroups = 8;
inline constexpr int kUserDataLength = 3;

// The VITC stream dialog. A LAN encoder's, "VITC Stream Parameters", has the group "Source" with
// the eight LAN ports (labelled "Port N" when the dialog opens) and "no source"; a serial
// encoder's, "VITC Stream Configuration", has the group "Control Source" with "Port A", "Port B",
// "Port C", "Modem", "no source" and "Configure". Both have the "Line 1" and "Line 2" lists,
// "Enable Frame Dropping", "Default Time Code (00:00:00:00)", the group "User Bytes" with "User
// Data 1" to "User Data 8", "General  Module Configuration", "Apply" (Return) and "Cancel"
// (Escape).
ui::DialogTemplate vitcStreamTemplate(bool lanEncoder);

// The template for the encoder type as the KVX block reported it: the LAN one for 1, the serial
// one for any other value.
ui::DialogTemplate vitcStreamTemplateFor(int encType);

}  // namespace kvx::resources
