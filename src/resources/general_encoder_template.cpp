#include "resources/general_encoder_template.h"

#include <string>
#include <utility>

#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The list is drawn for its longest entry, the last block of a 625-line encoder.
constexpr std::string_view kLongestBlockEntry = "301-318 & 614-631";

Node insertBlockRow() {
    Node list = ui::dropDown(std::string(kInsertBlockId), "Insert Block");
    list.control.widthChars = static_cast<int>(kLongestBlockEntry.size());
    return ui::labelledRow("Insert Block", {std::move(list)});
}

// A titled pair of radio buttons, one under the other.
Node radioPair(std::string groupId, std::string title, std::string_view firstId,
               std::string firstCaption, std::string_view secondId, std::string secondCaption) {
    return ui::group(std::move(groupId), std::move(title),
                     {ui::radioButton(std::string(firstId), std::move(firstCaption)),
                      ui::radioButton(std::string(secondId), std::move(secondCaption))});
}

// The encoder-wide choices side by side. The line mode comes first: it decides the blocks the
// list below offers, and the block decides the lines of the boxes below that.
Node choicesRow() {
    return ui::row({
        radioPair("lineModeGroup", "Line Mode", kLine525Id, "525", kLine625Id, "625"),
        radioPair(std::string(kDataZeroGroupId), "Data Zero Level", kHighId, "High", kLowId, "Low"),
        radioPair("encoderTypeGroup", "Encoder Type", kLanVersionId, "LAN Version",
                  kSerialVersionId, "Serial Version"),
    });
}

}  // namespace

ui::DialogTemplate generalEncoderTemplate(bool line625) {
    return ui::DialogTemplate{
        "generalEncoder",
        "General Encoder Parameters",
        ui::column({
            choicesRow(),
            insertBlockRow(),
            lineBoxes(std::string(kAuxLinesGroup), "Auxilary Lines", line625, 0,
                      GroupButtons::ClearAll),
            ui::row({ui::button(std::string(kGeneralApplyId), "Apply"),
                     ui::button(std::string(kGeneralExitId), "Exit")}),
        }),
        std::string(kGeneralApplyId),
        clearAllId(kAuxLinesGroup),
    };
}

}  // namespace kvx::resources
