/*
 * Builds the pieces the editor dialogs share, together with the id strings that name their
 * controls. Ids are plain concatenations of a group name and a suffix, and the builders call the
 * same id functions the editors use to find the controls. lineBoxes and frameBoxes put check boxes
 * in a grid inside a group whose id is group + "Group", followed by an optional Set All / Clear
 * All row. sourceButtons takes its ids, titles and optional test button from a SourceGroup.
 */
#include "resources/editor_parts.h"

#include <utility>
#include <vector>

namespace kvx::resources {

using ui::Node;

namespace {

// Any field other than One maps to 2; this number is the digit after "F" in line box ids.
int fieldNumber(VideoField field) {
    return field == VideoField::One ? 1 : 2;
}

// "Set All" and "Clear All" under a group of boxes.
Node groupButtons(std::string_view group, GroupButtons buttons) {
    // Clear All is always added, and Set All only for SetAndClearAll, placed before it; lineBoxes
    // skips this row entirely for None.
    std::vector<Node> row;
    if (buttons == GroupButtons::SetAndClearAll) {
        row.push_back(ui::button(setAllId(group), "Set All"));
    }
    row.push_back(ui::button(clearAllId(group), "Clear All"));
    return ui::row(std::move(row));
}

}  // namespace

// No padding: lineBoxId("aux", VideoField::One, 17) is "auxF1_17" and bit 5 gives "auxF1_5".
std::string lineBoxId(std::string_view group, VideoField field, int bit) {
    return std::string(group) + "F" + std::to_string(fieldNumber(field)) + "_" +
           std::to_string(bit);
}

std::string frameBoxId(std::string_view group, int frame) {
    return std::string(group) + std::to_string(frame);
}

std::string setAllId(std::string_view group) {
    return std::string(group) + "SetAll";
}

std::string clearAllId(std::string_view group) {
    return std::string(group) + "ClearAll";
}

// The grid has two columns, and the cells go in as Field 1 then Field 2 for each bit after the two
// headings, so each bit gets one row. Each label is firstWindowLine(line625, 0, field) + bit, the
// line of block 0. firstBit 0 gives 18 rows and kFirstBit525 (2) gives 16.
Node lineBoxes(std::string group, std::string title, bool line625, int firstBit,
               GroupButtons buttons) {
    std::vector<Node> cells;
    cells.push_back(ui::label(group + "Field1", "Field 1"));
    cells.push_back(ui::label(group + "Field2", "Field 2"));
    for (int bit = firstBit; bit < kWindowLines; ++bit) {
        for (const VideoField field : {VideoField::One, VideoField::Two}) {
            const int line = firstWindowLine(line625, 0, field) + bit;
            cells.push_back(
                ui::checkBox(lineBoxId(group, field, bit), "Line " + std::to_string(line)));
        }
    }
    std::vector<Node> children;
    children.push_back(ui::grid(2, std::move(cells)));
    if (buttons != GroupButtons::None) {
        children.push_back(groupButtons(group, buttons));
    }
    return ui::group(group + "Group", std::move(title), std::move(children));
}

// Thirty boxes in five columns make six rows, with frames 0-4 on the first; both group buttons
// always follow.
Node frameBoxes(std::string group, std::string title) {
    constexpr int kColumns = 5;
    std::vector<Node> cells;
    for (int frame = 0; frame < kFrames; ++frame) {
        cells.push_back(ui::checkBox(frameBoxId(group, frame), "Frame " + std::to_string(frame)));
    }
    std::vector<Node> children;
    children.push_back(ui::grid(kColumns, std::move(cells)));
    children.push_back(groupButtons(group, GroupButtons::SetAndClearAll));
    return ui::group(group + "Group", std::move(title), std::move(children));
}

std::string sourceButtonId(int source) {
    return "source" + std::to_string(source);
}

// Each button's id comes from shape.buttonId, so the caption and XDS groups can use separate id
// schemes in one dialog. The LAN ports read "Port " + (source - LAN1 + 1), so LAN1 reads "Port 1".
// The LAN order puts "no source" before the test button, and the serial order puts the test button
// before "no source".
Node sourceButtons(bool lanEncoder, const SourceGroup& shape) {
    std::vector<Node> buttons;
    const auto button = [&](int source, std::string caption) {
        buttons.push_back(ui::radioButton(shape.buttonId(source), std::move(caption)));
    };
    if (lanEncoder) {
        for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
            button(source, "Port " + std::to_string(source - DataSource::LAN1 + 1));
        }
        button(DataSource::None, "no source");
        // The test button is added only when testCaption is not empty.
        if (!shape.testCaption.empty()) {
            button(DataSource::BTEST, shape.testCaption);
        }
        return ui::group(shape.id, shape.lanTitle, {ui::grid(2, std::move(buttons))});
    }
    button(DataSource::PORTA, "Port A");
    button(DataSource::PORTB, "Port B");
    button(DataSource::PORTC, "Port C");
    button(DataSource::MODEM, "Modem");
    if (!shape.testCaption.empty()) {
        button(DataSource::BTEST, shape.testCaption);
    }
    button(DataSource::None, "no source");
    // Only the serial group gets the Configure row, under the two-column grid, with the id
    // shape.configureId.
    return ui::group(
        shape.id, shape.serialTitle,
        {ui::grid(2, std::move(buttons)), ui::row({ui::button(shape.configureId, "Configure")})});
}

}  // namespace kvx::resources
