// The General Encoder Parameters dialog as an operator sees it, in both line modes, with the
// longest line numbers and the longest insertion block; the screenshots are kept in screenshots/
// of the working directory for a look.

#include <QPixmap>

#include <gtest/gtest.h>

#include <string>

#include "gui/dialog_window.h"
#include "layout_check.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/general_encoder_template.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

// Fills the dialog as the encoder's last insertion block shows it, with some lines checked.
void fillLastBlock(ui::Form& form, bool line625, bool kvx5) {
    namespace res = resources;
    const int blocks = line625 ? 38 : 31;
    for (int block = 0; block < blocks; ++block) {
        const auto line = [block](int offset) { return std::to_string(8 * block + offset); };
        form.addItem(res::kInsertBlockId,
                     line625 ? line(5) + "-" + line(22) + " & " + line(318) + "-" + line(335)
                             : line(10) + "-" + line(25));
    }
    form.setSelection(res::kInsertBlockId, blocks - 1);
    const int block = blocks - 1;
    for (const VideoField field : {VideoField::One, VideoField::Two}) {
        for (int bit = 0; bit < res::kWindowLines; ++bit) {
            const std::string id = res::lineBoxId(res::kAuxLinesGroup, field, bit);
            form.setLabel(id,
                          "Line " + std::to_string(firstWindowLine(line625, block, field) + bit));
            form.setEnabled(id, !kvx5 && (line625 || bit > 1));
            form.setChecked(id, bit % 5 == 2);
        }
    }
    form.setEnabled(res::clearAllId(res::kAuxLinesGroup), !kvx5);
    form.checkRadio(line625 ? res::kLine625Id : res::kLine525Id);
    form.checkRadio(res::kHighId);
    form.checkRadio(kvx5 ? res::kLanVersionId : res::kSerialVersionId);
    for (const std::string_view id : {res::kHighId, res::kLowId, res::kDataZeroGroupId}) {
        form.setEnabled(id, kvx5);
    }
}

TEST(GeneralEncoderLook, BothLineModesAreDrawnTidily) {
    const struct {
        const char* file;
        bool line625;
        bool kvx5;
    } cases[] = {
        {"general_encoder_625_kvx3", true, false},
        {"general_encoder_525_kvx5", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LookDialog dialog(resources::generalEncoderTemplate(c.line625));
        fillLastBlock(dialog.form(), c.line625, c.kvx5);
        DialogWindow window(dialog, Qt::Dialog);
        expectTidy(window);

        savePicture(window, c.file);
    }
}

}  // namespace
}  // namespace kvx::gui
