#pragma once

#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/form.h"
#include "ui/script.h"

class QButtonGroup;
class QCloseEvent;
class QEvent;
class QKeyEvent;
class QPushButton;
class QScrollArea;
class QTimer;

namespace kvx::gui {

// The window of one dialog: its template drawn with Qt layouts and native widgets, kept in step
// with the dialog's Form both ways.
//
// Form -> widgets: every Form change is copied to its widget with the widget's signals blocked,
// so programmatic changes never reach the dialog. Widgets -> Form: what the operator does is
// written to the Form first and then told to the dialog (push buttons, check boxes and radio
// buttons: Click; edits: TextChange for each edit, FocusLoss when the focus leaves or Return is
// pressed; drop-down lists and list boxes: SelectionChange). A scroll bar is the exception: it
// never moves by itself. Its arrows (or arrow keys) become ScrollLineUp (the right arrow) and
// ScrollLineDown, a click on its track ScrollPageUp or ScrollPageDown, and the bar stays where
// the Form has it until its dialog sets another position; dragging the thumb, the wheel and the
// jumps to either end are not passed on and leave the bar where it was.
//
// Keys: Return (or Enter) presses the dialog's default button: the one its template names, else
// the first push button captioned "OK", else the first push button in template order that is not
// the cancel button. Escape presses the cancel button: the one the template names, else the first
// push button captioned "Cancel" or "Abort", and without one does what the close box does. A
// template that names no button ("") leaves the key without effect. Only visible buttons count, and
// a disabled one is not pressed (the key then does nothing). Return in a list box stays the list's
// own; Return on a focused push button presses that button.
//
// Characters: a field that takes ASCII only (ui::Characters) never lets in a character it cannot
// take, typed or pasted; the edit undoes the change and a message box names the field.
//
// Widths: a field or a drop-down list whose template gives a width in characters is drawn wide
// enough for that many characters, and every field keeps its width whatever it shows, so that no
// text moves the controls around it.
//
// The close box calls the dialog's onClose; the window itself never closes: its host hides it
// when the dialog has ended.
//
// Place (on a real screen; drawn offscreen, a window is left where Qt puts it): the window opens
// with its whole frame, title bar included, on the available area of its screen (less the
// panels): centred on the window it is kept above (its transient parent) when that is shown,
// else on the screen, or beside a neighbour it is given. A window manager tells the size of its
// frame only once the window is shown; until then the frame of another window shown already
// serves, and the window is placed again when its own frame is known. A window that is taller or
// wider than the available area shows its contents in a scroll area, with its closing row of
// buttons below it, always in view.
class DialogWindow final : public QDialog {
  public:
    // Draws `dialog`'s template and mirrors its Form from now on. Each widget's objectName is its
    // control's id.
    DialogWindow(ui::Dialog& dialog, Qt::WindowFlags flags);
    ~DialogWindow() override;
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // The dialog shown, null once detached.
    ui::Dialog* dialog() const { return dialog_; }
    // Stops mirroring the Form and telling the dialog anything; for a dialog about to go.
    void detach();

    // Detaches the window and takes it off the screen; it deletes itself as soon as none of its
    // handlers is running any more.
    void retire();

    // The widget of a control; null when the template has no such id.
    QWidget* control(std::string_view id) const;

    // The operator's actions, done through the widgets so that the same path runs as for a
    // real click, edit or choice.
    void clickControl(std::string_view id);
    void typeText(std::string_view id, std::string_view text);
    void chooseItem(std::string_view id, int index);
    void scrollControl(std::string_view id, ui::ScrollDirection direction);

    // Escape: the cancel button, else the close box.
    void reject() override;

    // Opens the window beside `neighbour` (the main window, for a window of its own that goes
    // with it) rather than centred; null for none.
    void openBeside(QWidget* neighbour);

    // Showing the window the first time on a real screen places it.
    void setVisible(bool visible) override;

    // Fits the window into a client area of `room`: contents that need more are shown in a
    // scroll area, which stays once there.
    void fitInto(const QSize& room);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Builder;
    class Busy;
    class CharacterGuard;
    class Syncing;

    struct Control {
        ui::ControlKind kind = ui::ControlKind::Label;
        QWidget* widget = nullptr;
        std::size_t radioGroup = 0;
    };

    void addControl(const ui::ControlState& state, QWidget* widget);
    void syncAll();
    void syncControl(std::string_view id);
    void syncWidget(const ui::ControlState& state, const Control& control);
    void syncRadioGroup(std::size_t radioGroup);

    // The button Return presses and the one Escape presses; null when there is none.
    QPushButton* defaultButton() const;
    QPushButton* cancelButton() const;
    // The shown push button whose control id is `id`; null for none or an empty id.
    QPushButton* namedButton(const std::string& id) const;
    void closeBox();

    // Places the window for a frame of `margins` around it; the frame it is placed for.
    void place(const QMargins& margins);
    // The frame of this window on the screen, or the best guess of it while it is unknown.
    QMargins expectedFrame() const;
    // The window is on the screen: places it again once its frame is known.
    void settle();

    void notify(const std::string& id, ui::Notification notification);
    void onButtonClicked(const std::string& id);
    void onTextEdited(const std::string& id, const QString& text);
    void onFocusLost(const std::string& id);
    // Whether the operator's change may put `text` into edit `id` (ui::Form::takesTyped); a
    // refusal shows its message box once the change has been undone.
    bool takesTyped(const std::string& id, const QString& text);
    void refuseCharacters(const std::string& id);
    void onSelected(const std::string& id, int index);
    void onScrolled(const std::string& id, int action);
    void select(const std::string& id, int index);

    ui::Dialog* dialog_;
    int busy_ = 0;  // handlers of this window running now (nested loops may run inside them)
    bool retired_ = false;
    bool syncing_ = false;
    bool refusalPending_ = false;  // a refused character's message box is on its way
    std::map<std::string, Control, std::less<>> controls_;
    std::map<std::size_t, QButtonGroup*> radioGroups_;
    std::vector<QPushButton*> pushButtons_;  // in template order

    QWidget* body_ = nullptr;    // the contents, in `scroll_` when they need to scroll
    QWidget* footer_ = nullptr;  // the closing row of buttons; null for none
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> neighbour_;
    bool placed_ = false;
    QMargins placedFor_;  // the frame the window was placed for
    QTimer* settling_ = nullptr;
    int settleTicks_ = 0;
};

}  // namespace kvx::gui
