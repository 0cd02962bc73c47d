/*
 * Runs dialogs without a window system: each loop (run, runUntil, runModal) repeats turn(), which
 * delivers the messages already posted, waits on watched sockets no longer than the nearest timer,
 * script or caller deadline, fires due timers and then polls the script. Timers, socket watches
 * and posted messages are kept per dialog, and dropEvents removes all three when a dialog ends or
 * is forgotten. Operator actions pass through canOperate before they touch the Form and reach the
 * dialog's onCommand. runBusy runs a job on a worker thread and only polls the script until a pipe
 * reports the job's end.
 */
#include "ui/headless_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

namespace kvx::ui {
namespace {

// Erase-remove: moves the kept elements forward in order and cuts off the tail in one pass.
template <typename T, typename Pred>
void eraseIf(T& container, Pred pred) {
    container.erase(std::remove_if(container.begin(), container.end(), pred), container.end());
}

// Clock milliseconds from `now` until `at`; 0 when `at` has passed.
std::uint32_t timeUntil(std::uint32_t now, std::uint32_t at) {
    // Unsigned subtraction read as signed survives wrap-around: now 0xFFFFFFF0 and at 0x10 give
    // 32, while now 100 and at 90 give -10 and so 0.
    const auto left = static_cast<std::int32_t>(at - now);
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

// Timer deadlines are compared as signed differences; a longer period would look like the past.
constexpr std::uint32_t kLongestPeriod = 0x7FFFFFFFu;

// How long the busy loop sleeps at most (real milliseconds) before it looks at the script again,
// and at least, so that a script with nothing to wait for does not spin while the job runs.
constexpr int kBusyPollMaxMs = 20;
// Both bounds are real milliseconds passed to poll(), not clock milliseconds.
constexpr int kBusyPollMinMs = 1;

}  // namespace

// Every enumerator returns inside the switch; the trailing return only covers a value outside the
// enumeration.
std::string_view answerName(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Ok:
            return "ok";
        case MessageAnswer::Cancel:
            return "cancel";
        case MessageAnswer::Yes:
            return "yes";
        case MessageAnswer::No:
            return "no";
    }
    return "ok";
}

// Yes/No has no Cancel, so No is its negative answer; a lone Ok box can only be answered Ok.
MessageAnswer fallbackAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
            return MessageAnswer::No;
        case MessageButtons::OkCancel:
        case MessageButtons::YesNoCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
    }
    return MessageAnswer::Ok;
}

// Yes/No/Cancel offers every answer except Ok.
bool offers(MessageButtons buttons, MessageAnswer answer) {
    switch (buttons) {
        case MessageButtons::Ok:
            return answer == MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return answer == MessageAnswer::Ok || answer == MessageAnswer::Cancel;
        case MessageButtons::YesNo:
            return answer == MessageAnswer::Yes || answer == MessageAnswer::No;
        case MessageButtons::YesNoCancel:
            return answer != MessageAnswer::Ok;
    }
    return false;
}

// Other bytes, including non-ASCII and control characters besides CR, LF and TAB, are copied
// unchanged; the reserve assumes most characters need no escape.
std::string escapeText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\r':
                escaped += "\\r";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '"':
                escaped += "\\\"";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Only the caption is quoted: caption "Save", text "Done" and Ok give `message "Save": Done ->
// ok`.
std::string messageBoxLine(std::string_view caption, std::string_view text, MessageAnswer answer) {
    std::string line = "message \"";
    line += escapeText(caption);
    line += "\": ";
    line += escapeText(text);
    line += " -> ";
    line += answerName(answer);
    return line;
}

// Keeps references only, so the clock and stream must outlive the host.
HeadlessHost::HeadlessHost(Clock& clock, std::ostream& out) : clock_(clock), out_(out) {}

// Detaches every dialog still in bound_.
HeadlessHost::~HeadlessHost() {
    for (Dialog* dialog : bound_) {
        detach(*dialog);
    }
}

// attach runs on every bind, but the dialog is recorded only once, so showing it again leaves no
// duplicate in bound_.
void HeadlessHost::bind(Dialog& dialog) {
    attach(dialog);
    if (std::find(bound_.begin(), bound_.end(), &dialog) == bound_.end()) {
        bound_.push_back(&dialog);
    }
}

