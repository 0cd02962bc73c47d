#include "gui/qt_host.h"

#include <QAbstractButton>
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
#include <thread>

#include "gui/busy_window.h"
#include "gui/dialog_window.h"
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
                                 MessageButtons buttons, MessageIcon icon) {
    if (quitting_) {
        return ui::fallbackAnswer(buttons);
    }
    QMessageBox box;
    box.setWindowTitle(toQt(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(toQt(text));
    box.setIcon(qtIcon(icon));
    box.setStandardButtons(standardButtons(buttons));
    Dialog* above = owner != nullptr ? owner : topDialog();
    stackAbove(box, above != nullptr ? windowOf(*above) : nullptr);

    if (script_ != nullptr) {
        // The box is on the screen while the script answers it, as the operator would see it.
        box.setWindowModality(Qt::NonModal);
        box.show();
        const MessageAnswer answer = script_->answerMessage(text, caption, buttons);
        if (QAbstractButton* button = box.button(standardButton(answer))) {
            button->click();
        }
        box.hide();
        return answer;
    }

    openBoxes_.emplace_back(&box);
    box.exec();
    openBoxes_.erase(std::remove(openBoxes_.begin(), openBoxes_.end(), QPointer<QMessageBox>(&box)),
                     openBoxes_.end());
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
    const QString chosen =
        choice.mode == ui::FileChoice::Mode::Save
            ? QFileDialog::getSaveFileName(parent, toQt(choice.caption), toQt(choice.suggestedName),
                                           toQt(choice.filter))
            : QFileDialog::getOpenFileName(parent, toQt(choice.caption), QString(),
                                           toQt(choice.filter));
    if (chosen.isEmpty() || quitting_) {
        return std::nullopt;
    }
    return chosen.toStdString();
}

int QtHost::runModal(Dialog& dialog, Dialog* owner) {
    if (quitting_) {
        return -1;
    }
    attach(dialog);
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
    if (frame.dialog == nullptr) {
        return -1;
    }
    retireWindow(dialog);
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
    later([this, serial] { deliverMessage(serial); });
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

void QtHost::runBusy(Dialog* owner, std::string_view title, const ui::BusyJob& job) {
    if (quitting_) {
        return;
    }
    ui::BusyStatus status{std::string(title)};
    BusyWindow window(status.snapshot());
    window.setWindowModality(Qt::ApplicationModal);
    Dialog* above = owner != nullptr ? owner : topDialog();
    stackAbove(window, above != nullptr ? windowOf(*above) : nullptr);
    busy_ = &status;
    busyWindow_ = &window;
    const bool cursor = waitCursor_;
    setWaitCursor(true);
    window.show();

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
    // Only the end of the job ends this loop; the operator's input waits in Qt's queue.
    while (!done.load()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    refresh.stop();
    worker.join();

    const std::vector<std::string> shown = status.texts();
    busyDone_.insert(busyDone_.end(), shown.begin(), shown.end());
    busy_ = nullptr;
    busyWindow_ = nullptr;
    window.hide();
    setWaitCursor(cursor);
    deliverHeldBack();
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

// Posted messages first, then the timer ticks, as the loop of a window thread would have them;
// sockets report again once their notifiers are on.
void QtHost::deliverHeldBack() {
    for (const std::uint64_t serial : std::exchange(heldMessages_, {})) {
        later([this, serial] { deliverMessage(serial); });
    }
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
    if (dialog.ended()) {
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
    if (dialog.ended() || !dialog.form().has(id)) {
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
    if (busy_ != nullptr) {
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
    if (busy_ != nullptr) {
        // The notifier stays off until the job has ended; then it reports again if still ready.
        heldSockets_.push_back(key);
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

void QtHost::deliverMessage(std::uint64_t serial) {
    const auto it = posted_.find(serial);
    if (it == posted_.end()) {
        return;
    }
    if (busy_ != nullptr) {
        heldMessages_.push_back(serial);
        return;
    }
    const Posted posted = it->second;
    posted_.erase(it);
    if (!quitting_) {
        posted.dialog->onMessage(posted.message, posted.param);
    }
}

void QtHost::pollScript() {
    scriptPending_ = false;
    if (script_ != nullptr && !quitting_) {
        script_->poll();
    }
}

}  // namespace kvx::gui
