/*
 * Tests DialogWindow, which draws a ui::Dialog's template as real Qt widgets and connects the
 * widgets to the dialog's ui::Form in both directions. Each test builds a RecordingDialog from a
 * template, wraps it in a DialogWindow, and then works one of two sides. It either changes the
 * Form, as dialog code does, and checks that the widgets follow without any notification, or it
 * acts on the widgets, as an operator or a script does, and checks the Form and the ordered list
 * of notifications the dialog received. Further groups cover character filtering, scroll bars,
 * Return and Escape, and layout checks through expectTidy and textRoom.
 */
#include "gui/dialog_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/connection_templates.h"
#include "resources/main_window_template.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"

namespace kvx::gui {
namespace {

using ui::Notification;

// A dialog that records every notification the window sends it, in arrival order, and can
// optionally react to it through a handler. Tests compare the recorded list against the exact
// sequence an operator action should produce.
class RecordingDialog : public ui::Dialog {
  public:
    using Dialog::Dialog;

    // The notification is recorded before the handler runs, so the list keeps the order of arrival
    // even when the handler changes the form. Those changes must add nothing to the list.
    void onCommand(std::string_view id, Notification notification) override {
        commands.emplace_back(std::string(id), notification);
        if (handler) {
            handler(id, notification);
        }
    }

    // Counts close requests, so a test can tell "Escape acted as the close box" apart from "Escape
    // pressed a button".
    void onClose() override { ++closes; }

    // Each entry is the control id and the notification kind. Tests clear it after setup steps
    // that would otherwise leave focus-loss entries in it.
    std::vector<std::pair<std::string, Notification>> commands;
    // Empty unless a test sets it. It is called only when set, so most tests just record.
    std::function<void(std::string_view, Notification)> handler;
    // Starts at zero. Only the Escape cases of the key test expect it to become 1.
    int closes = 0;
};

// A template with one of each control kind. The "name" edit is limited to 5 characters, which the
// typing tests rely on. Two radio rows let the tests check that grouping is per row. The
// two-column grid of four cells puts "go" and "stop" on the second grid row.
ui::DialogTemplate testTemplate() {
    using namespace ui;
    return DialogTemplate{
        "test",
        "Test Dialog",
        column({
            group("box", "Settings",
                  {
                      labelledRow("Name", {edit("name", "", 5)}),
                      labelledRow("Info", {readOnlyEdit("info", "")}),
                      row({radioButton("one", "One"), radioButton("two", "Two")}),
                      checkBox("check", "Check"),
                  }),
            row({radioButton("three", "Three"), radioButton("four", "Four")}),
            labelledRow("Module", {dropDown("module", "")}),
            listBox("progress", "Progress"),
            scrollBar("interval", "Interval"),
            grid(2, {label("a", "A"), label("b", "B"), button("go", "Go"), button("stop", "Stop")}),
        }),
    };
}

// The explicit length matters because a string_view need not end in a NUL, so fromUtf8 must not
// scan for one.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Looks a widget up by its object name, which is the control id. A miss is recorded as a test
// failure but still returns null, so callers that dereference the result add their own ASSERT_NE
// first.
template <typename Widget>
Widget* find(QWidget& window, const char* id) {
    auto* widget = window.findChild<Widget*>(QString::fromLatin1(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// Sends a press and then a release synchronously through sendEvent. The widget handles both before
// the call returns, so a test can check results immediately. An empty text means a key that types
// no character.
void press(QWidget* widget, int key, const QString& text = QString(),
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &up);
}

// The key code is the offset from 'a', so every character must be a lowercase letter. For example,
// 'c' gives Qt::Key_A + 2, which is Qt::Key_C, with the text "c".
void typeKeys(QWidget* widget, const QString& keys) {
    for (const QChar key : keys) {
        press(widget, Qt::Key_A + (key.toLatin1() - 'a'), QString(key));
    }
}

// Delivers only the FocusOut event with the given reason, without moving the real focus. This lets
// each reason be tested on its own against the same field.
void loseFocus(QWidget* widget, Qt::FocusReason reason) {
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &event);
}

// Members are initialized in declaration order. The dialog must exist before the window that draws
// it, and the form reference is taken from the dialog afterwards.
class DialogWindowTest : public ::testing::Test {
  protected:
    RecordingDialog dialog{testTemplate()};
    DialogWindow window{dialog, Qt::Dialog};
    ui::Form& form = dialog.form();
};

TEST_F(DialogWindowTest, DrawsEveryControlUnderItsId) {
    const std::vector<std::pair<const char*, const char*>> controls = {
        {"box", "QGroupBox"},
        {"name", "QLineEdit"},
        {"info", "QLineEdit"},
        {"one", "QRadioButton"},
        {"two", "QRadioButton"},
        {"check", "QCheckBox"},
        {"three", "QRadioButton"},
        {"four", "QRadioButton"},
        {"module", "QComboBox"},
        {"progress", "QListWidget"},
        {"interval", "QScrollBar"},
        {"a", "QLabel"},
        {"b", "QLabel"},
        {"go", "QPushButton"},
        {"stop", "QPushButton"},
    };
    // Each control must be a widget of the expected Qt class, and it must also be the same object
    // that window.control returns for its id.
    for (const auto& [id, className] : controls) {
        QWidget* widget = find<QWidget>(window, id);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(className))
            << id << " is a " << widget->metaObject()->className();
        EXPECT_EQ(window.control(id), widget) << id;
    }
    EXPECT_EQ(window.windowTitle(), "Test Dialog");
    EXPECT_EQ(find<QGroupBox>(window, "box")->title(), "Settings");
    EXPECT_EQ(find<QLineEdit>(window, "name")->maxLength(), 5);
    EXPECT_FALSE(find<QLineEdit>(window, "name")->isReadOnly());
    EXPECT_TRUE(find<QLineEdit>(window, "info")->isReadOnly());
    EXPECT_EQ(find<QScrollBar>(window, "interval")->orientation(), Qt::Horizontal);
    EXPECT_EQ(find<QPushButton>(window, "go")->text(), "Go");
    // The labelled rows' labels are drawn; the fields carry no caption of their own.
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    // A caption drawn for a labelled row is a separate QLabel with no object name, so it is found
    // by its text among all the labels.
    const auto hasLabel = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(),
                           [&](const QLabel* label) { return label->text() == text; });
    };
    EXPECT_TRUE(hasLabel("Name"));
    EXPECT_TRUE(hasLabel("Module"));

