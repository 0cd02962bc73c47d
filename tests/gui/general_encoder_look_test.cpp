// The General Encoder Parameters dialog as an operator sees it, in both line modes, with the
// longest line numbers and the longest insertion block; the screenshots are kept in screenshots/
// of the working directory for a look.

#include <QApplication>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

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

// The dialog is taller than a 768-line screen less a panel and the title bar: its contents scroll
// and its closing buttons stay in view; it keeps its size where it fits.
TEST(GeneralEncoderLook, OnAShortScreenItsContentsScrollAndItsButtonsStayInView) {
    const auto inView = [](QWidget& window, const char* id) {
        const QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(id));
        return widget != nullptr && widget->isVisible() &&
               window.rect().contains(QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()));
    };
    LookDialog dialog(resources::generalEncoderTemplate(true));
    fillLastBlock(dialog.form(), true, false);
    DialogWindow window(dialog, Qt::Dialog);
    window.show();
    QApplication::processEvents();
    const QSize whole = window.size();
    ASSERT_GT(whole.height(), 690);
    EXPECT_EQ(window.findChild<QScrollArea*>(), nullptr);

    window.fitInto(QSize(whole.width() + 100, whole.height()));
    QApplication::processEvents();
    EXPECT_EQ(window.size(), whole);
    EXPECT_EQ(window.findChild<QScrollArea*>(), nullptr);

    const struct {
        const char* name;
        QSize room;
        bool sideways;  // the contents scroll sideways too
    } cases[] = {
        {"short", QSize(1358, 690), false},
        {"short and narrow", QSize(250, 300), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.fitInto(c.room);
        QApplication::processEvents();
        EXPECT_LE(window.width(), c.room.width());
        EXPECT_LE(window.height(), c.room.height());
        auto* scroll = window.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(inView(window, resources::kGeneralApplyId.data()));
        EXPECT_TRUE(inView(window, resources::kGeneralExitId.data()));
        // The contents keep their size and scroll to their last line.
        QScrollBar* bar = scroll->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
        const std::string last = resources::clearAllId(resources::kAuxLinesGroup);
        const QWidget* clearAll = window.findChild<QWidget*>(QString::fromStdString(last));
        ASSERT_NE(clearAll, nullptr);
        const QRect shown(clearAll->mapTo(scroll->viewport(), QPoint(0, 0)), clearAll->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << last;
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.sideways);
        if (!c.sideways) {
            savePicture(window, "general_encoder_scrolled");
        }
    }
}

}  // namespace
}  // namespace kvx::gui
