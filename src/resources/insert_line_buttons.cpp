/*
 * Builds the radio-button group that picks the one window line a stream inserts on; the dialog
 * code finds the button of bit N by the id insertLineId(N), "insertLineN".
 */
#include "resources/insert_line_buttons.h"

#include <utility>
#include <vector>

#include "protocol/records.h"
#include "resources/editor_parts.h"

namespace kvx::resources {

std::string insertLineId(int bit) {
    return "insertLine" + std::to_string(bit);
}

ui::Node insertLineButtons(std::string groupId, std::string title, bool line625) {
    const int firstLine = firstWindowLine(line625, 0, VideoField::One);
    std::vector<ui::Node> buttons;
    // In 525-line mode the loop starts at bit 2, which leaves 16 buttons; each label is field
    // one's first line of block 0 plus the bit.
    for (int bit = line625 ? 0 : kFirstBit525; bit < kWindowLines; ++bit) {
        buttons.push_back(
            ui::radioButton(insertLineId(bit), "Line " + std::to_string(firstLine + bit)));
    }
    return ui::group(std::move(groupId), std::move(title), {ui::grid(2, std::move(buttons))});
}

}  // namespace kvx::resources
