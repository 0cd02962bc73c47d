#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/host.h"
#include "ui/script.h"

namespace kvx::ui {

// "ok", "cancel", "yes" or "no".
std::string_view answerName(MessageAnswer answer);

// The answer a box gets while the program is quitting or when nobody can answer it: No for
// Yes/No, Cancel where offered, else Ok.
MessageAnswer fallbackAnswer(MessageButtons buttons);

// Whether a box with these buttons offers `answer`.
bool offers(MessageButtons buttons, MessageAnswer answer);

// Text as a script writes it inside double quotes: CR, LF, TAB, \ and " become \r \n \t \\ \".
std::string escapeText(std::string_view text);

// The line every message box leaves on the output: `message "CAPTION": TEXT -> ANSWER`.
std::string messageBoxLine(std::string_view caption, std::string_view text, MessageAnswer answer);

// Runs dialogs without a window system, on the program's clock. Its event loop, one turn at a
// time: the messages posted so far (first in, first out); then socket readiness, waiting with
// poll() at most until the next timer or script deadline (a clock whose time passes only when
// something sleeps on it is polled without blocking, then advanced to that deadline); then the
// timers that are due, earliest deadline first, each at most once per turn; then the script.
// With nothing left that could ever happen (no timers, watched sockets, posted messages or
// script deadline) on such a clock, it prints "nothing left to wait for" and quits with 3, so that
// a deadlocked test ends instead of hanging; on a real clock it sleeps until a signal arrives.
//
// Message boxes go to the script runner when there is one. Without one they are answered from
// the answers queued with queueAnswer(), else as for a quitting program (No for Yes/No, Cancel
// where offered, else Ok), and each is printed to `out` as `message "CAPTION": TEXT -> ANSWER`;
// so are the boxes shown while the program quits, which are answered at once. A dialog that has
// ended gets no more timers, socket notifications or posted messages. While a job runs in the busy
// loop (runBusy) none are delivered at all, and the operator's actions (click, type, choose,
// scroll, close) are dropped: the script runner holds its own back until the job has ended, as an
// operator who watches the progress indication would. Every call comes from the window thread.
class HeadlessHost final : public Host, public ScriptTarget {
  public:
    struct ShownMessage {
        std::string caption;
        std::string text;
        MessageButtons buttons = MessageButtons::Ok;
        MessageIcon icon = MessageIcon::None;
        MessageDefault defaultButton = MessageDefault::First;
        MessageAnswer answer = MessageAnswer::Ok;
    };

    HeadlessHost(Clock& clock, std::ostream& out);
    // Dialogs that outlive the host are let go of: their destructors do not call it.
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // The runner that drives this host (null for none). It is polled at every turn of every loop.
    void setScript(ScriptRunner* script) { script_ = script; }

    // Answers for the next message boxes when no script runs (tests of dialogs).
    void queueAnswer(MessageAnswer answer) { answers_.push_back(answer); }
    // Every message box shown, in order.
    const std::vector<ShownMessage>& messages() const { return messages_; }
    // Files for the next file choosers when no script runs (nothing: the chooser is cancelled).
    void queueFile(std::optional<std::string> file) { files_.push_back(std::move(file)); }
    // Every file chooser shown, in order.
    const std::vector<FileChoice>& fileChoices() const { return fileChoices_; }
    bool waitCursor() const { return waitCursor_; }
    int exitCode() const { return exitCode_; }

    // Runs the event loop until `done` holds, the program quits or `limitMs` clock milliseconds
    // have passed; returns whether `done` holds.
    bool runUntil(const std::function<bool()>& done, std::uint32_t limitMs);