    // Radio buttons are exclusive with the others of their row only.
    QButtonGroup* first = find<QRadioButton>(window, "one")->group();
    // Without a group there would be nothing to compare, so the test stops here if "one" has none.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(find<QRadioButton>(window, "two")->group(), first);
    // "three" and "four" sit in the second radio row, so they must share a group different from
    // the first row's.
    EXPECT_NE(find<QRadioButton>(window, "three")->group(), first);
    EXPECT_EQ(find<QRadioButton>(window, "three")->group(),
              find<QRadioButton>(window, "four")->group());

    // Two cells per line of the grid.
    QWidget* go = find<QWidget>(window, "go");
    QGridLayout* grid = nullptr;
    // Layouts can nest, so the test searches every grid layout for the one holding "go".
    for (QGridLayout* layout : window.findChildren<QGridLayout*>()) {
        if (layout->indexOf(go) >= 0) {
            grid = layout;
        }
    }
    ASSERT_NE(grid, nullptr);
    int row = -1;
    int column = -1;
    int rowSpan = 0;
    int columnSpan = 0;
    // The grid fills two cells per line: "a" and "b" take row 0, so "go" and "stop" land in row 1,
    // columns 0 and 1.
    grid->getItemPosition(grid->indexOf(go), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
    grid->getItemPosition(grid->indexOf(find<QWidget>(window, "stop")), &row, &column, &rowSpan,
                          &columnSpan);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
}

TEST_F(DialogWindowTest, FormChangesReachTheWidgetsWithoutNotifications) {
    // The width is captured before any text is set, so the later check shows the field kept its
    // size after receiving a long text.
    const int infoWidth = find<QLineEdit>(window, "info")->width();
    form.setText("name", "abc");
    form.setText("info", "A longer read-only text than ten digits");
    form.setChecked("check", true);
    form.checkRadio("two");
    form.setEnabled("go", false);
    form.setVisible("stop", false);
    form.setLabel("a", "Line 14");
    form.setLabel("box", "Other");
    form.setTitle("Renamed");
    // Items are added and then selected by index. Index 1 of the drop-down is the second item,
    // "WST".
    form.addItem("module", "NABTS");
    form.addItem("module", "WST");
    form.setSelection("module", 1);
    form.addItem("progress", "Logged into Encoder");
    form.addItem("progress", "Downloading Parameters");
    form.setSelection("progress", 0);

    EXPECT_EQ(find<QLineEdit>(window, "name")->text(), "abc");
    auto* info = find<QLineEdit>(window, "info");
    EXPECT_EQ(info->text(), "A longer read-only text than ten digits");
    EXPECT_EQ(info->width(), infoWidth) << "a field keeps its place whatever it shows";
    EXPECT_TRUE(find<QCheckBox>(window, "check")->isChecked());
    EXPECT_TRUE(find<QRadioButton>(window, "two")->isChecked());
    EXPECT_FALSE(find<QRadioButton>(window, "one")->isChecked());
    EXPECT_FALSE(find<QPushButton>(window, "go")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(window, "stop")->isHidden());
    EXPECT_EQ(find<QLabel>(window, "a")->text(), "Line 14");
    EXPECT_EQ(find<QGroupBox>(window, "box")->title(), "Other");
    EXPECT_EQ(window.windowTitle(), "Renamed");
    auto* module = find<QComboBox>(window, "module");
    ASSERT_EQ(module->count(), 2);
    EXPECT_EQ(module->currentText(), "WST");
    auto* progress = find<QListWidget>(window, "progress");
    ASSERT_EQ(progress->count(), 2);
    EXPECT_EQ(progress->currentRow(), 0);
    EXPECT_TRUE(progress->item(0)->isSelected());

    // Undone again, including a radio group left with nothing checked.
    form.setChecked("two", false);
    // Clearing the radio check and the drop-down items, and setting selection -1 on the list, must
    // each leave the widgets with nothing checked, no items and nothing selected.
    form.clearItems("module");
    form.setSelection("progress", -1);
    form.setVisible("stop", true);
    EXPECT_FALSE(find<QRadioButton>(window, "one")->isChecked());
    EXPECT_FALSE(find<QRadioButton>(window, "two")->isChecked());
    EXPECT_EQ(module->count(), 0);
    EXPECT_TRUE(progress->selectedItems().isEmpty());
    EXPECT_FALSE(find<QPushButton>(window, "stop")->isHidden());

    // None of the form calls above may come back as a notification. Only widget actions count as
    // the operator's.
    EXPECT_TRUE(dialog.commands.empty());
}

TEST_F(DialogWindowTest, ButtonsCheckBoxesAndRadioButtonsClick) {
    find<QPushButton>(window, "go")->click();
    find<QCheckBox>(window, "check")->click();
    EXPECT_TRUE(form.checked("check"));
    find<QRadioButton>(window, "one")->click();
    // After "one" is checked, clicking "two" must uncheck "one" in both the form and the widget.
    find<QRadioButton>(window, "two")->click();
    EXPECT_FALSE(form.checked("one"));
    EXPECT_TRUE(form.checked("two"));
    EXPECT_FALSE(find<QRadioButton>(window, "one")->isChecked());
    // The checked radio button stays checked when it is clicked again.
    find<QRadioButton>(window, "two")->click();
    EXPECT_TRUE(form.checked("two"));
    EXPECT_TRUE(find<QRadioButton>(window, "two")->isChecked());
    // The other group is untouched.
    EXPECT_FALSE(form.checked("three"));

    // Every click is reported, including the second click on the already checked "two". That is
    // why "two" appears twice.
    const std::vector<std::pair<std::string, Notification>> expected = {
        {"go", Notification::Click},  {"check", Notification::Click}, {"one", Notification::Click},
        {"two", Notification::Click}, {"two", Notification::Click},
    };
    EXPECT_EQ(dialog.commands, expected);

    // A disabled button takes no clicks.
    form.setEnabled("stop", false);
    // Clicking a disabled button adds nothing, so the list keeps its earlier length.
    find<QPushButton>(window, "stop")->click();
    EXPECT_EQ(dialog.commands.size(), expected.size());
}

TEST_F(DialogWindowTest, TypingChangesTheFormUpToTheLimitAndLeavingTellsFocusLoss) {
    auto* name = find<QLineEdit>(window, "name");
    // Seven keys into a field limited to 5: "f" and "g" are refused. Only the five accepted keys
    // produce a TextChange each.
    typeKeys(name, "abcdefg");
    EXPECT_EQ(form.text("name"), "abcde");
    EXPECT_EQ(name->text(), "abcde");
    ASSERT_EQ(dialog.commands.size(), 5u);
    for (const auto& [id, notification] : dialog.commands) {
        EXPECT_EQ(id, "name");
        EXPECT_EQ(notification, Notification::TextChange);
    }
    dialog.commands.clear();

    // Another window or a pop-up takes the focus only for a while; Tab, a click elsewhere and
    // Return leave the field (Return then goes on to the default button, "Go").
    loseFocus(name, Qt::ActiveWindowFocusReason);
    loseFocus(name, Qt::PopupFocusReason);
    EXPECT_TRUE(dialog.commands.empty());
    loseFocus(name, Qt::TabFocusReason);
    loseFocus(name, Qt::MouseFocusReason);
    // The window has no OK button, so the default is the first button, "go". Return first ends the
    // entry and then clicks "go", which is why the third FocusLoss comes before the click.
    press(name, Qt::Key_Return);
    const std::vector<std::pair<std::string, Notification>> expected = {
        {"name", Notification::FocusLoss},
        {"name", Notification::FocusLoss},
        {"name", Notification::FocusLoss},
        {"go", Notification::Click},
    };
    EXPECT_EQ(dialog.commands, expected);
}

TEST_F(DialogWindowTest, ChoosingInListsSelectsAndTells) {
    for (const char* item : {"NABTS", "WST", "Caption"}) {
        form.addItem("module", item);
        form.addItem("progress", item);
    }
    form.setSelection("module", 0);
    // The Down key in a closed drop-down moves the selection one place, from index 0 to index 1.
    // That is reported as a SelectionChange.
    press(find<QComboBox>(window, "module"), Qt::Key_Down);
    EXPECT_EQ(form.selection("module"), 1);

    auto* progress = find<QListWidget>(window, "progress");
    // Selecting an item directly counts as an operator choice and is reported, just like the key
    // press above.
    progress->item(2)->setSelected(true);
    EXPECT_EQ(form.selection("progress"), 2);

    const std::vector<std::pair<std::string, Notification>> expected = {
        {"module", Notification::SelectionChange},
        {"progress", Notification::SelectionChange},
    };
    EXPECT_EQ(dialog.commands, expected);

    // The operator cannot take a list box's selection away.
    progress->clearSelection();
    EXPECT_EQ(form.selection("progress"), 2);
    EXPECT_TRUE(progress->item(2)->isSelected());
    EXPECT_EQ(dialog.commands.size(), expected.size());
}

// A progress line longer than the list is wide - a failure on a serial device named by its whole
// path - is shown whole on several lines; the list never scrolls sideways.
TEST_F(DialogWindowTest, ListBoxesWrapLongLinesInsteadOfScrollingSideways) {
    // A long text without spaces inside the path, so wrapping has to break within the path itself.
    const std::string failure =
        "Cannot open /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: No such "
        "file or directory";
    form.addItem("progress", "Connecting");
    form.addItem("progress", failure);
    // The window is shown and events are processed so that the list gets its real size before item
    // rectangles are measured.
    window.show();
    QApplication::processEvents();

    auto* progress = find<QListWidget>(window, "progress");
    ASSERT_EQ(progress->count(), 2);
    EXPECT_EQ(progress->item(1)->text().toStdString(), failure);
    EXPECT_EQ(progress->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QRect shortLine = progress->visualItemRect(progress->item(0));
    const QRect longLine = progress->visualItemRect(progress->item(1));
    // The wrapped item must end inside the viewport, because the horizontal scroll bar is always
    // off.
    EXPECT_LE(longLine.right(), progress->viewport()->width());
    // The path alone is wider than the list: it breaks after its slashes too.
    EXPECT_GE(longLine.height(), 3 * shortLine.height());
}

// The handler's own form changes, made while the window is delivering a notification, must not be
// reported back to the dialog.
TEST_F(DialogWindowTest, ChangesMadeByTheDialogInItsHandlersTellItNothing) {
    // The handler rewrites the field being typed in, hides it and disables the button pressed.
    dialog.handler = [&](std::string_view id, Notification notification) {
        if (id == "name" && notification == Notification::TextChange) {
            form.setText("name", "fixed");
            form.setVisible("name", false);
        }
        if (id == "go") {
            form.setEnabled("go", false);
            form.setText("info", "done");
        }
    };
    // The window must be shown and active for setFocus to take effect. The ASSERT below stops the
    // test if it did not.
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    auto* name = find<QLineEdit>(window, "name");
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    // The typed "x" reaches the handler, which overwrites the text with "fixed" and hides the
    // field while it still has focus.
    typeKeys(name, "x");
    find<QPushButton>(window, "go")->click();

    // The widget shows the handler's text, not the typed one, so the form's change won over the
    // typing in progress.
    EXPECT_EQ(name->text(), "fixed");
    EXPECT_TRUE(name->isHidden());
    EXPECT_FALSE(find<QPushButton>(window, "go")->isEnabled());
    const std::vector<std::pair<std::string, Notification>> expected = {
        {"name", Notification::TextChange},
        {"go", Notification::Click},
    };
    // Hiding the focused field and setting texts report nothing. Only the operator's key and click
    // appear.
    EXPECT_EQ(dialog.commands, expected);
}

TEST_F(DialogWindowTest, OperatorActionsOfAScriptTakeTheWidgetPath) {
    // A script types the whole text at once: it is cut to the 5-character limit, reported as one
    // TextChange, and then the entry is ended with a FocusLoss.
    window.typeText("name", "1234567");
    EXPECT_EQ(form.text("name"), "12345");
    window.chooseItem("module", 0);  // an empty list: nothing chosen
    form.addItem("module", "NABTS");
    form.addItem("module", "WST");
    window.chooseItem("module", 1);
    // Script clicks go through the widgets, so the form and the notifications update exactly as
    // for a mouse click.
    window.clickControl("check");
    window.clickControl("four");

    EXPECT_EQ(find<QComboBox>(window, "module")->currentIndex(), 1);
    EXPECT_EQ(form.selection("module"), 1);
    EXPECT_TRUE(form.checked("check"));
    EXPECT_TRUE(form.checked("four"));
    // Two SelectionChange notifications for "module" are expected between the typing and the
    // clicks.
    const std::vector<std::pair<std::string, Notification>> expected = {
        {"name", Notification::TextChange},
        {"name", Notification::FocusLoss},
        {"module", Notification::SelectionChange},
        {"module", Notification::SelectionChange},
        {"check", Notification::Click},
        {"four", Notification::Click},
    };
    EXPECT_EQ(dialog.commands, expected);
}

// A real QLineEdit of an ASCII field lets no other character in, whether typed, pasted or
// inserted, nor through a script; the dialog hears of nothing. A free field takes any text.
TEST(DialogWindowCharacters, AnAsciiFieldLetsNoOtherCharacterIn) {
    // "station" is an ASCII field of 8 characters, while "path" is a free field of 8, so the same
    // inputs can be compared on both.
    RecordingDialog dialog{
        ui::DialogTemplate{"characters", "Characters",
                           ui::column({ui::labelledRow("Station ID", {ui::edit("station", "", 8)}),
                                       ui::labelledRow("Path", {ui::freeEdit("path", "", 8)})})}};
    DialogWindow window{dialog, Qt::Dialog};
    ui::Form& form = dialog.form();
    auto* station = find<QLineEdit>(window, "station");
    auto* path = find<QLineEdit>(window, "path");
    ASSERT_NE(station, nullptr);
    ASSERT_NE(path, nullptr);

    typeKeys(station, "caf");
    // Key events with no key code but with non-ASCII text are refused, as is a Tab sent as text.
    press(station, 0, QStringLiteral("\u00E9"));
    press(station, 0, QStringLiteral("\u03A9"));
    press(station, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(station->text(), "caf");
    EXPECT_EQ(form.text("station"), "caf");
    // An insertion with any non-ASCII character is refused whole, including its ASCII characters,
    // so the text stays "caf".
    station->insert(QStringLiteral(" \u00C9t\u00E9"));  // as a paste puts it in
    station->setCursorPosition(1);
    station->insert(QStringLiteral("\u00E9"));
    EXPECT_EQ(station->text(), "caf");
    // The script text is UTF-8 with non-ASCII characters, and it too is refused whole. The form
    // keeps "caf".
    window.typeText("station", "Caf\xC3\xA9 \xCE\xA9");
    EXPECT_EQ(station->text(), "caf");
    EXPECT_EQ(form.text("station"), "caf");
    station->setCursorPosition(3);
    // An all-ASCII insertion at the end is accepted, giving "cafE 7". That is 6 characters, within
    // the limit of 8.
    station->insert(QStringLiteral("E 7"));
    EXPECT_EQ(form.text("station"), "cafE 7");
    std::size_t changes = 0;
    for (const auto& [id, notification] : dialog.commands) {
        EXPECT_EQ(id, "station");
        changes += notification == Notification::TextChange ? 1 : 0;
    }
    // Refused inputs send nothing. Only the three typed letters and the accepted insertion count.
    EXPECT_EQ(changes, 4u);  // "c", "a", "f" and the last insertion

    press(path, 0, QStringLiteral("\u00E9"));
    window.typeText("path", "/dev/\xCE\xA9");
    // The free field takes the non-ASCII text. The widget holds it as a QString, while the form
    // holds the same text as UTF-8 bytes.
    EXPECT_EQ(path->text(), QStringLiteral("/dev/\u03A9"));
    EXPECT_EQ(form.text("path"), "/dev/\xCE\xA9");
}

// Presses the left mouse button on `bar` at `x` (from the left end; negative from the right end)
// and lets it go.
void clickBar(QScrollBar* bar, int x) {
    // A negative x counts from the right end. On a horizontal bar, -3 hits the right arrow and 3
    // hits the left arrow. The vertical middle keeps the press inside the bar.
    const QPointF at(x >= 0 ? x : bar->width() + x, bar->height() / 2.0);
    const QPointF global = bar->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(bar, &up);
}

// The handler moves the bar only on ScrollLineUp, by one place. Every other scroll notification
// leaves the position alone.
TEST_F(DialogWindowTest, ScrollBarsFollowTheFormAndTheirArrowsOnlyTellTheDialog) {
    // The dialog moves the bar one place per arrow, as a dialog decides.
    dialog.handler = [&](std::string_view id, Notification notification) {
        if (id == "interval" && notification == Notification::ScrollLineUp) {
            form.setScrollPosition("interval", form.scrollPosition("interval") + 1);
        }
    };
    window.show();
    QApplication::processEvents();
    auto* bar = find<QScrollBar>(window, "interval");
    // Setting the range and position from the form moves the bar but reports nothing, as the empty
    // list shows.
    form.setScrollRange("interval", 0, 60);
    form.setScrollPosition("interval", 30);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 60);
    EXPECT_EQ(bar->value(), 30);
    EXPECT_TRUE(dialog.commands.empty());

    // The right arrow asks for more, and the bar goes where the dialog puts it; the left arrow
    // and a click on the track beside the thumb leave it where it is, as the dialog does.
    clickBar(bar, -3);
    EXPECT_EQ(bar->value(), 31);
    EXPECT_EQ(bar->sliderPosition(), 31);
    EXPECT_EQ(form.scrollPosition("interval"), 31);
    // The left arrow sends ScrollLineDown, which the handler ignores, so the bar stays at 31
    // instead of moving itself.
    clickBar(bar, 3);
    EXPECT_EQ(bar->value(), 31);
    EXPECT_EQ(bar->sliderPosition(), 31);
    // Page steps are reported as ScrollPageUp and ScrollPageDown but move nothing without the
    // dialog.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // Dragging the thumb and the jumps to either end tell nothing and move nothing.
    bar->setSliderPosition(50);
    // Dragging and jumping to the end are put back to the form's position, 31, and add nothing to
    // the list.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar->value(), 31);
    EXPECT_EQ(bar->sliderPosition(), 31);
    EXPECT_EQ(form.scrollPosition("interval"), 31);
    const std::vector<std::pair<std::string, Notification>> expected = {
        {"interval", Notification::ScrollLineUp},
        {"interval", Notification::ScrollLineDown},
        {"interval", Notification::ScrollPageUp},
        {"interval", Notification::ScrollPageDown},
    };
    EXPECT_EQ(dialog.commands, expected);

    // A script's scroll takes the same path.
    window.scrollControl("interval", ui::ScrollDirection::Up);
    window.scrollControl("interval", ui::ScrollDirection::Down);
    EXPECT_EQ(bar->value(), 32);
    EXPECT_EQ(dialog.commands.back(),
              std::make_pair(std::string("interval"), Notification::ScrollLineDown));

    // A disabled bar takes no clicks.
    form.setEnabled("interval", false);
    EXPECT_FALSE(bar->isEnabled());
    clickBar(bar, -3);
    // Expected length plus the two script scrolls. The click on the disabled bar adds nothing.
    EXPECT_EQ(dialog.commands.size(), expected.size() + 2);
}

// Return goes on with the dialog's default button, Escape goes back with its cancel button or,
// without one, as the close box does.
TEST(DialogWindowKeys, ReturnAndEscapePressTheButtonsUsersExpect) {
    using Commands = std::vector<std::pair<std::string, Notification>>;
    using Buttons = std::vector<std::pair<std::string, std::string>>;  // id, caption
    // Three buttons where "abort" acts as the cancel button and "ok" is the default button, unless
    // a case disables or hides them.
    const Buttons okAbort = {{"setAll", "Set All"}, {"ok", "OK"}, {"abort", "Abort"}};
    const struct {
        const char* what;
        Buttons buttons;  // in template order
        std::vector<std::string> disabled;
        std::vector<std::string> hidden;
        const char* focus;  // the control with the focus
        int key;
        Qt::KeyboardModifiers modifiers;
        Commands commands;
        int closes;
        // Left empty, the window picks the default and cancel buttons itself. An empty string
        // names no button, so the key then does nothing.
        std::optional<std::string> defaultId = std::nullopt;  // what the template names
        std::optional<std::string> cancelId = std::nullopt;
    } cases[] = {
        {"Return presses OK wherever it stands",
         okAbort,
         {},
         {},
         "check",
         Qt::Key_Return,
         Qt::NoModifier,
         {{"ok", Notification::Click}},
         0},
        {"so does Enter on the keypad",
         okAbort,
         {},
         {},
         "check",
         Qt::Key_Enter,
         Qt::KeypadModifier,
         {{"ok", Notification::Click}},
         0},
        {"without OK, the first button",
         {{"apply", "Apply"}, {"cancel", "Cancel"}},
         {},
         {},
         "check",
         Qt::Key_Return,
         Qt::NoModifier,
         {{"apply", Notification::Click}},
         0},
        {"never the cancel button",
         {{"cancel", "Cancel"}, {"apply", "Apply"}},
         {},
         {},
         "check",
         Qt::Key_Return,
         Qt::NoModifier,
         {{"apply", Notification::Click}},
         0},
        {"a hidden OK is not the default",
         okAbort,
         {},
         {"ok"},
         "check",
         Qt::Key_Return,
         Qt::NoModifier,
         {{"setAll", Notification::Click}},
         0},
        {"a disabled default is not pressed",
         okAbort,
         {"ok"},
         {},
         "check",
         Qt::Key_Return,
         Qt::NoModifier,
         {},
         0},
        {"Return in a field ends the entry, then goes on",
         okAbort,
         {},
         {},
         "name",
         Qt::Key_Return,
         Qt::NoModifier,
         {{"name", Notification::FocusLoss}, {"ok", Notification::Click}},
         0},
        {"Return in a list box stays the list's",
         okAbort,
         {},
         {},
         "list",
         Qt::Key_Return,
         Qt::NoModifier,
         {},
         0},
        {"Return on a focused button presses it",
         okAbort,
         {},
         {},
         "abort",
         Qt::Key_Return,
         Qt::NoModifier,
         {{"abort", Notification::Click}},
         0},
        {"Return with Control is no Return",
         okAbort,
         {},
         {},
         "check",
         Qt::Key_Return,
         Qt::ControlModifier,
         {},
         0},
        {"Escape presses Cancel",
         {{"apply", "Apply"}, {"cancel", "Cancel"}},
         {},
         {},
         "name",
         Qt::Key_Escape,
         Qt::NoModifier,
         {{"cancel", Notification::Click}},
         0},
        {"Escape presses Abort, blank and all",
         {{"ok", "OK"}, {"abort", "Abort "}},
         {},
         {},
         "check",
         Qt::Key_Escape,
         Qt::NoModifier,
         {{"abort", Notification::Click}},
         0},
        {"a disabled cancel button is not pressed",
         okAbort,
         {"abort"},
         {},
         "check",
         Qt::Key_Escape,
         Qt::NoModifier,
         {},
         0},
        {"without a cancel button Escape is the close box",
         {{"go", "Go"}},
         {},
         {},
         "name",
         Qt::Key_Escape,
         Qt::NoModifier,
         {},
         1},
        {"a hidden cancel button is none",
         okAbort,
         {},
         {"abort"},
         "check",
         Qt::Key_Escape,
         Qt::NoModifier,
         {},
         1},
        {"the template names the default button",
         {{"setAll", "Set All"}, {"apply", "Apply"}, {"clearAll", "Clear All"}},
         {},
         {},
         "check",
         Qt::Key_Return,
         Qt::NoModifier,
         {{"apply", Notification::Click}},
         0,
         "apply",
         "clearAll"},
        {"and the cancel button",
         {{"setAll", "Set All"}, {"apply", "Apply"}, {"clearAll", "Clear All"}},
         {},
         {},
         "check",
         Qt::Key_Escape,
         Qt::NoModifier,
         {{"clearAll", Notification::Click}},
         0,
         "apply",
         "clearAll"},
        {"a template without a default button: Return does nothing",
         okAbort,
         {},
         {},
         "check",
         Qt::Key_Return,
         Qt::NoModifier,
         {},
         0,
         "",
         ""},
        {"nor does Escape without a cancel button",
         okAbort,
         {},
         {},
         "check",
         Qt::Key_Escape,
         Qt::NoModifier,
         {},
         0,
         "",
         ""},
    };
    // Each case builds a fresh dialog and window, so no state carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ui::Node> buttons;
        for (const auto& [id, caption] : c.buttons) {
            buttons.push_back(ui::button(id, caption));
        }
        // The template gets a field, a check box, a one-item list and the case's buttons, in that
        // order, plus the optional default and cancel ids.
        RecordingDialog dialog(ui::DialogTemplate{
            "keys", "Keys",
            ui::column({ui::labelledRow("Name", {ui::edit("name", "")}),
                        ui::checkBox("check", "Check"), ui::listBox("list", "List"),
                        ui::row(std::move(buttons))}),
            c.defaultId, c.cancelId});
        // Buttons are disabled or hidden on the form before the window exists, so the window must
        // respect form state it finds when it is built.
        for (const std::string& id : c.disabled) {
            dialog.form().setEnabled(id, false);
        }
        for (const std::string& id : c.hidden) {
            dialog.form().setVisible(id, false);
        }
        dialog.form().addItem("list", "Logged into Encoder");
        DialogWindow window(dialog, Qt::Dialog);
        window.show();
        // The window is activated and events processed so that setFocus on the chosen control
        // actually takes.
        window.activateWindow();
        QApplication::processEvents();
        QWidget* focus = find<QWidget>(window, c.focus);
        ASSERT_NE(focus, nullptr);
        focus->setFocus();
        ASSERT_TRUE(focus->hasFocus());
        // Moving the focus can report a FocusLoss for the field that had it. Clearing the list
        // leaves only the key's own effects.
        dialog.commands.clear();  // the field that had the focus first was left

        // The key carries no text, so only its code and modifiers decide what happens.
        press(focus, c.key, QString(), c.modifiers);
        EXPECT_EQ(dialog.commands, c.commands);
        EXPECT_EQ(dialog.closes, c.closes);
    }
}

TEST(DialogWindowLayout, EveryTemplateIsDrawnTidily) {
    // The test template and the main window and connection templates are each drawn once and
    // checked by expectTidy.
    for (const ui::DialogTemplate& dialogTemplate :
         {testTemplate(), resources::mainWindowTemplate(), resources::connectionTemplate(),
          resources::lanAddressTemplate(), resources::modemConnectionTemplate(),
          resources::serialConnectionTemplate()}) {
        SCOPED_TRACE(dialogTemplate.id);
        RecordingDialog dialog(dialogTemplate);
        DialogWindow window(dialog, Qt::Dialog);
        expectTidy(window);
    }
}

// The main window as an encoder fills it: with the shortest texts or with the longest ones.
void fillMainWindow(ui::Form& form, bool longest) {
    // The short and long variants fill the same controls, so the later geometry comparison covers
    // every field.
    form.setText("encoderType", longest ? "KVX5 Multi-Stream VBI Data Encoder" : "KVX3");
    form.setText("serialNumber", longest ? "Not Set" : "1");
    form.setText("firmwareNumber", longest ? "47-319-01234" : "47-319-9");
    form.setText("rev", longest ? "M" : "");
    form.setText("lineMode", longest ? "525 Line" : "625 Line");
    form.setText("insertBlock", longest ? "301-318 & 614-631" : "10-25");
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        const std::string module = resources::streamControlId(row, "Module");
        // Items are cleared first, so each fill starts from an empty drop-down whatever was there
        // before.
        form.clearItems(module);
        if (longest) {
            for (const ModuleKindInfo& info : moduleKinds) {
                form.addItem(module, info.mainWindowName);
            }
        }
        form.addItem(module, "none");
        if (longest) {
            form.addItem(module, kCaptionXdsMainWindowName);
        }
        // With the long texts each row selects a different entry. If a drop-down has N items, row
        // 1 selects index N-1, row 2 selects N-2, and so on.
        form.setSelection(module, longest ? static_cast<int>(form.items(module).size()) - row : 0);
        form.setText(resources::streamControlId(row, "Source"),
                     longest ? (row % 2 == 0 ? "Btest Data" : "4294967295") : "");
    }
    for (int part = 1; part <= 4; ++part) {
        form.setText("ipAddress" + std::to_string(part), longest ? "255" : "0");
        // The last netmask part gets four digits, one more than the others' "255", to test the
        // widest text.
        form.setText("netmask" + std::to_string(part),
                     longest ? (part == 4 ? "1001" : "255") : "0");
    }
    form.setText("dhcp", longest ? "----" : "ON");
}