MessageAnswer HeadlessHost::messageBox(Dialog*, std::string_view text, std::string_view caption,
                                       MessageButtons buttons, MessageIcon icon,
                                       MessageDefault defaultButton) {
    // The fallback stands while quitting, when the queue is empty, or when the queued answer is
    // not among the offered buttons.
    MessageAnswer answer = fallbackAnswer(buttons);
    if (!quitting_ && script_ != nullptr) {
        // The script answers without a line on the output.
        answer = script_->answerMessage(text, caption, buttons);
    } else {
        // A queued answer is consumed even when it is not offered, so one mismatched answer does
        // not shift the rest onto later boxes.
        if (!quitting_ && !answers_.empty()) {
            if (offers(buttons, answers_.front())) {
                answer = answers_.front();
            }
            answers_.pop_front();
        }
        out_ << messageBoxLine(caption, text, answer) << '\n' << std::flush;
    }
    // Recorded in every branch, including while quitting and under a script, with the answer
    // actually given.
    messages_.push_back(
        {std::string(caption), std::string(text), buttons, icon, defaultButton, answer});
    return answer;
}

std::optional<std::string> HeadlessHost::chooseFile(Dialog*, const FileChoice& choice) {
    // While quitting the chooser is cancelled without being recorded in fileChoices_.
    if (quitting_) {
        return std::nullopt;
    }
    // Recorded before the script answers, so the script's choices also appear in fileChoices_.
    fileChoices_.push_back(choice);
    if (script_ != nullptr) {
        return script_->answerFile(choice);
    }
    std::optional<std::string> file;
    if (!files_.empty()) {
        file = files_.front();
        files_.pop_front();
    }
    out_ << "file \"" << escapeText(choice.caption) << "\" -> "
         << (file ? "\"" + escapeText(*file) + "\"" : std::string("cancel")) << '\n'
         << std::flush;
    return file;
}

// Returns -1 when quitting already or when quit stops the loop before the dialog has ended.
int HeadlessHost::runModal(Dialog& dialog, Dialog*) {
    if (quitting_) {
        return -1;
    }
    bind(dialog);
    // Pushed before onInit so that topDialog already sees the dialog while it initialises.
    modal_.push_back(&dialog);
    dialog.onInit();
    while (!dialog.ended() && !quitting_) {
        turn(&dialog, std::nullopt);
    }
    // Removed only after the loop; dialogEnded leaves modal_ alone so that this nested loop still
    // finds its dialog.
    eraseIf(modal_, [&](const Dialog* d) { return d == &dialog; });
    return dialog.ended() ? dialog.result() : -1;
}

void HeadlessHost::showModeless(Dialog& dialog) {
    bind(dialog);
    // Erasing first moves a re-shown dialog to the end, where topDialog looks first.
    eraseIf(modeless_, [&](const Dialog* d) { return d == &dialog; });
    modeless_.push_back(&dialog);
    dialog.onInit();
}

void HeadlessHost::setTimer(Dialog& dialog, int timerId, std::uint32_t periodMs) {
    // Capped so that due minus now stays positive as a signed 32-bit difference; a period of 0
    // makes the timer due at once on every turn.
    const std::uint32_t period = std::min(periodMs, kLongestPeriod);
    const std::uint32_t due = clock_.tickCount() + period;
    for (Timer& timer : timers_) {
        if (timer.dialog == &dialog && timer.id == timerId) {
            timer.period = period;
            timer.due = due;
            // Restarting keeps the timer's place in timers_ but gives it a new serial, so
            // fireDueTimers skips a pending firing of the old setting.
            timer.serial = nextSerial_++;
            return;
        }
    }
    timers_.push_back({&dialog, timerId, period, due, nextSerial_++});
}

void HeadlessHost::killTimer(Dialog& dialog, int timerId) {
    eraseIf(timers_, [&](const Timer& t) { return t.dialog == &dialog && t.id == timerId; });
}

