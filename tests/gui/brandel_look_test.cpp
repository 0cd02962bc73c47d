// The Brandel stream editor (525 and 625 lines) as an operator sees it, with its longest texts:
// tidy, and small enough for a 1024x768 screen. The pictures are kept in screenshots/ of the
// working directory for a look at them. "BRDL General Parameters" is among the module-wide
// editors of bert_module_look_test.cpp.

#include <gtest/gtest.h>

#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/brandel_templates.h"
#include "resources/editor_parts.h"
#include "resources/insert_line_buttons.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(BrandelLook, StreamEditorInBothLineModes) {
    for (const bool line625 : {false, true}) {
        const std::string name = std::string("brandel_stream_") + (line625 ? "625" : "525");
        SCOPED_TRACE(name);
        LookDialog dialog(res::brandelStreamTemplate(line625));
        ui::Form& form = dialog.form();
        form.checkRadio(res::sourceButtonId(DataSource::MODEM));
        // The last insertion block gives the longest line numbers.
        const int first = firstWindowLine(line625, line625 ? 37 : 30, VideoField::One);
        for (int bit = 0; bit < res::kWindowLines; ++bit) {
            if (form.has(res::insertLineId(bit))) {
                form.setLabel(res::insertLineId(bit), "Line " + std::to_string(first + bit));
            }
        }
        form.checkRadio(res::insertLineId(17));
        expectGoodLook(dialog, name);
    }
}

}  // namespace
}  // namespace kvx::gui
