#include "resources/vitc_templates.h"

#include <utility>
#include <vector>

#include "protocol/records.h"
#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The lists are drawn for their longest entries, such as "318 - 631" at the last block.
constexpr int kLineListWidth = 10;
// A time code such as "23:59:59:29", with room to spare.
constexpr int kTimeCodeWidth = 12;
constexpr int kUserDataWidth = 4;

// The source that controls the time code. VITC takes no data from the test source: there is no
// "Btest data".
Node controlSources(bool lanEncoder) {
    return sourceButtons(
        lanEncoder, {.lanTitle = "Source", .serialTitle = "Control Source", .testCaption = ""});
}

Node lineList(std::string label, std::string_view id) {
    Node list = ui::dropDown(std::string(id), "");
    list.control.widthChars = kLineListWidth;
    return ui::labelledRow(std::move(label), {std::move(list)});
}

// Two rows of four boxes.
Node userBytes() {
    std::vector<Node> boxes;
    for (int number = 1; number <= kUserGroups; ++number) {
        Node box = ui::edit(userDataId(number), "", kUserDataLength);
        box.control.widthChars = kUserDataWidth;
        boxes.push_back(ui::labelledRow("User Data " + std::to_string(number), {std::move(box)}));
    }
    return ui::group("userBytesGroup", "User Bytes", {ui::grid(kUserGroups / 2, std::move(boxes))});
}

}  // namespace

std::string userDataId(int number) {
    return "userData" + std::to_string(number);
}

ui::DialogTemplate vitcStreamTemplate(bool lanEncoder) {
    Node timeCode = ui::edit(std::string(kTimeCodeId), "");
    timeCode.control.widthChars = kTimeCodeWidth;
    return ui::DialogTemplate{
        "vitcStream",
        lanEncoder ? "VITC Stream Parameters" : "VITC Stream Configuration",
        ui::column({
            ui::row({
                controlSources(lanEncoder),
                ui::column({
                    lineList("Line 1", kVitcLine1Id),
                    lineList("Line 2", kVitcLine2Id),
                    ui::checkBox(std::string(kFrameDropId), "Enable Frame Dropping"),
                    ui::labelledRow("Default Time Code (00:00:00:00)", {std::move(timeCode)}),
                    ui::row(
                        {ui::button(std::string(kVitcGeneralId), "General  Module Configuration")}),
                }),
            }),
            userBytes(),
            ui::row({ui::button(std::string(kApplyId), "Apply"),
                     ui::button(std::string(kCancelId), "Cancel")}),
        }),
        std::string(kApplyId),
        std::string(kCancelId),
    };
}

ui::DialogTemplate vitcStreamTemplateFor(int encType) {
    return vitcStreamTemplate(encType == 1);
}

}  // namespace kvx::resources
