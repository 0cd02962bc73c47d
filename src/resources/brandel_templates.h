#pragma once

#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of "BRDL Stream Configuration". The source buttons are the shared sourceButtonId(source)
// of editor_parts.h (PORTA-MODEM, and 0 for "no source") with kConfigurePortId; the line buttons
// insertLineId(bit) of insert_line_buttons.h; "Apply" and "Cancel" the shared kApplyId and
// kCancelId.
inline constexpr std::string_view kBrandelSourceGroupId = "sourceGroup";
inline constexpr std::string_view kBrandelLinesGroupId = "insertLinesGroup";
inline constexpr std::string_view kBrandelGeneralId = "generalModule";

// "BRDL Stream Configuration": the group "Source" with "Port A", "Port B", "Port C", "Modem",
// "no source" and "Configure"; "Insert Lines" with a radio button per window line (16 in 525-line
// mode, without the window's first two lines; 18 in 625-line mode); "General Module
// Configuration"; "Apply" (Return) and "Cancel" (Escape). The stream runs on every frame at the
// priority its record has: there is no frame or priority choice.
ui::DialogTemplate brandelStreamTemplate(bool line625);

}  // namespace kvx::resources
