/*
 * Builds the read-only "Line Map" window and the ids of its per-line and legend controls.
 * lineNumberId, lineOwnersId and legendId compose these ids, and fieldWindow and legend call them
 * while building. Code that fills the window must compose ids through the same functions to reach
 * each field's line. Every field is a read-only edit, and the single "Close" button ends the
 * window.
 */
#include "resources/line_map_template.h"

#include <utility>
#include <vector>

#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// "625 Line"; "301-318 & 614-631", the last block's lines.
constexpr int kModeChars = 8;
constexpr int kBlockChars = 18;
// The legend's longest entry, "Caption / XDS".
constexpr int kLegendChars = 13;

// Any field other than VideoField::One gets "F2_".
std::string fieldPart(VideoField field) {
    return field == VideoField::One ? "F1_" : "F2_";
}

// The cells alternate label and owners field, bit by bit, so the two-column grid below puts each
// line's label beside its owners.
Node fieldWindow(VideoField field) {
    std::vector<Node> cells;
    for (int bit = 0; bit < kWindowLines; ++bit) {
        cells.push_back(ui::label(lineNumberId(field, bit), "Line 0"));
        Node owners = ui::readOnlyEdit(lineOwnersId(field, bit), "");
        // Widened to kLineOwnersChars (34) so that two owners fit on one line.
        owners.control.widthChars = kLineOwnersChars;
        cells.push_back(std::move(owners));
    }
    const bool first = field == VideoField::One;
    return ui::group(first ? "lineMapField1" : "lineMapField2", first ? "Field 1" : "Field 2",
                     {ui::grid(2, std::move(cells))});
}

// An empty read-only edit sized to `widthChars`, which is used for the mode, block, outside and
// legend fields.
Node readOnly(std::string_view id, int widthChars) {
    Node field = ui::readOnlyEdit(std::string(id), "");
    field.control.widthChars = widthChars;
    return field;
}

Node legend() {
    std::vector<Node> entries;
    // kLegendEntries (6) fields in one row, each 13 characters wide for "Caption / XDS".
    for (int entry = 0; entry < kLegendEntries; ++entry) {
        entries.push_back(readOnly(legendId(entry), kLegendChars));
    }
    return ui::group("lineMapLegend", "Legend", {ui::row(std::move(entries))});
}

}  // namespace

// For example, VideoField::Two with bit 5 gives "lineNumberF2_5", and lineOwnersId gives
// "lineOwnersF2_5".
std::string lineNumberId(VideoField field, int bit) {
    return "lineNumber" + fieldPart(field) + std::to_string(bit);
}

std::string lineOwnersId(VideoField field, int bit) {
    return "lineOwners" + fieldPart(field) + std::to_string(bit);
}

// For example, entry 3 gives "legend3". The valid entries are 0 to kLegendEntries - 1.
std::string legendId(int entry) {
    return "legend" + std::to_string(entry);
}

ui::DialogTemplate lineMapTemplate() {
    // The close id is passed twice, as both the Return and the Escape control, so either key
    // closes the window.
    return ui::DialogTemplate{
        "lineMap",
        "Line Map",
        ui::column({
            ui::row({
                ui::labelledRow("Line Mode", {readOnly(kLineMapModeId, kModeChars)}),
                ui::labelledRow("Insert Block", {readOnly(kLineMapBlockId, kBlockChars)}),
            }),
            ui::row({fieldWindow(VideoField::One), fieldWindow(VideoField::Two)}),
            legend(),
            ui::labelledRow("Outside the window",
                            {readOnly(kLineMapOutsideId, kLineMapOutsideChars)}),
            ui::row({ui::button(std::string(kLineMapCloseId), "Close")}),
        }),
        std::string(kLineMapCloseId),
        std::string(kLineMapCloseId),
    };
}

}  // namespace kvx::resources
