#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "ui/busy.h"
#include "ui/dialog.h"

namespace kvx::ui {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No };
// The button that Return presses: the first (Ok or Yes), or No for a question whose Yes cannot be
// undone (a factory reset, changes that would be lost).
enum class MessageDefault { First, No };

// What a file chooser asks the operator for: a file to write (Save, which may name a new file)
// or one to read (Open).
struct FileChoice {
    enum class Mode { Save, Open };
    Mode mode = Mode::Open;
    std::string caption;        // the chooser's title, e.g. "Save configuration as"
    std::string suggestedName;  // Save: the name offered at first
    std::string filter;         // e.g. "Configuration files (*.kvx)"
};

// What dialogs ask of the window system: message boxes, modal and modeless dialogs, timers,
// socket readiness, posted messages, the wait cursor and the end of the program. Two hosts
// implement it: the headless host (its own event loop, driven by scripts and tests) and the Qt
// host (real windows).
class Host {
  public:
    virtual ~Host() = default;

    // The program's clock: timers and script waits run on it.
    virtual Clock& clock() = 0;

    // Shows a message box and returns the operator's answer; Return presses `defaultButton`
    // (No only where the box has one). While the program is quitting it returns at once: No for
    // Yes/No boxes, Cancel where there is one, else Ok.
    virtual MessageAnswer messageBox(Dialog* owner, std::string_view text, std::string_view caption,
                                     MessageButtons buttons, MessageIcon icon,
                                     MessageDefault defaultButton) = 0;
    // A box whose first button is the default.
    MessageAnswer messageBox(Dialog* owner, std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon) {
        return messageBox(owner, text, caption, buttons, icon, MessageDefault::First);
    }

    // Shows a file chooser and returns the path of the file the operator chose; nothing when the
    // operator cancelled it. While the program is quitting it returns nothing at once.
    virtual std::optional<std::string> chooseFile(Dialog* owner, const FileChoice& choice) = 0;

    // Shows `dialog` modally over `owner` (may be null) and runs events until it ends; nests.
    // Returns the dialog's result, or -1 when the program quits first.
    virtual int runModal(Dialog& dialog, Dialog* owner) = 0;

    // Shows `dialog` without blocking; it stays until it ends. The caller keeps it alive.
    virtual void showModeless(Dialog& dialog) = 0;

    // Timer `timerId` of `dialog` fires every `periodMs` clock milliseconds until killed; setting
    // it again restarts it with the new period.
    virtual void setTimer(Dialog& dialog, int timerId, std::uint32_t periodMs) = 0;
    virtual void killTimer(Dialog& dialog, int timerId) = 0;

    // Tells `dialog` when `fd` is readable or writable (level-triggered) until unwatched;
    // watching an fd again replaces the events.
    virtual void watchSocket(Dialog& dialog, int fd, unsigned events) = 0;
    virtual void unwatchSocket(Dialog& dialog, int fd) = 0;

    // Delivers onMessage to `dialog` from the event loop, after what is already queued.
    virtual void postMessage(Dialog& dialog, int message, std::intptr_t param) = 0;

    // Ends the program: every modal loop returns, then run() returns `exitCode`.
    virtual void quit(int exitCode) = 0;
    virtual bool quitting() const = 0;

    virtual void setWaitCursor(bool on) = 0;

    // Runs `job` off the window thread while this thread runs a modal busy loop: the wait cursor,
    // windows that go on repainting, and a progress indication over `owner` that shows `title`,
    // `note` (what goes on and that the indication closes by itself) and what the job reports.
    // The job owns the keyboard and the mouse: clicks, keys, the close box (also the progress
    // indication's own, and Escape) and script actions that come while it runs are dropped, and
    // nothing of them happens afterwards. What the program itself started is only held back
    // until the job has ended: then the messages posted meanwhile arrive in the order they were
    // posted, each timer that fell due fires once, and sockets that are still ready are reported.
    // Returns when the job has ended, so a handler keeps the order of its steps. While the
    // program quits the job is told to stop, and a job asked for then does not run.
    virtual void runBusy(Dialog* owner, std::string_view title, std::string_view note,
                         const BusyJob& job) = 0;

    // Runs the event loop until quit; returns the exit code.
    virtual int run() = 0;

    // Called by Dialog::end: a modal loop returns, a modeless window goes.
    virtual void dialogEnded(Dialog& dialog) = 0;

    // Called by a dialog's destructor: forget its timers, watches and messages.
    virtual void forget(Dialog& dialog) = 0;

  protected:
    // For hosts: bind a dialog to this host before its onInit. A dialog shown again after it
    // ended runs afresh.
    void attach(Dialog& dialog) {
        dialog.host_ = this;
        dialog.ended_ = false;
        dialog.result_ = 0;
    }
    // For hosts that end before the dialogs they showed: the dialog's destructor no longer
    // calls this host.
    void detach(Dialog& dialog) {
        if (dialog.host_ == this) {
            dialog.host_ = nullptr;
        }
    }
};

}  // namespace kvx::ui