void HeadlessHost::watchSocket(Dialog& dialog, int fd, unsigned events) {
    // Unknown bits are dropped; a request left with neither readable nor writable removes the
    // watch.
    events &= kSocketReadable | kSocketWritable;
    if (events == 0) {
        unwatchSocket(dialog, fd);
        return;
    }
    for (Watch& watch : watches_) {
        if (watch.dialog == &dialog && watch.fd == fd) {
            watch.events = events;
            return;
        }
    }
    watches_.push_back({&dialog, fd, events});
}

void HeadlessHost::unwatchSocket(Dialog& dialog, int fd) {
    eraseIf(watches_, [&](const Watch& w) { return w.dialog == &dialog && w.fd == fd; });
}

void HeadlessHost::postMessage(Dialog& dialog, int message, std::intptr_t param) {
    posted_.push_back({&dialog, message, param});
}

// Only the first quit counts: later exit codes are ignored.
void HeadlessHost::quit(int exitCode) {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    exitCode_ = exitCode;
}

// Each turn stops early once quitting_ is set, so the loop exits after the turn in which quit was
// called.
int HeadlessHost::run() {
    while (!quitting_) {
        turn(nullptr, std::nullopt);
    }
    // One more poll lets an unfinished script observe the program's end; only a failing exit code
    // overrides exitCode_.
    if (script_ != nullptr && !script_->finished()) {
        script_->poll();
        if (script_->finished() && script_->exitCode() != 0) {
            return script_->exitCode();
        }
    }
    return exitCode_;
}

bool HeadlessHost::runUntil(const std::function<bool()>& done, std::uint32_t limitMs) {
    const std::uint32_t start = clock_.tickCount();
    while (!done()) {
        const std::uint32_t now = clock_.tickCount();
        const std::uint32_t elapsed = now - start;
        if (quitting_ || elapsed >= limitMs) {
            return false;
        }
        // The deadline makes the wait return at the limit: with limitMs 500 and 120 elapsed it
        // wakes at now + 380.
        turn(nullptr, now + std::min(limitMs - elapsed, kLongestPeriod));
    }
    return true;
}

// Only modeless_ is pruned; a modal dialog is removed by its own runModal loop, and bound_ keeps
// it until forget.
void HeadlessHost::dialogEnded(Dialog& dialog) {
    dropEvents(dialog);
    eraseIf(modeless_, [&](const Dialog* d) { return d == &dialog; });
}

void HeadlessHost::forget(Dialog& dialog) {
    dropEvents(dialog);
    eraseIf(modal_, [&](const Dialog* d) { return d == &dialog; });
    eraseIf(modeless_, [&](const Dialog* d) { return d == &dialog; });
    eraseIf(bound_, [&](const Dialog* d) { return d == &dialog; });
}

// Leaves nothing of the dialog in any event queue, so no later turn calls into a dialog that has
// ended or been destroyed.
void HeadlessHost::dropEvents(const Dialog& dialog) {
    eraseIf(timers_, [&](const Timer& t) { return t.dialog == &dialog; });
    eraseIf(watches_, [&](const Watch& w) { return w.dialog == &dialog; });
    eraseIf(posted_, [&](const Posted& p) { return p.dialog == &dialog; });
}

// Innermost unended modal dialog wins; only when none is left does the most recent unended
// modeless dialog count.
Dialog* HeadlessHost::topDialog() {
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it) {
        if (!(*it)->ended()) {
            return *it;
        }
    }
    for (auto it = modeless_.rbegin(); it != modeless_.rend(); ++it) {
        if (!(*it)->ended()) {
            return *it;
        }
    }
    return nullptr;
}

// A dialog must be both listed and not ended.
bool HeadlessHost::showing(const Dialog& dialog) {
    const auto known = [&](const std::vector<Dialog*>& list) {
        return std::find(list.begin(), list.end(), &dialog) != list.end();
    };
    return (known(modal_) || known(modeless_)) && !dialog.ended();
}

bool HeadlessHost::canOperate(const Dialog& dialog, std::string_view id) const {
    // has() is checked before control(), since looking up an unknown id stops the program.
    if (busy_ != nullptr || dialog.ended() || !dialog.form().has(id)) {
        return false;
    }
    const ControlState& control = dialog.form().control(id);
    return control.enabled && control.visible;
}

