/*
 * Helpers for the GUI look tests. expectTidy shows a window and gathers the visible controls lying
 * on its plain panes and in group boxes. It checks that each lies inside the window and has room
 * for its whole text, and that no two controls and no two group boxes overlap. expectGoodLook runs
 * expectTidy, then the screen-size check, then savePicture on a dialog window. The fill and label
 * helpers put the widest labels and list entries into a Form, so those checks meet the worst case.
 */
#include "layout_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/dialog_window.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"

namespace kvx::gui {

// Returns the pixels a control has for its text, as its style lays it out. For a line edit this is
// the contents rect less the text margins, less 2 pixels on each side. For a drop-down it is the
// width of its edit field. Any other control counts its full width.
int textRoom(const QWidget& control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // A line edit keeps 2 pixels free on either side of its text.
        return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.rect = combo->rect();
        // Measured as a drop-down whose text cannot be edited.
        option.editable = false;
        return combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .width();
    }
    return control.width();
}

void expectTidy(QWidget& window) {
    // Showing the window and processing events lets the layouts set geometries before anything is
    // measured.
    window.show();
    QApplication::processEvents();
    // Maps a widget into window coordinates, so widgets with different parents can be compared.
    const auto area = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    // Names a widget in failure messages by its object name, else its label text, else its class
    // name.
    const auto nameOf = [](const QWidget* widget) {
        if (!widget->objectName().isEmpty()) {
            return widget->objectName().toStdString();
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            return label->text().toStdString();
        }
        return std::string(widget->metaObject()->className());
    };
    std::vector<QWidget*> controls;
    std::vector<QWidget*> boxes;
    // The controls lie on the window's panes (its contents and its closing row of buttons) and
    // in group boxes.
    const auto isPane = [&](const QWidget* widget) {
        return widget->parentWidget() == &window &&
               widget->metaObject() == &QWidget::staticMetaObject;
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        QWidget* parent = widget->parentWidget();
        // Skips hidden widgets, the panes themselves, and widgets nested deeper than a pane or
        // group box. Group boxes go to `boxes`, everything else to `controls`.
        if (!widget->isVisible() || isPane(widget) ||
            (!isPane(parent) && !qobject_cast<QGroupBox*>(parent))) {
            continue;  // the inner parts of lists and drop-downs
        }
        (qobject_cast<QGroupBox*>(widget) != nullptr ? boxes : controls).push_back(widget);
    }
    // Without controls, every later check would pass with nothing checked.
    ASSERT_FALSE(controls.empty());
    QFont titleFont = window.font();
    titleFont.setBold(true);
    // The window must be wider than its title set in bold.
    EXPECT_GT(window.width(), QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()));
    for (const QWidget* control : controls) {
        EXPECT_TRUE(window.rect().contains(area(control))) << nameOf(control);
        QString shown;
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            shown = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            shown = button->text();
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
            shown = edit->text();
        } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
            shown = combo->currentText();
        }
        // Controls of other kinds show an empty string, whose advance is 0.
        EXPECT_GE(textRoom(*control), control->fontMetrics().horizontalAdvance(shown))
            << nameOf(control) << " cuts \"" << shown.toStdString() << "\"";
    }
    // Controls are compared only with controls and boxes only with boxes, since a box always
    // overlaps its own controls.
    for (const std::vector<QWidget*>* set : {&controls, &boxes}) {
        for (std::size_t i = 0; i < set->size(); ++i) {
            for (std::size_t k = i + 1; k < set->size(); ++k) {
                EXPECT_FALSE(area((*set)[i]).intersects(area((*set)[k])))
                    << nameOf((*set)[i]) << " overlaps " << nameOf((*set)[k]);
            }
        }
    }
}

void expectFitsTheScreen(const QWidget& window) {
    constexpr int kScreenWidth = 1024;
    // A limit of 1024 by 736 pixels.
    constexpr int kScreenHeight = 768 - 32;
    EXPECT_LE(window.width(), kScreenWidth);
    EXPECT_LE(window.height(), kScreenHeight);
}

void savePicture(QWidget& window, const std::string& name) {
    // The directory is relative to the working directory.
    std::filesystem::create_directories("screenshots");
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromStdString("screenshots/" + name + ".png")));
}

void expectGoodLook(ui::Dialog& dialog, const std::string& name) {
    DialogWindow window(dialog, Qt::Dialog);
    expectTidy(window);
    expectFitsTheScreen(window);
    savePicture(window, name);
}

// Gives each LAN source from LAN1 to LAN8 that the form has the longest port label. idOf maps a
// source number to its control id.
void labelLanPorts(ui::Form& form, std::string (*idOf)(int)) {
    for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
        const std::string id = idOf(source);
        if (form.has(id)) {
            form.setLabel(id, "Port 65535");
        }
    }
}

void fillWaveformLists(ui::Form& form, std::string_view amplitudeId, std::string_view startId) {
    constexpr int kAmplitudes = 255;
    constexpr int kStarts = 40;
    for (int value = 0; value < kAmplitudes; ++value) {
        std::array<char, 16> text{};
        std::snprintf(text.data(), text.size(), "%2.1f", value * 100.0 / 255.0);
        form.addItem(amplitudeId, text.data());
    }
    form.setSelection(amplitudeId, kAmplitudes - 1);
    for (int count = 0; count < kStarts; ++count) {
        std::array<char, 16> text{};
        std::snprintf(text.data(), text.size(), "%5.2f", 9.26 + count * 0.07407);
        form.addItem(startId, text.data());
    }
    form.setSelection(startId, kStarts - 1);
}

void labelLastBlock(ui::Form& form, std::string_view group, bool line625) {
    // The last insertion block: 37 of 38 blocks in 625-line mode, 30 of 31 in 525-line mode.
    const std::uint32_t block = line625 ? 37 : 30;
    for (const VideoField field : {VideoField::One, VideoField::Two}) {
        for (int bit = 0; bit < resources::kWindowLines; ++bit) {
            const std::string id = resources::lineBoxId(group, field, bit);
            if (form.has(id)) {
                form.setLabel(
                    id, "Line " + std::to_string(firstWindowLine(line625, block, field) + bit));
                // Checks bits 1, 5, 9 and so on. Ids the form lacks are skipped above.
                form.setChecked(id, bit % 4 == 1);
            }
        }
    }
}

}  // namespace kvx::gui
