#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx::ui {

// A control reference of a script: "LABEL" [in "NAME"] [#N], or @ID.
struct ControlRef {
    std::string id;         // @ID form; empty otherwise
    std::string label;      // matched against the label as shown now
    std::string container;  // `in "NAME"`: a group title or labelled row; empty for any
    int index = 1;          // #N: the N-th match in template order
};

// Which arrow of a scroll bar the operator presses: up asks for a higher position.
enum class ScrollDirection { Up, Down };

struct ScriptCommand {
    enum class Kind {
        Click,
        Type,
        Choose,
        Scroll,
        Close,
        Answer,
        ExpectDialog,
        ExpectText,
        ExpectChecked,
        ExpectUnchecked,
        ExpectEnabled,
        ExpectDisabled,
        ExpectItems,
        ExpectSelected,
        ExpectMessage,
        ExpectProgress,
        ExpectBusy,
        Wait,
        WaitClosed,
        Timeout,
        Screenshot,
        Print,
        File,
    };

    Kind kind = Kind::Wait;
    int line = 0;
    ControlRef ref;
    std::vector<std::string> texts;  // the quoted texts after the reference or keyword
    MessageAnswer answer = MessageAnswer::Ok;
    std::uint32_t milliseconds = 0;
    ScrollDirection direction = ScrollDirection::Up;  // Scroll
};

// A parsed automation script (docs/automation.md).
struct Script {
    std::string fileName;
    std::vector<ScriptCommand> commands;

    // Fails with "FILE:LINE: what is wrong" for the first line that is not a command.
    static std::optional<Script> parse(std::string_view text, std::string fileName,
                                       std::string& error);
};

// What the script runner needs of a host beyond Host: the dialog on top, and operator actions
// done the way the host's own widgets would do them.
class ScriptTarget {
  public:
    virtual ~ScriptTarget() = default;

    virtual Host& host() = 0;
    // The top modal dialog, else the last modeless one still shown; null when none.
    virtual Dialog* topDialog() = 0;
    // Whether `dialog` is still shown and has not ended, even when others cover it. The dialog
    // may already be destroyed: an implementation compares addresses before it looks inside.
    // A host that cannot tell keeps this default, which counts only the top dialog as shown.
    virtual bool showing(const Dialog& dialog) { return topDialog() == &dialog; }
    // Presses a button, check box (toggling it) or radio button (checking it).
    virtual void click(Dialog& dialog, std::string_view id) = 0;
    // Replaces an edit's text (text change), then takes the focus away (focus loss).
    virtual void type(Dialog& dialog, std::string_view id, std::string_view text) = 0;
    // Selects item `index` of a list (selection change).
    virtual void choose(Dialog& dialog, std::string_view id, int index) = 0;
    // Presses an arrow of a scroll bar (line up or line down); the dialog moves the bar.
    virtual void scroll(Dialog& dialog, std::string_view id, ScrollDirection direction) = 0;
    // The close box of the dialog.
    virtual void close(Dialog& dialog) = 0;
    // Saves a PNG of the dialog; false with `note` saying why when it cannot. While a job runs
    // in the busy loop a host that shows a progress window saves that window instead.
    virtual bool screenshot(Dialog& dialog, const std::string& file, std::string& note) = 0;
    // Whether a job runs in the host's busy loop (Host::runBusy): the operator's actions wait.
    virtual bool busy() const = 0;
    // Every text the busy indication has shown in this run, in order.
    virtual std::vector<std::string> busyTexts() const = 0;
};

// Runs a script against a host. The host's event loop calls poll() at every turn, at every level
// of modal nesting; poll() runs commands until one has to wait for the program (a dialog to
// appear or close, a time to pass) and may be entered again from a modal loop that one of its
// own commands started, or from the busy loop of a job one of them started; while a job runs,
// its actions (click, type, choose, scroll, close) wait for it to end. Message boxes go through
// answerMessage(). A failed expectation prints
// "FILE:LINE: expected ... found ..." and quits the program with 1; the end of the script quits
// it with 0, as the main window's close box does.
class ScriptRunner {
  public:
    ScriptRunner(Script script, ScriptTarget& target, std::ostream& out);

    // Runs commands until one has to wait. After an operator action (click, type, choose,
    // scroll, close) it returns, so that the program runs a turn before the next command. A host
    // calls it once more after its loop has ended: what is left of the script then runs once
    // against what is left of the program (waits are over, expectations are checked without
    // waiting, actions fail), and a failure makes exitCode() 1.
    void poll();

    // The clock tick at which poll() next wants to run when nothing else happens: now when it
    // can go on (the next command, or a condition that came true since the last poll), else
    // the end of its wait; nothing once the script has finished.
    std::optional<std::uint32_t> wakeAt() const;

    // A message box is shown: prints `message "CAPTION": TEXT -> ANSWER` and returns the queued
    // answer. Without one, with one whose text does not match or with one the box does not
    // offer, the script fails and the box is answered as the Host contract says for a quitting
    // program.
    MessageAnswer answerMessage(std::string_view text, std::string_view caption,
                                MessageButtons buttons);

    // A file chooser is shown: prints `file "CAPTION" -> PATH` (or `-> cancel`) and returns the
    // file queued with `file "PATH"`, or nothing for `file cancel`. Without a queued answer the
    // script fails and the chooser is cancelled.
    std::optional<std::string> answerFile(const FileChoice& choice);

    bool finished() const;
    // 0 after the end of the script (and while it runs), 1 after a failure.
    int exitCode() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace kvx::ui
