/*
 * Builds the dialog template of a Brandel stream. It holds a source group of serial ports with no
 * test-source button, a button that opens the module-wide editor, and a column of insert-line
 * radio buttons sized for the line mode, with Apply and Cancel below.
 */
#include "resources/brandel_templates.h"

#include <string>
#include <utility>

#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/insert_line_buttons.h"

namespace kvx::resources {

ui::DialogTemplate brandelStreamTemplate(bool line625) {
    // The module takes its data from a serial input only, never from the test source.
    ui::Node sources =
        sourceButtons(false, {.id = std::string(kBrandelSourceGroupId), .testCaption = ""});
    // The Apply and Cancel ids after the layout are repeated as the template's Return and Escape
    // buttons.
    return ui::DialogTemplate{
        "brandelStream",
        "BRDL Stream Configuration",
        ui::column({
            ui::row({
                ui::column({
                    std::move(sources),
                    ui::row({ui::button(std::string(kBrandelGeneralId),
                                        "General Module Configuration")}),
                }),
                insertLineButtons(std::string(kBrandelLinesGroupId), "Insert Lines", line625),
            }),
            ui::row({ui::button(std::string(kApplyId), "Apply"),
                     ui::button(std::string(kCancelId), "Cancel")}),
        }),
        std::string(kApplyId),
        std::string(kCancelId),
    };
}

}  // namespace kvx::resources