    // Host
    Clock& clock() override { return clock_; }
    using Host::messageBox;
    MessageAnswer messageBox(Dialog* owner, std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon,
                             MessageDefault defaultButton) override;
    // Takes the script's `file` answer, else the next queued file, else cancels; without a
    // script it prints `file "CAPTION" -> PATH` (or `-> cancel`) to the output.
    std::optional<std::string> chooseFile(Dialog* owner, const FileChoice& choice) override;
    int runModal(Dialog& dialog, Dialog* owner) override;
    void showModeless(Dialog& dialog) override;
    void setTimer(Dialog& dialog, int timerId, std::uint32_t periodMs) override;
    void killTimer(Dialog& dialog, int timerId) override;
    void watchSocket(Dialog& dialog, int fd, unsigned events) override;
    void unwatchSocket(Dialog& dialog, int fd) override;
    void postMessage(Dialog& dialog, int message, std::intptr_t param) override;
    void quit(int exitCode) override;
    bool quitting() const override { return quitting_; }
    void setWaitCursor(bool on) override { waitCursor_ = on; }
    // The job runs on a thread of its own; meanwhile this loop only polls the script (its
    // actions wait) and tells the job to stop when the program quits.
    void runBusy(Dialog* owner, std::string_view title, std::string_view note,
                 const BusyJob& job) override;
    // After the loop, a script that has not finished sees the end of the program; when it fails
    // then, its exit code (1) is returned instead of the program's.
    int run() override;
    void dialogEnded(Dialog& dialog) override;
    void forget(Dialog& dialog) override;

    // ScriptTarget
    Host& host() override { return *this; }
    Dialog* topDialog() override;
    bool showing(const Dialog& dialog) override;
    // Disabled or hidden controls take no clicks, text or choices, as on a screen; nothing takes
    // them while a job runs. Text an ASCII field cannot take is refused with a message box
    // naming the field, and the field keeps its text (Form::takesTyped).
    void click(Dialog& dialog, std::string_view id) override;
    void type(Dialog& dialog, std::string_view id, std::string_view text) override;
    void choose(Dialog& dialog, std::string_view id, int index) override;
    // Scroll bars only.
    void scroll(Dialog& dialog, std::string_view id, ScrollDirection direction) override;
    void close(Dialog& dialog) override;
    // Always false with the note "headless".
    bool screenshot(Dialog& dialog, const std::string& file, std::string& note) override;
    bool busy() const override { return busy_ != nullptr; }
    std::vector<std::string> busyTexts() const override;

  private:
    struct Timer {
        Dialog* dialog;
        int id;
        std::uint32_t period;
        std::uint32_t due;
        std::uint64_t serial;  // new for every setTimer, so a restarted timer is told apart
    };
    struct Watch {
        Dialog* dialog;
        int fd;
        unsigned events;
    };
    struct Posted {
        Dialog* dialog;
        int message;
        std::intptr_t param;
    };

    // One turn of the loop that runs `loopDialog` (null for run() and runUntil()); `deadline`
    // is an extra time to wake at.
    void turn(Dialog* loopDialog, std::optional<std::uint32_t> deadline);
    bool stopTurn(const Dialog* loopDialog) const;
    void deliverPosted(const Dialog* loopDialog);
    void waitForEvents(const Dialog* loopDialog, std::optional<std::uint32_t> deadline);
    void fireDueTimers(const Dialog* loopDialog);
    void dropEvents(const Dialog& dialog);
    bool canOperate(const Dialog& dialog, std::string_view id) const;
    void bind(Dialog& dialog);

    Clock& clock_;
    std::ostream& out_;
    ScriptRunner* script_ = nullptr;
    std::vector<Dialog*> modal_;     // innermost last
    std::vector<Dialog*> modeless_;  // most recently shown last
    std::vector<Dialog*> bound_;     // every dialog shown and not yet destroyed
    std::vector<Timer> timers_;
    std::vector<Watch> watches_;
    std::deque<Posted> posted_;
    std::deque<MessageAnswer> answers_;
    std::deque<std::optional<std::string>> files_;
    std::vector<FileChoice> fileChoices_;
    std::vector<ShownMessage> messages_;
    std::uint64_t nextSerial_ = 1;
    bool quitting_ = false;
    int exitCode_ = 0;
    bool waitCursor_ = false;
    BusyStatus* busy_ = nullptr;         // the job under way
    std::vector<std::string> busyDone_;  // what the indications of finished jobs showed
};

}  // namespace kvx::ui
