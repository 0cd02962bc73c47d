#pragma once

#include <string>
#include <string_view>

#include "protocol/records.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// The "Line Map" window: which VBI line carries what, for both fields' insertion windows.
//
// Ids: lineMapMode and lineMapBlock (the line mode and the insertion block's lines, read-only);
// the groups lineMapField1 and lineMapField2 ("Field 1", "Field 2"), each with one row per window
// line: the label lineNumberId(field, bit) and the read-only field lineOwnersId(field, bit); the
// group lineMapLegend ("Legend") with the read-only fields legendId(0) ... legendId(kLegendEntries
// - 1); the read-only field lineMapOutside ("Outside the window"); "Close" (lineMapClose), which
// Return and Escape press too.
inline constexpr std::string_view kLineMapModeId = "lineMapMode";
inline constexpr std::string_view kLineMapBlockId = "lineMapBlock";
inline constexpr std::string_view kLineMapOutsideId = "lineMapOutside";
inline constexpr std::string_view kLineMapCloseId = "lineMapClose";

// The line of window bit `bit` (0-17) of `field`, "Line N", and the field with its owners.
std::string lineNumberId(VideoField field, int bit);
std::string lineOwnersId(VideoField field, int bit);

// The legend: one tinted field per kind of owner.
inline constexpr int kLegendEntries = 6;
std::string legendId(int entry);

// The field of the lines held outside the window spans the window.
inline constexpr int kLineMapOutsideChars = 84;

// An owners field is wide enough for two owners such as "TTX645: Bridge, BTEST: Universal".
inline constexpr int kLineOwnersChars = 34;

ui::DialogTemplate lineMapTemplate();

}  // namespace kvx::resources