// Whatever the encoder reports, every field of the main window stays where it is, and the stream
// rows' drop-downs show the longest entry of the module catalogue in full.
TEST(DialogWindowLayout, TheMainWindowKeepsItsFieldsInPlaceWhateverTheyShow) {
    RecordingDialog dialog(resources::mainWindowTemplate());
    // Shown as a top-level window, not a dialog, since the main window template is drawn that way.
    DialogWindow window(dialog, Qt::Window);
    ui::Form& form = dialog.form();
    // Records each control's rectangle in window coordinates, plus the window's own rectangle
    // under "(window)". A size change of the whole window is caught as well.
    const auto geometry = [&] {
        std::map<std::string, QRect> places;
        for (const ui::ControlState& control : form.controls()) {
            const QWidget* widget = window.control(control.definition.id);
            places[control.definition.id] =
                QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        }
        places["(window)"] = window.rect();
        return places;
    };

    fillMainWindow(form, false);
    expectTidy(window);
    const std::map<std::string, QRect> shortTexts = geometry();
    fillMainWindow(form, true);
    expectTidy(window);
    const std::map<std::string, QRect> longTexts = geometry();
    // Every control, and the window itself, must keep the exact rectangle it had with the short
    // texts.
    for (const auto& [id, place] : shortTexts) {
        EXPECT_EQ(longTexts.at(id), place) << id << " moved";
    }

    // The search starts from the caption XDS entry and takes a catalogue name only if it is
    // strictly longer, so on a tie the earlier entry is kept.
    std::size_t longest = kCaptionXdsMainWindowName.size();
    QString longestEntry = toQString(kCaptionXdsMainWindowName);
    for (const ModuleKindInfo& info : moduleKinds) {
        if (info.mainWindowName.size() > longest) {
            longest = info.mainWindowName.size();
            longestEntry = toQString(info.mainWindowName);
        }
    }
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        const auto* module =
            find<QComboBox>(window, resources::streamControlId(row, "Module").c_str());
        // The drop-down's text room must be at least the width of the longest entry in the current
        // font, so the entry is shown uncut.
        EXPECT_GE(textRoom(*module), module->fontMetrics().horizontalAdvance(longestEntry))
            << "row " << row;
    }
}

}  // namespace
}  // namespace kvx::gui
