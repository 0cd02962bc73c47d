#pragma once

#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of the "General Encoder Parameters" dialog.
inline constexpr std::string_view kInsertBlockId = "insertBlock";
// The auxiliary line boxes: lineBoxId(kAuxLinesGroup, field, bit) for bits 0-17 of both fields,
// and clearAllId(kAuxLinesGroup) for their "Clear All".
inline constexpr std::string_view kAuxLinesGroup = "aux";
inline constexpr std::string_view kLine525Id = "line525";
inline constexpr std::string_view kLine625Id = "line625";
inline constexpr std::string_view kDataZeroGroupId = "dataZeroGroup";
inline constexpr std::string_view kHighId = "high";
inline constexpr std::string_view kLowId = "low";
inline constexpr std::string_view kLanVersionId = "lanVersion";
inline constexpr std::string_view kSerialVersionId = "serialVersion";
inline constexpr std::string_view kGeneralApplyId = "apply";
inline constexpr std::string_view kGeneralExitId = "exit";

// "General Encoder Parameters": the "Insert Block" drop-down list, the "Auxilary Lines" group
// with 18 line boxes per field and its "Clear All", the radio pairs "Line Mode" (525, 625),
// "Data Zero Level" (High, Low) and "Encoder Type" (LAN Version, Serial Version), and the
// buttons "Apply" and "Exit". The line boxes read the lines of insertion block 0 in the given
// line mode until the dialog labels them. Return presses "Apply"; Escape presses "Clear All", so
// it clears the boxes and leaves the encoder's block open.
ui::DialogTemplate generalEncoderTemplate(bool line625);

}  // namespace kvx::resources
