/*
 * Builds the dialog template of the Japanese teletext stream editor out of the shared parts of
 * editor_parts.h. jttxStreamTemplateFor turns the encoder type into the LAN flag and the line-mode
 * flag, then calls jttxStreamTemplate. That function nests rows and columns into one
 * DialogTemplate whose Return and Escape ids are those of "Apply" and "Cancel".
 */
#include "resources/jttx_templates.h"

#include <string>
#include <utility>

#include "protocol/records.h"
#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

// The line boxes start at bit 0 in 625-line mode and at kFirstBit525 otherwise, which drops the
// window's first two lines. The empty testCaption leaves out the test-source button.
ui::DialogTemplate jttxStreamTemplate(bool lanEncoder, bool line625) {
    // The lines down the left; beside them where the data comes from, the priority and the
    // module's settings, then the frames.
    return ui::DialogTemplate{
        "jttxStream",
        "Japanese Teletext Stream Configuration",
        ui::column({
            ui::row({
                lineBoxes(std::string(kLinesGroup), "Insertion Lines", line625,
                          line625 ? 0 : kFirstBit525, GroupButtons::SetAndClearAll),
                ui::column({
                    ui::row({
                        sourceButtons(lanEncoder, {.testCaption = ""}),
                        ui::column({
                            ui::labelledRow("Priority", {ui::edit(std::string(kPriorityId), "",
                                                                  kPriorityLength)}),
                            ui::button(std::string(kJttxGeneralId),
                                       "General  Module Configuration"),
                        }),
                    }),
                    frameBoxes(std::string(kFramesGroup), "Frames Enabled"),
                }),
            }),
            ui::row({ui::button(std::string(kApplyId), "Apply"),
                     ui::button(std::string(kCancelId), "Cancel")}),
        }),
        std::string(kApplyId),
        std::string(kCancelId),
    };
}

ui::DialogTemplate jttxStreamTemplateFor(int encType, bool line625) {
    // Only 0 and 1 pass line625 through: 0 gives the serial sources and 1 the LAN sources. For
    // example, encType 1 with line625 false gives the LAN 525-line dialog.
    if (encType == 0 || encType == 1) {
        return jttxStreamTemplate(encType == 1, line625);
    }
    // Any other type, such as 5, ignores line625 and gets the LAN 625-line dialog.
    return jttxStreamTemplate(true, true);
}

}  // namespace kvx::resources
