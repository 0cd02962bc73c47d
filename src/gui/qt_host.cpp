#include "gui/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>

#include "gui/busy_window.h"
#include "gui/dialog_window.h"
#include "gui/window_placement.h"
#include "ui/headless_host.h"

namespace kvx::gui {

using ui::Dialog;
using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;

namespace {

// How often a script is looked at, in real milliseconds: its waits are on the program's clock,
// which may run faster than real time.
constexpr int kScriptPollMs = 1;

// How often the progress window of a job is brought up to date, in real milliseconds.
constexpr int kBusyRefreshMs = 50;

QString toQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A period on `clock` as a QTimer interval: real milliseconds, rounded up, at least one.
int intervalFor(const Clock& clock, std::uint32_t periodMs) {
    const auto real = std::chrono::ceil<std::chrono::milliseconds>(clock.realDuration(periodMs));
    return static_cast<int>(
        std::clamp<long long>(real.count(), 1, std::numeric_limits<int>::max()));
}

QMessageBox::StandardButtons standardButtons(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return QMessageBox::Ok;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton standardButton(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Ok:
            return QMessageBox::Ok;
        case MessageAnswer::Cancel:
            return QMessageBox::Cancel;
        case MessageAnswer::Yes:
            return QMessageBox::Yes;
        case MessageAnswer::No:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None:
            return QMessageBox::NoIcon;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The operator's answer; a box closed without a button gets the answer of a dismissed box.
MessageAnswer answerOf(QMessageBox::StandardButton button, MessageButtons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            return ui::fallbackAnswer(buttons);
    }
}

// The operator's own input: what a busy job drops. Repaints, moves, resizes and activation pass,
// so the windows stay drawn and can be moved by their title bars.
bool isOperatorInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Gesture:
        case QEvent::NativeGesture:
        // A window's close box and Alt+F4.
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

// While it lives, the operator's input to every window of the program is dropped as it arrives.
class InputGuard final : public QObject {
  public:
    InputGuard() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputGuard() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

  protected:
    bool eventFilter(QObject*, QEvent* event) override { return isOperatorInput(event->type()); }
};

// The window that is to have the keyboard once a window shown over it has gone, and the control
// in it that had the focus. Window managers do not reliably hand the keyboard back to a dialog
// whose nested dialog closed: without this the operator's Escape and Tab went nowhere.
class FocusReturn {
  public:
    // `window` null: the window active now.
    explicit FocusReturn(QWidget* window)
        : window_(window != nullptr ? window : QApplication::activeWindow()) {
        if (window_ == nullptr) {
            return;
        }
        QWidget* focus = QApplication::focusWidget();
        focus_ = focus != nullptr && focus->window() == window_ ? focus : window_->focusWidget();
    }

    // Unless the window has gone, or another modal window now stands above it.
    void restore() const {
        if (window_ == nullptr || !window_->isVisible()) {
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != window_) {
            return;
        }
        if (focus_ != nullptr && focus_->window() == window_ && focus_->isVisible() &&
            focus_->isEnabled()) {
            focus_->setFocus(Qt::ActiveWindowFocusReason);
        }
        window_->activateWindow();
    }

  private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

// Lets the window manager keep `window` above `owner` without making it a Qt child of the owner,
// whose window may go while `window` is still open.
void stackAbove(QWidget& window, QWidget* owner) {
    if (owner == nullptr) {
        return;
    }
    window.winId();
    owner->winId();
    if (window.windowHandle() != nullptr) {
        window.windowHandle()->setTransientParent(owner->windowHandle());
    }
}

}  // namespace

QtHost::QtHost(Clock& clock) : clock_(clock) {
    // The program ends by quit() alone, never because its last window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

QtHost::~QtHost() {
    setWaitCursor(false);
    scriptTimer_.reset();
    timers_.clear();
    watches_.clear();
    posted_.clear();
    for (const auto& [dialog, window] : windows_) {
        window->detach();
        delete window;
    }
    windows_.clear();
    for (const QPointer<DialogWindow>& window : retired_) {
        delete window.data();
    }
}

void QtHost::setScript(ui::ScriptRunner* script) {
    script_ = script;
    scriptTimer_.reset();
    if (script_ == nullptr) {
        return;
    }
    scriptTimer_ = std::make_unique<QTimer>();
    scriptTimer_->setTimerType(Qt::PreciseTimer);
    scriptTimer_->setInterval(kScriptPollMs);
    QObject::connect(scriptTimer_.get(), &QTimer::timeout, &context_, [this] {
        if (scriptPending_ || quitting_) {
            return;
        }
        scriptPending_ = true;
        later([this] { pollScript(); });
    });
    scriptTimer_->start();
}

QWidget* QtHost::window(const Dialog& dialog) const {
    return windowOf(dialog);
}

MessageAnswer QtHost::messageBox(Dialog* owner, std::string_view text, std::string_view caption,
                                 MessageButtons buttons, MessageIcon icon,
                                 ui::MessageDefault defaultButton) {
    if (quitting_) {
        return ui::fallbackAnswer(buttons);
    }
    QMessageBox box;
    box.setWindowTitle(toQt(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(toQt(text));
    box.setIcon(qtIcon(icon));
    box.setStandardButtons(standardButtons(buttons));
    if (defaultButton == ui::MessageDefault::No && ui::offers(buttons, MessageAnswer::No)) {
        box.setDefaultButton(QMessageBox::No);
    }
    Dialog* above = owner != nullptr ? owner : topDialog();
    stackAbove(box, above != nullptr ? windowOf(*above) : nullptr);
    if (above != nullptr && windowOf(*above) != nullptr) {
        centreOver(box, *windowOf(*above));
    }
    const FocusReturn focusReturn(above != nullptr ? windowOf(*above) : nullptr);

    if (script_ != nullptr) {
        // The box is on the screen while the script answers it, as the operator would see it.
        box.setWindowModality(Qt::NonModal);
        box.show();
        const MessageAnswer answer = script_->answerMessage(text, caption, buttons);
        if (QAbstractButton* button = box.button(standardButton(answer))) {
            button->click();
        }
        box.hide();
        focusReturn.restore();
        return answer;
    }

    openBoxes_.emplace_back(&box);
    box.exec();
    openBoxes_.erase(std::remove(openBoxes_.begin(), openBoxes_.end(), QPointer<QMessageBox>(&box)),
                     openBoxes_.end());
    box.hide();
    if (!quitting_) {
        focusReturn.restore();
    }
    if (quitting_ || box.clickedButton() == nullptr) {
        return ui::fallbackAnswer(buttons);
    }
    return answerOf(box.standardButton(box.clickedButton()), buttons);
}

std::optional<std::string> QtHost::chooseFile(Dialog* owner, const ui::FileChoice& choice) {
    if (quitting_) {
        return std::nullopt;
    }
    if (script_ != nullptr) {
        return script_->answerFile(choice);
    }
    Dialog* above = owner != nullptr ? owner : topDialog();
    QWidget* parent = above != nullptr ? windowOf(*above) : nullptr;
    const FocusReturn focusReturn(parent);
    const QString chosen =
        choice.mode == ui::FileChoice::Mode::Save
            ? QFileDialog::getSaveFileName(parent, toQt(choice.caption), toQt(choice.suggestedName),
                                           toQt(choice.filter))
            : QFileDialog::getOpenFileName(parent, toQt(choice.caption), QString(),
                                           toQt(choice.filter));
    if (quitting_) {
        return std::nullopt;
    }
    focusReturn.restore();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.toStdString();
}

int QtHost::runModal(Dialog& dialog, Dialog* owner) {
    if (quitting_) {
        return -1;
    }
    attach(dialog);
    const FocusReturn focusReturn(owner != nullptr ? windowOf(*owner) : nullptr);
    DialogWindow* window = createWindow(dialog, owner, true);
    ModalFrame frame{&dialog};
    modal_.push_back(&frame);
    dialog.onInit();
    if (frame.dialog != nullptr && !dialog.ended() && !quitting_) {
        window->show();
        window->activateWindow();
        QEventLoop loop;
        frame.loop = &loop;
        while (frame.dialog != nullptr && !frame.dialog->ended() && !quitting_) {
            const int code = loop.exec(QEventLoop::DialogExec);
            // Only the application being told to exit ends a loop early: the program quits.
            if (frame.dialog != nullptr && !frame.dialog->ended() && !quitting_) {
                quit(code);
            }
        }
        frame.loop = nullptr;
    }
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &frame), modal_.end());
    if (frame.dialog != nullptr) {
        retireWindow(dialog);
    }
    if (!quitting_) {
        focusReturn.restore();
    }
    if (frame.dialog == nullptr) {
        return -1;
    }
    return dialog.ended() ? dialog.result() : -1;
}

void QtHost::showModeless(Dialog& dialog) {
    attach(dialog);
    DialogWindow* window = createWindow(dialog, nullptr, false);
    modeless_.erase(std::remove(modeless_.begin(), modeless_.end(), &dialog), modeless_.end());
    modeless_.push_back(&dialog);
    dialog.onInit();
    if (!dialog.ended() && windowOf(dialog) == window) {
        // A window of its own opened from the main window goes beside it.
        window->openBeside(modeless_.front() != &dialog ? windowOf(*modeless_.front()) : nullptr);
        window->show();
    }
}

void QtHost::setTimer(Dialog& dialog, int timerId, std::uint32_t periodMs) {
    const Key key{&dialog, timerId};
    Timer& entry = timers_[key];
    entry.timer = std::make_unique<QTimer>();
    entry.serial = nextSerial_++;
    entry.pending = false;
    entry.timer->setTimerType(Qt::PreciseTimer);
    entry.timer->setInterval(intervalFor(clock_, periodMs));
    const std::uint64_t serial = entry.serial;
    QObject::connect(entry.timer.get(), &QTimer::timeout, &context_,
                     [this, key, serial] { timerFired(key, serial); });
    entry.timer->start();
}

void QtHost::killTimer(Dialog& dialog, int timerId) {
    timers_.erase(Key{&dialog, timerId});
}

void QtHost::watchSocket(Dialog& dialog, int fd, unsigned events) {
    const Key key{&dialog, fd};
    Watch& watch = watches_[key];
    watch.read.reset();
    watch.write.reset();
    watch.events = events & (ui::kSocketReadable | ui::kSocketWritable);
    watch.serial = nextSerial_++;
    const std::uint64_t serial = watch.serial;
    const auto notifier = [&](QSocketNotifier::Type type, unsigned event) {
        auto created = std::make_unique<QSocketNotifier>(fd, type);
        QObject::connect(created.get(), &QSocketNotifier::activated, &context_,
                         [this, key, serial, event] { socketReady(key, serial, event); });
        return created;
    };
    if (watch.events & ui::kSocketReadable) {
        watch.read = notifier(QSocketNotifier::Read, ui::kSocketReadable);
    }
    if (watch.events & ui::kSocketWritable) {
        watch.write = notifier(QSocketNotifier::Write, ui::kSocketWritable);
    }
}

void QtHost::unwatchSocket(Dialog& dialog, int fd) {
    watches_.erase(Key{&dialog, fd});
}

void QtHost::postMessage(Dialog& dialog, int message, std::intptr_t param) {
    const std::uint64_t serial = nextSerial_++;
    posted_.emplace(serial, Posted{&dialog, message, param});
    later([this] { deliverMessage(false); });
}

void QtHost::quit(int exitCode) {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    exitCode_ = exitCode;
    for (ModalFrame* frame : modal_) {
        if (frame->loop != nullptr) {
            frame->loop->exit(0);
        }
    }
    for (const QPointer<QMessageBox>& box : openBoxes_) {
        if (box) {
            box->done(QMessageBox::Cancel);
        }
    }
    if (runLoop_ != nullptr) {
        runLoop_->exit(0);
    }
    if (scriptTimer_) {
        scriptTimer_->stop();
    }
}

void QtHost::setWaitCursor(bool on) {
    if (on == waitCursor_) {
        return;
    }
    waitCursor_ = on;
    if (on) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void QtHost::runBusy(Dialog* owner, std::string_view title, std::string_view note,
                     const ui::BusyJob& job) {
    if (quitting_) {
        return;
    }
    ui::BusyStatus status{std::string(title)};
    BusyWindow window(status.snapshot(), note);
    window.setWindowModality(Qt::ApplicationModal);
    Dialog* above = owner != nullptr ? owner : topDialog();
    QWidget* aboveWindow = above != nullptr ? windowOf(*above) : nullptr;
    stackAbove(window, aboveWindow);
    if (aboveWindow != nullptr) {
        centreOver(window, *aboveWindow);
    }
    const FocusReturn focusReturn(aboveWindow);
    busy_ = &status;
    busyWindow_ = &window;
    const bool cursor = waitCursor_;
    setWaitCursor(true);
    // From here on the operator's clicks, keys and close requests are dropped as they come, not
    // kept for after the job: nothing done while the encoder is written runs later.
    std::optional<InputGuard> guard(std::in_place);
    window.show();
    window.raise();
    window.activateWindow();

    QEventLoop loop;
    std::atomic<bool> done{false};
    // The job's end wakes the loop at once; the call finds the loop gone if it ended otherwise.
    const QPointer<QEventLoop> wake(&loop);
    std::thread worker([&, wake] {
        job(status);
        done.store(true);
        QMetaObject::invokeMethod(
            &context_,
            [wake] {
                if (wake) {
                    wake->exit(0);
                }
            },
            Qt::QueuedConnection);
    });
    QTimer refresh;
    refresh.setInterval(kBusyRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, &context_, [&] {
        if (quitting_) {
            status.requestStop();
        }
        window.display(status.snapshot());
    });
    refresh.start();
    // Only the end of the job ends this loop.
    while (!done.load()) {
        loop.exec();
    }
    refresh.stop();
    worker.join();
    // Input that reached the program while the job ended is still dropped.
    QCoreApplication::processEvents();
    guard.reset();

    const std::vector<std::string> shown = status.texts();
    busyDone_.insert(busyDone_.end(), shown.begin(), shown.end());
    busy_ = nullptr;
    busyWindow_ = nullptr;
    window.hide();
    setWaitCursor(cursor);
    if (!quitting_) {
        focusReturn.restore();
    }
    releaseMessages();
}

std::vector<std::string> QtHost::busyTexts() const {
    std::vector<std::string> shown = busyDone_;
    if (busy_ != nullptr) {
        const std::vector<std::string> current = busy_->texts();
        shown.insert(shown.end(), current.begin(), current.end());
    }
    return shown;
}

QWidget* QtHost::busyWindow() const {
    return busyWindow_;
}

// Each delivery a job held back is queued again. Ticks and socket reports wait for them, so that
// the messages posted before the end of the job come first, as the loop of a window thread
// would have them; deliveries that were still queued when the job ended count among them, as
// every delivery hands on the oldest message.
void QtHost::releaseMessages() {
    const std::size_t held = std::exchange(heldMessages_, 0);
    madeUpMessages_ += held;
    for (std::size_t i = 0; i < held; ++i) {
        later([this] { deliverMessage(true); });
    }
    if (!holdingBack()) {
        releaseTicksAndSockets();
    }
}

void QtHost::releaseTicksAndSockets() {
    for (const auto& [key, serial] : std::exchange(heldTicks_, {})) {
        const auto it = timers_.find(key);
        if (it != timers_.end() && it->second.serial == serial && !it->second.pending) {
            it->second.pending = true;
            later([this, key = key, serial = serial] { deliverTimer(key, serial); });
        }
    }
    for (const Key& key : std::exchange(heldSockets_, {})) {
        const auto it = watches_.find(key);
        if (it == watches_.end()) {
            continue;
        }
        for (auto* notifier : {it->second.read.get(), it->second.write.get()}) {
            if (notifier != nullptr) {
                notifier->setEnabled(true);
            }
        }
    }
}

int QtHost::run() {
    if (!quitting_) {
        QEventLoop loop;
        runLoop_ = &loop;
        while (!quitting_) {
            const int code = loop.exec();
            if (!quitting_) {
                quit(code);
            }
        }
        runLoop_ = nullptr;
    }
    if (script_ != nullptr && !script_->finished()) {
        script_->poll();
        if (script_->finished() && script_->exitCode() != 0) {
            return script_->exitCode();
        }
    }
    return exitCode_;
}

void QtHost::dialogEnded(Dialog& dialog) {
    dropEvents(dialog);
    for (ModalFrame* frame : modal_) {
        if (frame->dialog == &dialog && frame->loop != nullptr) {
            frame->loop->exit(0);
        }
    }
    modeless_.erase(std::remove(modeless_.begin(), modeless_.end(), &dialog), modeless_.end());
    retireWindow(dialog);
}

void QtHost::forget(Dialog& dialog) {
    dropEvents(dialog);
    for (ModalFrame* frame : modal_) {
        if (frame->dialog == &dialog) {
            frame->dialog = nullptr;
            if (frame->loop != nullptr) {
                frame->loop->exit(0);
            }
        }
    }
    modeless_.erase(std::remove(modeless_.begin(), modeless_.end(), &dialog), modeless_.end());
    retireWindow(dialog);
}

Dialog* QtHost::topDialog() {
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it) {
        if ((*it)->dialog != nullptr && !(*it)->dialog->ended()) {
            return (*it)->dialog;
        }
    }
    for (auto it = modeless_.rbegin(); it != modeless_.rend(); ++it) {
        if (!(*it)->ended()) {
            return *it;
        }
    }
    return nullptr;
}

bool QtHost::showing(const Dialog& dialog) {
    const bool modal = std::any_of(modal_.begin(), modal_.end(), [&](const ModalFrame* frame) {
        return frame->dialog == &dialog;
    });
    const bool modeless = std::find(modeless_.begin(), modeless_.end(), &dialog) != modeless_.end();
    // Only now is it known to be alive.
    return (modal || modeless) && !dialog.ended();
}

void QtHost::click(Dialog& dialog, std::string_view id) {
    if (DialogWindow* window = windowOf(dialog); window != nullptr && canOperate(dialog, id)) {
        window->clickControl(id);
    }
}

void QtHost::type(Dialog& dialog, std::string_view id, std::string_view text) {
    if (DialogWindow* window = windowOf(dialog); window != nullptr && canOperate(dialog, id)) {
        window->typeText(id, text);
    }
}

void QtHost::choose(Dialog& dialog, std::string_view id, int index) {
    if (DialogWindow* window = windowOf(dialog); window != nullptr && canOperate(dialog, id)) {
        window->chooseItem(id, index);
    }
}

void QtHost::scroll(Dialog& dialog, std::string_view id, ui::ScrollDirection direction) {
    if (DialogWindow* window = windowOf(dialog); window != nullptr && canOperate(dialog, id)) {
        window->scrollControl(id, direction);
    }
}

void QtHost::close(Dialog& dialog) {
    if (busy_ != nullptr || dialog.ended()) {
        return;
    }
    if (DialogWindow* window = windowOf(dialog)) {
        window->close();
    } else {
        dialog.onClose();
    }
}

bool QtHost::screenshot(Dialog& dialog, const std::string& file, std::string& note) {
    QWidget* window = windowOf(dialog);
    if (busyWindow_ != nullptr) {
        // While a job runs its progress window is on top; show it as it stands now.
        busyWindow_->display(busy_->snapshot());
        window = busyWindow_;
    }
    if (window == nullptr) {
        note = "the dialog has no window";
        return false;
    }
    if (window->layout() != nullptr) {
        window->layout()->activate();
    }
    const QPixmap picture = window->grab();
    if (picture.isNull()) {
        note = "the window could not be drawn";
        return false;
    }
    if (!picture.save(toQt(file), "PNG")) {
        note = "cannot write " + file;
        return false;
    }
    return true;
}

DialogWindow* QtHost::createWindow(Dialog& dialog, Dialog* owner, bool modal) {
    retireWindow(dialog);
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (modal) {
        flags |= Qt::Dialog;
    } else {
        flags |= Qt::Window | Qt::WindowMinimizeButtonHint;
    }
    auto* window = new DialogWindow(dialog, flags);
    windows_[&dialog] = window;
    if (modal) {
        window->setWindowModality(Qt::ApplicationModal);
    }
    stackAbove(*window, owner != nullptr ? windowOf(*owner) : nullptr);
    return window;
}

DialogWindow* QtHost::windowOf(const Dialog& dialog) const {
    const auto it = windows_.find(&dialog);
    return it == windows_.end() ? nullptr : it->second;
}

void QtHost::retireWindow(const Dialog& dialog) {
    const auto it = windows_.find(&dialog);
    if (it == windows_.end()) {
        return;
    }
    DialogWindow* window = it->second;
    windows_.erase(it);
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [](const QPointer<DialogWindow>& w) { return w.isNull(); }),
                   retired_.end());
    retired_.emplace_back(window);
    window->retire();
}

void QtHost::dropEvents(const Dialog& dialog) {
    const auto mine = [&](const auto& entry) { return entry.first.first == &dialog; };
    std::erase_if(timers_, mine);
    std::erase_if(watches_, mine);
    std::erase_if(posted_, [&](const auto& entry) { return entry.second.dialog == &dialog; });
}

bool QtHost::canOperate(const Dialog& dialog, std::string_view id) const {
    if (busy_ != nullptr || dialog.ended() || !dialog.form().has(id)) {
        return false;
    }
    const ui::ControlState& control = dialog.form().control(id);
    return control.enabled && control.visible;
}

void QtHost::later(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

// A tick is handed on through the event queue rather than handled in the QTimer's own signal:
// Qt does not fire a timer again while its handler runs, and a dialog's handler may wait in a
// nested modal dialog during which its timers must keep ticking. Ticks do not pile up: one is
// queued at a time.
void QtHost::timerFired(const Key& key, std::uint64_t serial) {
    const auto it = timers_.find(key);
    if (it == timers_.end() || it->second.serial != serial || it->second.pending) {
        return;
    }
    it->second.pending = true;
    later([this, key, serial] { deliverTimer(key, serial); });
}

void QtHost::deliverTimer(const Key& key, std::uint64_t serial) {
    const auto it = timers_.find(key);
    if (it == timers_.end() || it->second.serial != serial) {
        return;
    }
    it->second.pending = false;
    if (holdingBack()) {
        // A tick that falls due while a job runs is delivered once afterwards.
        if (std::find(heldTicks_.begin(), heldTicks_.end(), std::pair{key, serial}) ==
            heldTicks_.end()) {
            heldTicks_.emplace_back(key, serial);
        }
        return;
    }
    if (!quitting_) {
        key.first->onTimer(key.second);
    }
}

// The notifier is off while its report waits and while the dialog handles it; it is switched on
// again afterwards, so a socket that is still readable is reported again.
void QtHost::socketReady(const Key& key, std::uint64_t serial, unsigned event) {
    const auto it = watches_.find(key);
    if (it == watches_.end() || it->second.serial != serial) {
        return;
    }
    auto& notifier = event == ui::kSocketReadable ? it->second.read : it->second.write;
    if (notifier) {
        notifier->setEnabled(false);
    }
    later([this, key, serial, event] { deliverSocket(key, serial, event); });
}

void QtHost::deliverSocket(const Key& key, std::uint64_t serial, unsigned event) {
    auto it = watches_.find(key);
    if (it == watches_.end() || it->second.serial != serial || quitting_) {
        return;
    }
    if (holdingBack()) {
        // The notifier stays off until the job has ended; then it reports again if still ready.
        if (std::find(heldSockets_.begin(), heldSockets_.end(), key) == heldSockets_.end()) {
            heldSockets_.push_back(key);
        }
        return;
    }
    key.first->onSocket(key.second, event);
    it = watches_.find(key);
    if (it == watches_.end() || it->second.serial != serial) {
        return;
    }
    auto& notifier = event == ui::kSocketReadable ? it->second.read : it->second.write;
    if (notifier) {
        notifier->setEnabled(true);
    }
}

// Every posted message has one delivery queued, and each delivery hands on the oldest message
// still waiting: messages keep the order they were posted in however their deliveries were held
// back and queued again. A delivery whose message died with its dialog finds nothing left.
void QtHost::deliverMessage(bool madeUp) {
    if (madeUp) {
        --madeUpMessages_;
    }
    if (busy_ != nullptr) {
        ++heldMessages_;
        return;
    }
    if (madeUp && !holdingBack()) {
        // The last of the held messages: the ticks and sockets held with them follow it.
        releaseTicksAndSockets();
    }
    if (posted_.empty() || quitting_) {
        return;
    }
    const Posted posted = posted_.begin()->second;
    posted_.erase(posted_.begin());
    posted.dialog->onMessage(posted.message, posted.param);
}

void QtHost::pollScript() {
    scriptPending_ = false;
    if (script_ != nullptr && !quitting_) {
        script_->poll();
    }
}

}  // namespace kvx::gui