void HeadlessHost::click(Dialog& dialog, std::string_view id) {
    if (!canOperate(dialog, id)) {
        return;
    }
    Form& form = dialog.form();
    const ControlKind kind = form.control(id).definition.kind;
    if (kind == ControlKind::CheckBox) {
        // The state changes before onCommand, so the handler reads the new value.
        form.setChecked(id, !form.checked(id));
    } else if (kind == ControlKind::RadioButton) {
        form.checkRadio(id);
    }
    dialog.onCommand(id, Notification::Click);
}

void HeadlessHost::type(Dialog& dialog, std::string_view id, std::string_view text) {
    if (!canOperate(dialog, id)) {
        return;
    }
    // A character the field cannot take never enters it: the field keeps its text.
    if (!dialog.form().takesTyped(id, text)) {
        // Goes through messageBox, so the refusal is answered by the script or queue and recorded
        // like any other box.
        messageBox(&dialog, refusedCharacterMessage(dialog.form().control(id)),
                   kRefusedCharacterCaption, MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    dialog.form().setText(id, text);
    dialog.onCommand(id, Notification::TextChange);
    // A TextChange handler may end the dialog; FocusLoss is then not sent to it.
    if (!dialog.ended()) {
        dialog.onCommand(id, Notification::FocusLoss);
    }
}

void HeadlessHost::choose(Dialog& dialog, std::string_view id, int index) {
    if (!canOperate(dialog, id)) {
        return;
    }
    // An out-of-range index clears the selection, and SelectionChange is still sent.
    dialog.form().setSelection(id, index);
    dialog.onCommand(id, Notification::SelectionChange);
}

void HeadlessHost::scroll(Dialog& dialog, std::string_view id, ScrollDirection direction) {
    if (!canOperate(dialog, id) ||
        dialog.form().control(id).definition.kind != ControlKind::ScrollBar) {
        return;
    }
    // Only the notification is sent; the position changes only if the dialog sets it.
    dialog.onCommand(id, direction == ScrollDirection::Up ? Notification::ScrollLineUp
                                                          : Notification::ScrollLineDown);
}

void HeadlessHost::close(Dialog& dialog) {
    // onClose decides what closing means; a dialog that has ended or a running job gets nothing.
    if (busy_ == nullptr && !dialog.ended()) {
        dialog.onClose();
    }
}

// busy_ points at a local status, so canOperate and busyTexts see the job only while this call
// runs.
void HeadlessHost::runBusy(Dialog*, std::string_view title, std::string_view, const BusyJob& job) {
    if (quitting_) {
        return;
    }
    BusyStatus status{std::string(title)};
    // The job tells the loop it has ended through a pipe, which the loop can sleep on.
    int ended[2];
    // O_CLOEXEC keeps the pipe's ends out of any child process started while the job runs.
    if (::pipe2(ended, O_CLOEXEC) != 0) {
        // Without a pipe the job still runs to its end; the loop just cannot watch it.
        job(status);
        return;
    }
    busy_ = &status;
    // Saved here and restored at the end, so the dialog's own wait-cursor setting survives the
    // job.
    const bool cursor = waitCursor_;
    waitCursor_ = true;
    // The worker captures status and ended by reference; both live until the join below.
    std::thread worker([&] {
        job(status);
        const char done = 1;
        // Retries a write interrupted by a signal so the loop always gets its wake-up byte.
        while (::write(ended[1], &done, 1) < 0 && errno == EINTR) {
        }
    });
    for (;;) {
        int sleepMs = kBusyPollMaxMs;
        if (script_ != nullptr) {
            if (const auto at = script_->wakeAt()) {
                // realDuration counts microseconds: a wake 5 clock ms away on a real clock gives
                // 5000 µs, 5 ms; 0 is raised to 1 and 100 cut to 20.
                const auto real = clock_.realDuration(timeUntil(clock_.tickCount(), *at));
                sleepMs = static_cast<int>(
                    std::clamp<long long>(real.count() / 1000, kBusyPollMinMs, kBusyPollMaxMs));
            }
        }
        pollfd watch{ended[0], POLLIN, 0};
        // A readable pipe means the job has written its byte; 0 is a timeout and -1 a signal, and
        // both go round again.
        if (::poll(&watch, 1, sleepMs) > 0) {
            break;
        }
        if (quitting_) {
            // The job is asked to stop, not interrupted, so the loop still waits for it to finish.
            status.requestStop();
        } else if (script_ != nullptr) {
            script_->poll();
        }
    }
    // Joined before the pipe is closed, so the worker never writes to a closed descriptor.
    worker.join();
    ::close(ended[0]);
    ::close(ended[1]);
    // Copied out before busy_ is cleared, since status is destroyed when this call returns.
    const std::vector<std::string> shown = status.texts();
    busyDone_.insert(busyDone_.end(), shown.begin(), shown.end());
    busy_ = nullptr;
    waitCursor_ = cursor;
}

std::vector<std::string> HeadlessHost::busyTexts() const {
    std::vector<std::string> shown = busyDone_;
    // Finished jobs' texts come first, then those of the job under way.
    if (busy_ != nullptr) {
        const std::vector<std::string> current = busy_->texts();
        shown.insert(shown.end(), current.begin(), current.end());
    }
    return shown;
}

bool HeadlessHost::screenshot(Dialog&, const std::string&, std::string& note) {
    note = "headless";
    return false;
}

// Each stage is followed by stopTurn, so a quit or the end of the modal dialog stops delivery in
// the middle of a turn.
void HeadlessHost::turn(Dialog* loopDialog, std::optional<std::uint32_t> deadline) {
    deliverPosted(loopDialog);
    if (stopTurn(loopDialog)) {
        return;
    }
    waitForEvents(loopDialog, deadline);
    if (stopTurn(loopDialog)) {
        return;
    }
    fireDueTimers(loopDialog);
    if (stopTurn(loopDialog)) {
        return;
    }
    if (script_ != nullptr) {
        script_->poll();
    }
}

// run() and runUntil() pass null, so only quitting stops their turns.
bool HeadlessHost::stopTurn(const Dialog* loopDialog) const {
    return quitting_ || (loopDialog != nullptr && loopDialog->ended());
}

void HeadlessHost::deliverPosted(const Dialog* loopDialog) {
    // Only what was queued when the turn began: a dialog that keeps posting to itself must not
    // starve timers and sockets.
    std::size_t count = posted_.size();
    // With 3 messages queued and each handler posting one more, this turn delivers 3 and the new
    // ones wait for the next turn.
    while (count-- > 0 && !posted_.empty() && !stopTurn(loopDialog)) {
        const Posted posted = posted_.front();
        posted_.pop_front();
        posted.dialog->onMessage(posted.message, posted.param);
    }
}

// The wait is the smallest time left until any deadline, 0 when messages are queued, and unset
// when nothing is scheduled.
void HeadlessHost::waitForEvents(const Dialog* loopDialog, std::optional<std::uint32_t> deadline) {
    const std::uint32_t now = clock_.tickCount();
    std::optional<std::uint32_t> wait;
    const auto wakeAt = [&](std::uint32_t at) {
        const std::uint32_t left = timeUntil(now, at);
        if (!wait || left < *wait) {
            wait = left;
        }
    };
    if (!posted_.empty()) {
        wait = 0;
    }
    for (const Timer& timer : timers_) {
        wakeAt(timer.due);
    }
    if (script_ != nullptr) {
        if (const auto at = script_->wakeAt()) {
            wakeAt(*at);
        }
    }
    if (deadline) {
        wakeAt(*deadline);
    }
    // A clock that moves only when something sleeps on it never moves again when there is
    // nothing to sleep for: nothing can happen any more.
    const bool clockStandsStill = clock_.realDuration(1000).count() == 0;
    // Unset wait, no watches and a standing clock mean no event can ever arrive.
    if (!wait && watches_.empty() && clockStandsStill) {
        out_ << "nothing left to wait for\n" << std::flush;
        quit(3);
        return;
    }

    // Copied because socket handlers may add or remove watches while the results are walked; fds
    // stays index-aligned with this copy.
    const std::vector<Watch> polled = watches_;
    std::vector<pollfd> fds;
    fds.reserve(polled.size());
    for (const Watch& watch : polled) {
        short events = 0;
        if (watch.events & kSocketReadable) {
            events |= POLLIN;
        }
        if (watch.events & kSocketWritable) {
            events |= POLLOUT;
        }
        fds.push_back({watch.fd, events, 0});
    }
    timespec limit{};
    timespec* limitPointer = nullptr;
    // Without a wait the limit stays null and ppoll blocks until a socket or a signal.
    if (wait) {
        const auto us = clock_.realDuration(*wait).count();
        limit.tv_sec = static_cast<time_t>(us / 1000000);
        limit.tv_nsec = static_cast<long>((us % 1000000) * 1000);
        limitPointer = &limit;
    }
    const int ready = ppoll(fds.data(), fds.size(), limitPointer, nullptr);
    if (ready < 0) {
        return;  // a signal: the next turn looks again
    }
    if (ready == 0) {
        if (wait) {
            // On a standing clock ppoll returns at once and the clock is advanced here: now 1000
            // and wait 50 still read 1000, so sleep(50) reaches 1050. On a real clock left is
            // usually 0.
            const std::uint32_t left = timeUntil(clock_.tickCount(), now + *wait);
            if (left > 0) {
                clock_.sleep(left);
            }
        }
        return;
    }

    for (std::size_t i = 0; i < fds.size() && !stopTurn(loopDialog); ++i) {
        const short revents = fds[i].revents;
        if (revents == 0) {
            continue;
        }
        // An earlier handler of this turn may have unwatched it or changed its events.
        const auto watch = std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) {
            return w.dialog == polled[i].dialog && w.fd == polled[i].fd;
        });
        if (watch == watches_.end()) {
            continue;
        }
        if (revents & POLLNVAL) {
            // Closed without being unwatched: nothing will ever come from it.
            watches_.erase(watch);
            continue;
        }
        unsigned events = 0;
        // Hang-up and error count as both readable and writable, so a handler waiting in either
        // direction learns of the failure.
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            events |= kSocketReadable;
        }
        if (revents & (POLLOUT | POLLHUP | POLLERR)) {
            events |= kSocketWritable;
        }
        // Masked by the watch's current events, which a handler earlier in this turn may have
        // changed.
        events &= watch->events;
        if (events != 0) {
            watch->dialog->onSocket(polled[i].fd, events);
        }
    }
}

