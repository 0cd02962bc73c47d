#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/host.h"
#include "ui/script.h"

class QEventLoop;
class QMessageBox;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace kvx::gui {

class BusyWindow;
class DialogWindow;

// Shows dialogs as real Qt windows. Create it after the QApplication and run the program with
// run(), not QApplication::exec(): the host owns the event loops (one per modal dialog) and the
// end of the program.
//
// Timers run on the host's clock: a period of P clock milliseconds is a QTimer of
// clock.realDuration(P), at least 1 ms. Timers, socket notifications, posted messages and the
// script are delivered from the event loop at every level of modal nesting, so a dialog whose
// handler waits in a nested modal dialog still gets its own timer ticks. Sockets are level-
// triggered: a readable socket is reported again after each handler until it has been read.
//
// With a script (setScript) the runner is polled every real millisecond, and message boxes are
// shown without blocking and answered by the script; without one they wait for the operator.
// When a modal dialog, a message box, a file chooser or a job's progress window goes, the window
// under it gets the keyboard back, with the focus on the control that had it.
// The host outlives the dialogs it shows.
class QtHost final : public ui::Host, public ui::ScriptTarget {
  public:
    explicit QtHost(Clock& clock);
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // The runner that drives this host (null for none).
    void setScript(ui::ScriptRunner* script);

    // The window of a shown dialog; null when it has none (not shown, or ended).
    QWidget* window(const ui::Dialog& dialog) const;

    // Host
    Clock& clock() override { return clock_; }
    using ui::Host::messageBox;
    ui::MessageAnswer messageBox(ui::Dialog* owner, std::string_view text, std::string_view caption,
                                 ui::MessageButtons buttons, ui::MessageIcon icon,
                                 ui::MessageDefault defaultButton) override;
    // A QFileDialog over the owner; a script answers it instead (`file "PATH"`, `file cancel`).
    std::optional<std::string> chooseFile(ui::Dialog* owner, const ui::FileChoice& choice) override;
    int runModal(ui::Dialog& dialog, ui::Dialog* owner) override;
    void showModeless(ui::Dialog& dialog) override;
    void setTimer(ui::Dialog& dialog, int timerId, std::uint32_t periodMs) override;
    void killTimer(ui::Dialog& dialog, int timerId) override;
    void watchSocket(ui::Dialog& dialog, int fd, unsigned events) override;
    void unwatchSocket(ui::Dialog& dialog, int fd) override;
    void postMessage(ui::Dialog& dialog, int message, std::intptr_t param) override;
    void quit(int exitCode) override;
    bool quitting() const override { return quitting_; }
    void setWaitCursor(bool on) override;
    // The job runs on a thread of its own under a small progress window that has the keyboard.
    // The event loop goes on, so the windows repaint and can be moved, but the mouse, the keys
    // and the close boxes of every window do nothing: their events are dropped as they come.
    // Timer ticks, socket reports and posted messages that come meanwhile are delivered after
    // the job: the messages first, in the order they were posted, then the ticks.
    void runBusy(ui::Dialog* owner, std::string_view title, std::string_view note,
                 const ui::BusyJob& job) override;
    // After the loop, a script that has not finished sees the end of the program; when it fails
    // then, its exit code (1) is returned instead of the program's.
    int run() override;
    void dialogEnded(ui::Dialog& dialog) override;
    void forget(ui::Dialog& dialog) override;

    // ScriptTarget: the operator's actions go through the widgets. Disabled or hidden controls
    // take no clicks, text or choices; nothing takes them while a job runs.
    ui::Host& host() override { return *this; }
    ui::Dialog* topDialog() override;
    bool showing(const ui::Dialog& dialog) override;
    void click(ui::Dialog& dialog, std::string_view id) override;
    void type(ui::Dialog& dialog, std::string_view id, std::string_view text) override;
    void choose(ui::Dialog& dialog, std::string_view id, int index) override;
    // Scroll bars only.
    void scroll(ui::Dialog& dialog, std::string_view id, ui::ScrollDirection direction) override;
    void close(ui::Dialog& dialog) override;
    bool screenshot(ui::Dialog& dialog, const std::string& file, std::string& note) override;
    bool busy() const override { return busy_ != nullptr; }
    std::vector<std::string> busyTexts() const override;