void HeadlessHost::fireDueTimers(const Dialog* loopDialog) {
    const std::uint32_t now = clock_.tickCount();
    struct Due {
        Dialog* dialog;
        int id;
        std::uint64_t serial;
        std::int32_t late;
    };
    std::vector<Due> due;
    for (const Timer& timer : timers_) {
        // Signed difference again: negative means not yet due, so deadlines across a wrap still
        // compare right.
        const auto late = static_cast<std::int32_t>(now - timer.due);
        if (late >= 0) {
            due.push_back({timer.dialog, timer.id, timer.serial, late});
        }
    }
    // Most overdue first; equally late timers go in the order their serials were issued.
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.late != b.late ? a.late > b.late : a.serial < b.serial;
    });
    for (const Due& entry : due) {
        if (stopTurn(loopDialog)) {
            return;
        }
        const auto timer = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) {
            // Matching the serial skips a timer restarted since the snapshot, which has a new
            // deadline.
            return t.dialog == entry.dialog && t.id == entry.id && t.serial == entry.serial;
        });
        if (timer == timers_.end()) {
            continue;  // killed or restarted by an earlier handler of this turn
        }
        // The next tick keeps to the timer's own rhythm unless the loop was too busy for it.
        const std::uint32_t next = timer->due + timer->period;
        // The next due is set before onTimer so the handler can kill or restart it: due 100,
        // period 50 and now 120 give 150; at now 170, 150 has passed, so 220.
        timer->due = timeUntil(now, next) > 0 ? next : now + timer->period;
        entry.dialog->onTimer(entry.id);
    }
}

}  // namespace kvx::ui