    // The progress window of the job under way; null when none runs.
    QWidget* busyWindow() const;

  private:
    using Key = std::pair<ui::Dialog*, int>;  // a dialog and a timer id or a socket

    struct Timer {
        std::unique_ptr<QTimer> timer;
        std::uint64_t serial = 0;  // new for every setTimer, so a restarted timer is told apart
        bool pending = false;      // a tick is queued and not yet delivered
    };
    struct Watch {
        unsigned events = 0;
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
        std::uint64_t serial = 0;
    };
    struct Posted {
        ui::Dialog* dialog;
        int message;
        std::intptr_t param;
    };
    struct ModalFrame {
        ui::Dialog* dialog;          // null once the dialog is destroyed
        QEventLoop* loop = nullptr;  // while its loop runs
    };

    DialogWindow* createWindow(ui::Dialog& dialog, ui::Dialog* owner, bool modal);
    DialogWindow* windowOf(const ui::Dialog& dialog) const;
    void retireWindow(const ui::Dialog& dialog);
    void dropEvents(const ui::Dialog& dialog);
    bool canOperate(const ui::Dialog& dialog, std::string_view id) const;
    void later(std::function<void()> call);

    void timerFired(const Key& key, std::uint64_t serial);
    void deliverTimer(const Key& key, std::uint64_t serial);
    void socketReady(const Key& key, std::uint64_t serial, unsigned event);
    void deliverSocket(const Key& key, std::uint64_t serial, unsigned event);
    // `madeUp`: one of the deliveries that a job held back, queued again after it.
    void deliverMessage(bool madeUp);
    void pollScript();
    // Whether timer ticks and socket reports wait: while a job runs, and after it until the
    // messages posted before its end have been delivered.
    bool holdingBack() const { return busy_ != nullptr || madeUpMessages_ > 0; }
    // After a job: the message deliveries it held back are queued again.
    void releaseMessages();
    // Once those have gone: the ticks and socket reports held back.
    void releaseTicksAndSockets();

    Clock& clock_;
    // Receiver of the host's queued calls: they die with it.
    QObject context_;
    ui::ScriptRunner* script_ = nullptr;
    std::unique_ptr<QTimer> scriptTimer_;
    bool scriptPending_ = false;
    std::map<const ui::Dialog*, DialogWindow*> windows_;
    std::vector<QPointer<DialogWindow>> retired_;
    std::vector<ModalFrame*> modal_;     // innermost last
    std::vector<ui::Dialog*> modeless_;  // most recently shown last
    std::map<Key, Timer> timers_;
    std::map<Key, Watch> watches_;
    std::map<std::uint64_t, Posted> posted_;  // by serial: the order of posting
    std::vector<QPointer<QMessageBox>> openBoxes_;
    QEventLoop* runLoop_ = nullptr;
    std::uint64_t nextSerial_ = 1;
    bool quitting_ = false;
    int exitCode_ = 0;
    bool waitCursor_ = false;
    ui::BusyStatus* busy_ = nullptr;     // the job under way
    BusyWindow* busyWindow_ = nullptr;   // its progress window
    std::vector<std::string> busyDone_;  // what the indications of finished jobs showed
    // Held back while a job runs: timers that ticked, sockets that were ready, and the number
    // of message deliveries that came.
    std::vector<std::pair<Key, std::uint64_t>> heldTicks_;
    std::vector<Key> heldSockets_;
    std::size_t heldMessages_ = 0;
    std::size_t madeUpMessages_ = 0;  // held deliveries queued again after the job, not yet run
};

}  // namespace kvx::gui
