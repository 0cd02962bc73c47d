/*
 * Parses a test script into commands, one per line, and plays them against the program's dialogs
 * through a ScriptTarget. LineParser reads the tokens of one line, parseCommand turns them into a
 * ScriptCommand, and Script::parse runs both over every line and stops at the first error with
 * "file:line: message". ScriptRunner::Impl keeps the position in the script, the command whose
 * condition is awaited, and queues of answers for message boxes and file choosers. The host calls
 * poll() to advance, wakeAt() to learn when to poll again, and answerMessage or answerFile when
 * the program shows a box or chooser. A failure prints its line, marks the run finished with exit
 * code 1 and quits the host; reaching the end quits with 0.
 */
#include "ui/script.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <limits>
#include <utility>

#include "ui/headless_host.h"

namespace kvx::ui {
namespace {

using Kind = ScriptCommand::Kind;

// The limit for expectations and `wait closed`, 120000 ms (two minutes), until a `timeout` command
// replaces it.
constexpr std::uint32_t kDefaultTimeoutMs = 120000;
// The largest #N a reference may give; it also keeps the index inside int when the parser stores
// it.
constexpr std::uint32_t kMostMatches = 100000;

// Wraps the escaped text in double quotes, so texts in failure messages read as they would be
// written in a script.
std::string quoted(std::string_view text) {
    return "\"" + escapeText(text) + "\"";
}

// Joins quoted texts with single spaces; an empty vector gives an empty string, which callers
// replace with words such as "no items" or "none".
std::string quotedList(const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& text : texts) {
        if (!list.empty()) {
            list += ' ';
        }
        list += quoted(text);
    }
    return list;
}

// Reads one line of a script. `#` outside quotes starts a comment, except where the grammar
// allows a match number (`"LABEL" #N`).
class LineParser {
  public:
    // Only a view is kept: the line's characters must outlive the parser, as they do in
    // Script::parse, which parses each line at once.
    explicit LineParser(std::string_view line) : line_(line) {}

    const std::string& error() const { return error_; }

    // A `#` counts as the end here, so a match number must be taken by reference() before any
    // caller asks atEnd().
    bool atEnd() {
        skipSpace();
        return pos_ == line_.size() || line_[pos_] == '#';
    }

    // A keyword: letters only.
    std::string word() {
        skipSpace();
        const std::size_t start = pos_;
        // Returns an empty string, consuming nothing, when the next character is not a letter;
        // callers test for empty to report what stands there instead.
        while (pos_ < line_.size() && std::isalpha(static_cast<unsigned char>(line_[pos_]))) {
            ++pos_;
        }
        return std::string(line_.substr(start, pos_ - start));
    }

    // What comes next, for error messages.
    std::string nextToken() {
        skipSpace();
        std::size_t end = pos_;
        while (end < line_.size() && !std::isspace(static_cast<unsigned char>(line_[end]))) {
            ++end;
        }
        return std::string(line_.substr(pos_, end - pos_));
    }

    // Skips spaces, which does move the position, but leaves `c` itself unread.
    bool peek(char c) {
        skipSpace();
        return pos_ < line_.size() && line_[pos_] == c;
    }

    // A text in double quotes; `what` names it in the error when there is none.
    std::optional<std::string> text(std::string_view what) {
        if (!peek('"')) {
            return fail(std::string(what) + " in double quotes" + found());
        }
        ++pos_;
        std::string text;
        // Collects characters up to the closing quote and turns the five known escapes into their
        // characters; for example `"a\"b"` yields a"b.
        while (pos_ < line_.size() && line_[pos_] != '"') {
            char c = line_[pos_++];
            if (c == '\\') {
                // A backslash at the very end leaves the loop with the position at the end, so the
                // check after the loop reports the text as not closed.
                if (pos_ == line_.size()) {
                    break;
                }
                const char escape = line_[pos_++];
                switch (escape) {
                    case 'n':
                        c = '\n';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case '"':
                    case '\\':
                        c = escape;
                        break;
                    default:
                        return fail(std::string("unknown escape \\") + escape +
                                    " in a text (known: \\n \\r \\t \\\" \\\\)");
                }
            }
            text += c;
        }
        // Reaching the end without a closing quote is an error; the `++pos_` after it steps over
        // the quote.
        if (pos_ == line_.size()) {
            return fail("a text is not closed: the closing \" is missing");
        }
        ++pos_;
        return text;
    }

    // A decimal number; `what` names it in the error when there is none.
    std::optional<std::uint32_t> number(std::string_view what) {
        skipSpace();
        // The value is built in 64 bits and tested after each digit, so an overlong number cannot
        // wrap: 4294967296 fails at its last digit, while 4294967295 is accepted. Only digits are
        // read, so no sign is allowed.
        std::uint64_t value = 0;
        const std::size_t start = pos_;
        while (pos_ < line_.size() && std::isdigit(static_cast<unsigned char>(line_[pos_]))) {
            value = value * 10 + static_cast<unsigned>(line_[pos_] - '0');
            if (value > std::numeric_limits<std::uint32_t>::max()) {
                return fail("a number must be at most 4294967295");
            }
            ++pos_;
        }
        if (pos_ == start) {
            return fail(std::string(what) + found());
        }
        return static_cast<std::uint32_t>(value);
    }

    // "LABEL" [in "NAME"] [#N] (in either order), or @ID.
    std::optional<ControlRef> reference(std::string_view command) {
        const std::string expected = std::string(command) +
                                     " needs a control: \"LABEL\", \"LABEL\" in \"NAME\", "
                                     "\"LABEL\" #N or @ID";
        ControlRef ref;
        // An @ID is taken alone: no label, container or match number may follow it, and the
        // reference keeps its default index.
        if (peek('@')) {
            ++pos_;
            const std::size_t start = pos_;
            while (pos_ < line_.size() && isIdCharacter(line_[pos_])) {
                ++pos_;
            }
            if (pos_ == start) {
                return fail("@ needs a control id, as in @ok");
            }
            ref.id = line_.substr(start, pos_ - start);
            return ref;
        }
        if (!peek('"')) {
            return fail(expected + found());
        }
        // After the label, `#N` and `in "NAME"` may each come once and in either order; the loop
        // ends at the first thing that is neither, and the caller deals with what remains.
        auto label = text("a label");
        if (!label) {
            return std::nullopt;
        }
        ref.label = std::move(*label);
        bool haveIndex = false;
        bool haveContainer = false;
        for (;;) {
            skipSpace();
            // `#` is a match number only when a digit follows it at once; `#` before anything else
            // stays a comment, as atEnd() treats it.
            if (!haveIndex && pos_ + 1 < line_.size() && line_[pos_] == '#' &&
                std::isdigit(static_cast<unsigned char>(line_[pos_ + 1]))) {
                ++pos_;
                const auto index = number("#N");
                if (!index) {
                    return std::nullopt;
                }
                // Zero is refused because matches are counted from 1; resolve() later uses index -
                // 1 as the position in its list.
                if (*index == 0 || *index > kMostMatches) {
                    return fail("#N counts the matches from 1 to " + std::to_string(kMostMatches) +
                                " (found #" + std::to_string(*index) + ")");
                }
                ref.index = static_cast<int>(*index);
                haveIndex = true;
                continue;
            }
            // `in` counts only as a whole word, so a following letter (as in `inside`) stops the
            // loop instead; e.g. `"Port" in "Serial"` sets the container to Serial.
            if (!haveContainer && line_.substr(pos_).starts_with("in") &&
                (pos_ + 2 == line_.size() ||
                 !std::isalpha(static_cast<unsigned char>(line_[pos_ + 2])))) {
                pos_ += 2;
                auto container = text("`in` needs a group or row name");
                if (!container) {
                    return std::nullopt;
                }
                ref.container = std::move(*container);
                haveContainer = true;
                continue;
            }
            return ref;
        }
    }

    // Returns nullopt_t so any optional-returning reader can `return fail(...)`. Only the first
    // message is kept, so the innermost, most specific error survives when callers fail again on
    // the way out.
    std::nullopt_t fail(std::string message) {
        if (error_.empty()) {
            error_ = std::move(message);
        }
        return std::nullopt;
    }

    // Describes what stands at the position for error messages: the end of the line, or the next
    // space-delimited token in quotes.
    std::string found() {
        if (atEnd()) {
            return ", found the end of the line";
        }
        return ", found '" + nextToken() + "'";
    }

  private:
    // Letters, digits, `_`, `-` and `.` may form an id after @.
    static bool isIdCharacter(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    }

    void skipSpace() {
        while (pos_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[pos_]))) {
            ++pos_;
        }
    }

    std::string_view line_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The command and expectation names, listed in the errors for an unknown or missing word.
const char* const kCommandList =
    "click, type, choose, scroll, close, answer, file, expect, wait, timeout, screenshot and "
    "print";
const char* const kExpectList =
    "dialog, text, checked, unchecked, enabled, disabled, items, selected, message, progress and "
    "busy";

// Parses the command of one line into `command`; false with the parser's error when it is not
// one. An empty or comment line leaves `command.kind` unset and returns true with `empty`.
bool parseCommand(LineParser& p, ScriptCommand& command, bool& empty) {
    empty = false;
    if (p.atEnd()) {
        empty = true;
        return true;
    }
    const std::string name = p.word();
    // A control reference followed by a required quoted text, which is appended to command.texts;
    // a missing text is reported as "<command> needs <what>".
    const auto refAndText = [&](Kind kind, std::string_view what) {
        command.kind = kind;
        auto ref = p.reference(name);
        if (!ref) {
            return false;
        }
        command.ref = std::move(*ref);
        auto text = p.text(std::string(name) + " needs " + std::string(what));
        if (!text) {
            return false;
        }
        command.texts.push_back(std::move(*text));
        return true;
    };
    // A control reference alone; `commandName` names the command in the error, so `expect checked`
    // is reported by its full name.
    const auto refOnly = [&](Kind kind, std::string_view commandName) {
        command.kind = kind;
        auto ref = p.reference(commandName);
        if (!ref) {
            return false;
        }
        command.ref = std::move(*ref);
        return true;
    };
    // A required quoted text alone, appended to command.texts.
    const auto textOnly = [&](Kind kind, std::string_view what) {
        command.kind = kind;
        auto text = p.text(what);
        if (!text) {
            return false;
        }
        command.texts.push_back(std::move(*text));
        return true;
    };

    if (name == "click") {
        return refOnly(Kind::Click, "click");
    }
    if (name == "type") {
        return refAndText(Kind::Type, "the text to type after the control");
    }
    if (name == "choose") {
        return refAndText(Kind::Choose, "the item to choose after the control");
    }
    // After the control comes the word up or down; anything else, or nothing, is an error that
    // shows what was found.
    if (name == "scroll") {
        if (!refOnly(Kind::Scroll, "scroll")) {
            return false;
        }
        const std::string direction = p.word();
        if (direction == "up") {
            command.direction = ScrollDirection::Up;
        } else if (direction == "down") {
            command.direction = ScrollDirection::Down;
        } else {
            p.fail("scroll needs up or down after the control" +
                   (direction.empty() ? p.found() : ", found '" + direction + "'"));
            return false;
        }
        return true;
    }
    if (name == "close") {
        command.kind = Kind::Close;
        return true;
    }
    // `answer WORD` may be followed by a text that the box must contain; without it, command.texts
    // stays empty and any box takes the answer.
    if (name == "answer") {
        command.kind = Kind::Answer;
        const std::string answer = p.word();
        if (answer == "yes") {
            command.answer = MessageAnswer::Yes;
        } else if (answer == "no") {
            command.answer = MessageAnswer::No;
        } else if (answer == "ok") {
            command.answer = MessageAnswer::Ok;
        } else if (answer == "cancel") {
            command.answer = MessageAnswer::Cancel;
        } else {
            p.fail("answer needs yes, no, ok or cancel" +
                   (answer.empty() ? p.found() : ", found '" + answer + "'"));
            return false;
        }
        if (!p.atEnd()) {
            return textOnly(Kind::Answer, "answer takes the text of the message box");
        }
        return true;
    }
    // `expect` is followed by a second word that picks the kind of check.
    if (name == "expect") {
        const std::string what = p.word();
        if (what == "dialog") {
            return textOnly(Kind::ExpectDialog, "expect dialog needs the title");
        }
        if (what == "text") {
            return refAndText(Kind::ExpectText, "the expected text after the control");
        }
        if (what == "checked") {
            return refOnly(Kind::ExpectChecked, "expect checked");
        }
        if (what == "unchecked") {
            return refOnly(Kind::ExpectUnchecked, "expect unchecked");
        }
        if (what == "enabled") {
            return refOnly(Kind::ExpectEnabled, "expect enabled");
        }
        if (what == "disabled") {
            return refOnly(Kind::ExpectDisabled, "expect disabled");
        }
        // Zero or more quoted items up to the end of the line; `expect items "List"` with none
        // expects an empty list.
        if (what == "items") {
            if (!refOnly(Kind::ExpectItems, "expect items")) {
                return false;
            }
            while (!p.atEnd()) {
                auto item = p.text("expect items needs the items");
                if (!item) {
                    return false;
                }
                command.texts.push_back(std::move(*item));
            }
            return true;
        }
        if (what == "selected") {
            return refAndText(Kind::ExpectSelected, "the selected item after the control");
        }
        if (what == "message") {
            return textOnly(Kind::ExpectMessage, "expect message needs the text");
        }
        if (what == "progress") {
            return textOnly(Kind::ExpectProgress, "expect progress needs the line");
        }
        if (what == "busy") {
            return textOnly(Kind::ExpectBusy, "expect busy needs the text");
        }
        p.fail("unknown expectation" + (what.empty() ? p.found() : " '" + what + "'") +
               "; expect one of " + kExpectList);
        return false;
    }
    // word() reads letters only, so for `wait 500` it returns empty and the number is read next;
    // any other word is an error.
    if (name == "wait") {
        const std::string word = p.word();
        if (word == "closed") {
            command.kind = Kind::WaitClosed;
            return true;
        }
        if (!word.empty()) {
            p.fail("wait needs milliseconds or `closed`, found '" + word + "'");
            return false;
        }
        command.kind = Kind::Wait;
        const auto ms = p.number("wait needs milliseconds or `closed`");
        if (!ms) {
            return false;
        }
        command.milliseconds = *ms;
        return true;
    }
    // `timeout 0` makes any later expectation that does not already hold fail at its first check.
    if (name == "timeout") {
        command.kind = Kind::Timeout;
        const auto ms = p.number("timeout needs milliseconds");
        if (!ms) {
            return false;
        }
        command.milliseconds = *ms;
        return true;
    }
    if (name == "screenshot") {
        return textOnly(Kind::Screenshot, "screenshot needs the PNG file name");
    }
    if (name == "print") {
        command.kind = Kind::Print;
        return true;
    }
    // The kind is set before either branch, so `file cancel` leaves command.texts empty, which
    // begin() queues as a cancel.
    if (name == "file") {
        command.kind = Kind::File;
        // `file cancel` closes the chooser; `file "PATH"` chooses PATH.
        if (p.peek('"')) {
            return textOnly(Kind::File, "file needs \"PATH\" or cancel");
        }
        const std::string word = p.word();
        if (word != "cancel") {
            p.fail("file needs \"PATH\" or cancel" +
                   (word.empty() ? p.found() : ", found '" + word + "'"));
            return false;
        }
        return true;
    }
    // An empty name means the line starts with something other than a letter, such as a quote or a
    // digit.
    if (name.empty()) {
        p.fail("expected a command (" + std::string(kCommandList) + ")" + p.found());
    } else {
        p.fail("unknown command '" + name + "'; the commands are " + kCommandList);
    }
    return false;
}

}  // namespace

// Parses every line and stops at the first error; `error` receives "file:line: message" and
// nothing is returned. Blank and comment lines produce no command but still count toward the line
// numbers.
std::optional<Script> Script::parse(std::string_view text, std::string fileName,
                                    std::string& error) {
    Script script;
    script.fileName = std::move(fileName);
    int lineNumber = 0;
    // The `lineNumber == 0` test makes an empty text run once, giving an empty script without an
    // error. A final line without a newline is still parsed, while a trailing newline adds no
    // further line.
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // A line ending in CR LF loses its CR, so scripts with either line ending parse alike.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        LineParser parser(line);
        ScriptCommand command;
        command.line = lineNumber;
        bool empty = false;
        bool good = parseCommand(parser, command, empty);
        // A complete command must be followed only by the end of the line or a comment; e.g.
        // `close now` fails with "unexpected 'now' after the command".
        if (good && !empty && !parser.atEnd()) {
            parser.fail("unexpected '" + parser.nextToken() + "' after the command");
            good = false;
        }
        if (!good) {
            error = script.fileName + ":" + std::to_string(lineNumber) + ": " + parser.error();
            return std::nullopt;
        }
        if (!empty) {
            script.commands.push_back(std::move(command));
        }
    }
    return script;
}

namespace {

// What a resolved control is used for; each action accepts only some kinds of control, and Inspect
// accepts any.
enum class Use { Inspect, Click, Type, Choose, Scroll };

// The commands that act as the operator does; poll() holds them back while the target is busy.
bool isAction(Kind kind) {
    return kind == Kind::Click || kind == Kind::Type || kind == Kind::Choose ||
           kind == Kind::Scroll || kind == Kind::Close;
}

std::string_view verb(Use use) {
    switch (use) {
        case Use::Click:
            return "click";
        case Use::Type:
            return "type into";
        case Use::Choose:
            return "choose in";
        case Use::Scroll:
            return "scroll";
        case Use::Inspect:
            break;
    }
    return "inspect";
}

// Whether a control of `kind` can take the action; e.g. only an Edit can be typed into.
bool suits(Use use, ControlKind kind) {
    switch (use) {
        case Use::Click:
            return kind == ControlKind::Button || kind == ControlKind::CheckBox ||
                   kind == ControlKind::RadioButton;
        case Use::Type:
            return kind == ControlKind::Edit;
        case Use::Choose:
            return kind == ControlKind::DropDown || kind == ControlKind::ListBox;
        case Use::Scroll:
            return kind == ControlKind::ScrollBar;
        case Use::Inspect:
            break;
    }
    return true;
}

std::string_view kindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return "a label";
        case ControlKind::Edit:
            return "an edit field";
        case ControlKind::ReadOnlyEdit:
            return "a read-only field";
        case ControlKind::Button:
            return "a button";
        case ControlKind::CheckBox:
            return "a check box";
        case ControlKind::RadioButton:
            return "a radio button";
        case ControlKind::GroupBox:
            return "a group box";
        case ControlKind::DropDown:
            return "a drop-down list";
        case ControlKind::ListBox:
            return "a list box";
        case ControlKind::ScrollBar:
            return "a scroll bar";
    }
    return "a control";
}

// Static labels and group boxes only show text; they are matched by a label only when nothing
// else carries it (an edit usually carries the label written beside it).
bool isStatic(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::GroupBox;
}

// Writes a reference back in script syntax for messages; e.g. label Port, container Serial, index
// 2 gives "Port" in "Serial" #2, and #N is left out when it is 1.
std::string describe(const ControlRef& ref) {
    if (!ref.id.empty()) {
        return "@" + ref.id;
    }
    std::string text = quoted(ref.label);
    if (!ref.container.empty()) {
        text += " in " + quoted(ref.container);
    }
    if (ref.index != 1) {
        text += " #" + std::to_string(ref.index);
    }
    return text;
}

// What a control shows: the caption of labels, buttons and boxes, the chosen item of a list,
// the content of a field, the position of a scroll bar.
std::string shownText(const ControlState& control) {
    switch (control.definition.kind) {
        case ControlKind::Label:
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::GroupBox:
            return control.label;
        case ControlKind::DropDown:
        case ControlKind::ListBox:
            if (control.selection >= 0 &&
                static_cast<std::size_t>(control.selection) < control.items.size()) {
                return control.items[static_cast<std::size_t>(control.selection)];
            }
            return control.text;
        case ControlKind::ScrollBar:
            return std::to_string(control.scrollPosition);
        default:
            return control.text;
    }
}

std::string_view buttonNames(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return "ok";
        case MessageButtons::OkCancel:
            return "ok/cancel";
        case MessageButtons::YesNo:
            return "yes/no";
        case MessageButtons::YesNoCancel:
            return "yes/no/cancel";
    }
    return "ok";
}

// The outcome of a check: holds, or what was found instead.
struct Check {
    bool holds = false;
    std::string failure;  // "expected ..., found ..."
};

// A control a reference names, or what was found instead.
struct Found {
    Dialog* dialog = nullptr;
    const ControlState* control = nullptr;
    std::string problem;  // "found ..." text when there is no control
};

}  // namespace

// The runner's state. `waiting` points into script.commands, which is not changed after
// construction, so the pointer stays valid for the whole run.
struct ScriptRunner::Impl {
    struct QueuedAnswer {
        MessageAnswer answer;
        std::optional<std::string> text;
        int line;
    };

    Impl(Script s, ScriptTarget& t, std::ostream& o) : script(std::move(s)), target(t), out(o) {}

    Host& host() { return target.host(); }
    std::uint32_t now() { return host().clock().tickCount(); }

    void poll();
    bool begin(const ScriptCommand& command);
    bool act(const ScriptCommand& command);
    Check check(const ScriptCommand& command);
    Check checkControl(const ScriptCommand& command);
    Found resolve(const ControlRef& ref, Use use);
    std::size_t findMessage(const std::string& wanted) const;
    std::size_t findBusyText(const std::string& wanted) const;
    MessageAnswer answerMessage(std::string_view text, std::string_view caption,
                                MessageButtons buttons);
    std::optional<std::string> answerFile(const FileChoice& choice);
    bool printTextForm(const ScriptCommand& command);
    void print(int line, const std::string& text);
    void fail(int line, const std::string& text);
    void finish();

    Script script;
    ScriptTarget& target;
    std::ostream& out;
    // The index of the next command to begin; it moves past a command before that command acts.
    std::size_t next = 0;
    const ScriptCommand* waiting = nullptr;  // the command waiting for its condition
    std::uint32_t waitStart = 0;
    std::uint32_t waitLimit = 0;
    // Compared by address through target.showing(); `closingTitle` keeps the title for the failure
    // text.
    const Dialog* closing = nullptr;  // `wait closed`: the dialog on top when it began
    std::string closingTitle;
    std::uint32_t timeout = kDefaultTimeoutMs;
    // Answers for message boxes, used in the order the boxes appear, first queued first used.
    std::deque<QueuedAnswer> answers;
    struct QueuedFile {
        std::optional<std::string> path;  // nothing: cancel
        int line;
    };
    std::deque<QueuedFile> files;
    // Every box's text is appended in answerMessage, whether or not an answer was queued for it.
    std::vector<std::string> messages;  // texts of the boxes not yet used by `expect message`
    std::size_t busyUsed = 0;           // busy texts used up by `expect busy`
    int line = 0;                       // the line of the command begun last
    bool finished = false;
    int exitCode = 0;
};

// Advances the script as far as it can without the event loop: it checks the awaited condition,
// then begins commands until one must wait, acts, or fails. It returns with `waiting` still set
// when the condition has neither come true nor run out of time.
void ScriptRunner::Impl::poll() {
    while (!finished) {
        if (waiting != nullptr) {
            const Check result = check(*waiting);
            if (result.holds) {
                // A satisfied `expect message` uses up the matching box and every earlier one, so
                // a later expectation cannot match the same box again; `expect busy` does the same
                // for busy texts.
                if (waiting->kind == Kind::ExpectMessage) {
                    // The box is used up, and so is every box before it.
                    const std::size_t match = findMessage(waiting->texts[0]);
                    messages.erase(messages.begin(),
                                   messages.begin() + static_cast<std::ptrdiff_t>(match) + 1);
                } else if (waiting->kind == Kind::ExpectBusy) {
                    busyUsed = findBusyText(waiting->texts[0]) + 1;
                }
                waiting = nullptr;
                closing = nullptr;
                continue;
            }
            // Once the program has ended nothing can change any more.
            if (host().quitting() || now() - waitStart >= waitLimit) {
                fail(waiting->line, result.failure);
            }
            return;
        }
        if (next >= script.commands.size()) {
            finish();
            return;
        }
        // The operator's actions wait while the window waits for a job, as a real operator's
        // clicks would; expectations and waits go on meanwhile.
        if (isAction(script.commands[next].kind) && target.busy() && !host().quitting()) {
            return;
        }
        // The position moves on before the command acts: an action may open a modal dialog
        // whose loop polls again and runs the commands after it.
        const ScriptCommand& command = script.commands[next++];
        line = command.line;
        if (!begin(command)) {
            return;
        }
    }
}

// Starts a command; false when poll() must return (after an operator action, which gives the
// program one turn before the next command, or after a failure).
bool ScriptRunner::Impl::begin(const ScriptCommand& command) {
    switch (command.kind) {
        case Kind::Click:
        case Kind::Type:
        case Kind::Choose:
        case Kind::Scroll:
        case Kind::Close:
            // act() reports its own failures, so its result is not needed here; returning false
            // gives the program a turn before the next command.
            act(command);
            return false;
        case Kind::Answer:
            answers.push_back({command.answer,
                               command.texts.empty() ? std::nullopt
                                                     : std::optional<std::string>(command.texts[0]),
                               command.line});
            return true;
        case Kind::File:
            files.push_back({command.texts.empty() ? std::nullopt
                                                   : std::optional<std::string>(command.texts[0]),
                             command.line});
            return true;
        case Kind::Timeout:
            timeout = command.milliseconds;
            return true;
        case Kind::Screenshot: {
            Dialog* top = target.topDialog();
            if (top == nullptr) {
                fail(command.line, "expected a dialog to save, found no dialog");
                return false;
            }
            std::string note;
            // A screenshot the target cannot take is noted on the output and does not fail the
            // script.
            if (!target.screenshot(*top, command.texts[0], note)) {
                print(command.line, "screenshot skipped (" + note + ")");
            }
            return true;
        }
        case Kind::Print:
            return printTextForm(command);
        case Kind::Wait:
            // A `wait` holds once its milliseconds have passed, and check() tests that before
            // poll() tests the limit, so a plain wait never fails for lack of time.
            waitLimit = command.milliseconds;
            break;
        case Kind::WaitClosed:
            // With no dialog showing, `closing` is null and the wait holds at once.
            closing = target.topDialog();
            closingTitle = closing != nullptr ? closing->form().title() : std::string();
            waitLimit = timeout;
            break;
        default:
            waitLimit = timeout;
            break;
    }
    waiting = &command;
    waitStart = now();
    return true;
}

bool ScriptRunner::Impl::act(const ScriptCommand& command) {
    // Once the program quits, an operator action can only fail.
    if (host().quitting()) {
        fail(command.line, "expected the program to run, found the program ended");
        return false;
    }
    if (command.kind == Kind::Close) {
        Dialog* top = target.topDialog();
        if (top == nullptr) {
            fail(command.line, "expected a dialog to close, found no dialog");
            return false;
        }
        target.close(*top);
        return true;
    }
    // Close was handled above, so the only kind that reaches the last branch is Choose.
    const Use use = command.kind == Kind::Click    ? Use::Click
                    : command.kind == Kind::Type   ? Use::Type
                    : command.kind == Kind::Scroll ? Use::Scroll
                                                   : Use::Choose;
    const std::string expected =
        "expected to " + std::string(verb(use)) + " " + describe(command.ref) + ", ";
    const Found found = resolve(command.ref, use);
    if (found.control == nullptr) {
        fail(command.line, expected + found.problem);
        return false;
    }
    // A control that is both disabled and hidden is reported as disabled.
    if (!found.control->enabled || !found.control->visible) {
        fail(command.line,
             expected + "found it " + (found.control->enabled ? "hidden" : "disabled"));
        return false;
    }
    const std::string id = found.control->definition.id;
    switch (use) {
        case Use::Click:
            target.click(*found.dialog, id);
            break;
        case Use::Type:
            target.type(*found.dialog, id, command.texts[0]);
            break;
        case Use::Choose: {
            const auto& items = found.control->items;
            // The item must equal the script's text exactly; its position in the list is what the
            // target receives.
            const auto item = std::find(items.begin(), items.end(), command.texts[0]);
            if (item == items.end()) {
                fail(command.line, "expected item " + quoted(command.texts[0]) + " in " +
                                       describe(command.ref) + ", found " +
                                       (items.empty() ? "no items" : quotedList(items)));
                return false;
            }
            target.choose(*found.dialog, id, static_cast<int>(item - items.begin()));
            break;
        }
        case Use::Scroll:
            target.scroll(*found.dialog, id, command.direction);
            break;
        case Use::Inspect:
            break;
    }
    return true;
}

// Looks only in the top dialog. An @ID matches the control's id alone; a label must equal the
// control's label, and a container, when given, must be among the control's containers. #N then
// counts among the matches that survive the filtering below.
Found ScriptRunner::Impl::resolve(const ControlRef& ref, Use use) {
    Found found;
    Dialog* top = target.topDialog();
    if (top == nullptr) {
        found.problem = "found no dialog";
        return found;
    }
    const std::string where = " in dialog " + quoted(top->form().title());
    std::vector<const ControlState*> matches;
    for (const ControlState& control : top->form().controls()) {
        const bool named =
            ref.id.empty() ? control.label == ref.label &&
                                 (ref.container.empty() ||
                                  std::find(control.containers.begin(), control.containers.end(),
                                            ref.container) != control.containers.end())
                           : control.definition.id == ref.id;
        if (named) {
            matches.push_back(&control);
        }
    }
    if (matches.empty()) {
        found.problem = "found no control " + describe(ref) + where;
        return found;
    }
    // Filters the matches only when at least one would remain, so a preference never empties the
    // list.
    const auto keepIfAny = [&](auto keep) {
        if (std::any_of(matches.begin(), matches.end(), keep)) {
            std::erase_if(matches, [&](const ControlState* c) { return !keep(c); });
        }
    };
    // Interactive controls come before static ones, and then visible ones before hidden ones. E.g.
    // for `expect text "Port"`, with a static label and an edit both labelled Port, the edit is
    // chosen.
    const auto prefer = [&] {
        keepIfAny([](const ControlState* c) { return !isStatic(c->definition.kind); });
        keepIfAny([](const ControlState* c) { return c->visible; });
    };
    // For an action, the error names the kind of control the reference would have meant; e.g.
    // clicking a label that only an edit field also carries gives "found an edit field".
    if (use != Use::Inspect) {
        if (std::none_of(matches.begin(), matches.end(),
                         [&](const ControlState* c) { return suits(use, c->definition.kind); })) {
            prefer();
            found.problem = "found " + std::string(kindName(matches.front()->definition.kind));
            return found;
        }
        std::erase_if(matches,
                      [&](const ControlState* c) { return !suits(use, c->definition.kind); });
    }
    prefer();
    // The index is at least 1 here, so index - 1 below is a valid position once this test passes.
    if (static_cast<std::size_t>(ref.index) > matches.size()) {
        found.problem = "found only " + std::to_string(matches.size()) + " such control" +
                        (matches.size() == 1 ? "" : "s") + where;
        return found;
    }
    found.dialog = top;
    found.control = matches[static_cast<std::size_t>(ref.index) - 1];
    return found;
}

Check ScriptRunner::Impl::check(const ScriptCommand& command) {
    Check result;
    switch (command.kind) {
        case Kind::Wait:
            // A wait also holds when the program quits, since nothing further can happen then.
            result.holds = now() - waitStart >= command.milliseconds || host().quitting();
            return result;
        case Kind::WaitClosed:
            // The condition holds when the dialog on top at the start is gone, when there was
            // none, or when the program quits.
            result.holds = closing == nullptr || host().quitting() || !target.showing(*closing);
            result.failure =
                "expected dialog " + quoted(closingTitle) + " to close, found it still open";
            return result;
        case Kind::ExpectDialog: {
            Dialog* top = target.topDialog();
            result.holds = top != nullptr && top->form().title() == command.texts[0];
            result.failure =
                "expected dialog " + quoted(command.texts[0]) + ", found " +
                (top == nullptr ? "no dialog" : "dialog " + quoted(top->form().title()));
            return result;
        }
        case Kind::ExpectMessage: {
            const std::string& wanted = command.texts[0];
            // A match is a substring of any box not yet used, including boxes shown before this
            // expectation began.
            result.holds = findMessage(wanted) < messages.size();
            result.failure = "expected a message containing " + quoted(wanted) + ", found " +
                             (messages.empty() ? "no message" : quotedList(messages));
            return result;
        }
        case Kind::ExpectBusy: {
            const std::string& wanted = command.texts[0];
            const std::vector<std::string> shown = target.busyTexts();
            result.holds = findBusyText(wanted) < shown.size();
            // busyUsed may exceed the number of texts the target now reports; min keeps the
            // failure list's start inside the vector.
            const std::vector<std::string> unused(
                shown.begin() + static_cast<std::ptrdiff_t>(std::min(busyUsed, shown.size())),
                shown.end());
            result.failure = "expected a busy indication showing " + quoted(wanted) + ", found " +
                             (unused.empty() ? "none" : quotedList(unused));
            return result;
        }
        case Kind::ExpectProgress: {
            const std::string& wanted = command.texts[0];
            Dialog* top = target.topDialog();
            std::vector<std::string> lines;
            bool haveList = false;
            // The lines are the items of every list box in the top dialog, in control order; a
            // line must equal the text exactly.
            if (top != nullptr) {
                for (const ControlState& control : top->form().controls()) {
                    if (control.definition.kind == ControlKind::ListBox) {
                        haveList = true;
                        lines.insert(lines.end(), control.items.begin(), control.items.end());
                    }
                }
            }
            result.holds = std::find(lines.begin(), lines.end(), wanted) != lines.end();
            result.failure = "expected progress " + quoted(wanted) + ", found " +
                             (top == nullptr ? "no dialog"
                              : !haveList ? "no list box in dialog " + quoted(top->form().title())
                              : lines.empty() ? "an empty list"
                                              : quotedList(lines));
            return result;
        }
        default:
            return checkControl(command);
    }
}

// Builds the "expected ..." half of the message first, so it serves both when no control is found
// and when the control differs.
Check ScriptRunner::Impl::checkControl(const ScriptCommand& command) {
    const std::string ref = describe(command.ref);
    std::string expected;
    switch (command.kind) {
        case Kind::ExpectText:
            expected = "expected text " + quoted(command.texts[0]) + " in " + ref;
            break;
        case Kind::ExpectChecked:
            expected = "expected " + ref + " checked";
            break;
        case Kind::ExpectUnchecked:
            expected = "expected " + ref + " unchecked";
            break;
        case Kind::ExpectEnabled:
            expected = "expected " + ref + " enabled";
            break;
        case Kind::ExpectDisabled:
            expected = "expected " + ref + " disabled";
            break;
        case Kind::ExpectItems:
            expected = "expected items " +
                       (command.texts.empty() ? std::string("none") : quotedList(command.texts)) +
                       " in " + ref;
            break;
        default:
            expected = "expected selected " + quoted(command.texts[0]) + " in " + ref;
            break;
    }
    Check result;
    const Found found = resolve(command.ref, Use::Inspect);
    if (found.control == nullptr) {
        result.failure = expected + ", " + found.problem;
        return result;
    }
    const ControlState& control = *found.control;
    std::string seen;
    switch (command.kind) {
        case Kind::ExpectText:
            seen = quoted(shownText(control));
            result.holds = shownText(control) == command.texts[0];
            break;
        case Kind::ExpectChecked:
        case Kind::ExpectUnchecked:
            seen = control.checked ? "checked" : "unchecked";
            // The same comparison serves both kinds: checked must equal whether the command is
            // ExpectChecked.
            result.holds = control.checked == (command.kind == Kind::ExpectChecked);
            break;
        case Kind::ExpectEnabled:
        case Kind::ExpectDisabled:
            seen = control.enabled ? "enabled" : "disabled";
            result.holds = control.enabled == (command.kind == Kind::ExpectEnabled);
            break;
        case Kind::ExpectItems:
            seen = control.items.empty() ? "no items" : quotedList(control.items);
            // The items must match in count, order and text.
            result.holds = control.items == command.texts;
            break;
        default: {
            const bool selected =
                control.selection >= 0 &&
                static_cast<std::size_t>(control.selection) < control.items.size();
            // With no valid selection the item compares as an empty text.
            const std::string item =
                selected ? control.items[static_cast<std::size_t>(control.selection)] : "";
            seen = selected ? quoted(item) : "no selection";
            result.holds = item == command.texts[0];
            break;
        }
    }
    result.failure = expected + ", found " + seen;
    return result;
}

// The index of the first box not yet used that contains `wanted`; messages.size() for none.
std::size_t ScriptRunner::Impl::findMessage(const std::string& wanted) const {
    // The first not-yet-used box whose text contains `wanted`; poll() then erases up to and
    // including that index.
    const auto match = std::find_if(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.find(wanted) != std::string::npos;
    });
    return static_cast<std::size_t>(match - messages.begin());
}

// The index of the first busy text not yet used that contains `wanted`; the number of texts for
// none.
std::size_t ScriptRunner::Impl::findBusyText(const std::string& wanted) const {
    const std::vector<std::string> shown = target.busyTexts();
    // Texts before busyUsed were taken by earlier `expect busy` commands and are skipped.
    for (std::size_t i = busyUsed; i < shown.size(); ++i) {
        if (shown[i].find(wanted) != std::string::npos) {
            return i;
        }
    }
    return shown.size();
}

// Answers a box from the front of the queue and writes a line for it on the output. A failure
// still gives the box fallbackAnswer's answer, so the program can go on while the host quits.
MessageAnswer ScriptRunner::Impl::answerMessage(std::string_view text, std::string_view caption,
                                                MessageButtons buttons) {
    // Recorded before any check, so `expect message` can still match a box whose answer failed.
    messages.emplace_back(text);
    const MessageAnswer fallback = fallbackAnswer(buttons);
    const std::string box = "message " + quoted(caption) + ": " + escapeText(text);
    const auto answerWith = [&](MessageAnswer answer) {
        out << messageBoxLine(caption, text, answer) << '\n' << std::flush;
        return answer;
    };
    // After the script has ended, boxes take the fallback answer without a further failure.
    if (finished) {
        return answerWith(fallback);
    }
    if (answers.empty()) {
        answerWith(fallback);
        // A box shown before the first command is charged to the first command.
        const int atLine = line != 0 || script.commands.empty() ? line : script.commands[0].line;
        fail(atLine, "expected an answer queued for " + box + ", found none");
        return fallback;
    }
    // The queued answer is used up even when it does not fit this box.
    const QueuedAnswer queued = answers.front();
    answers.pop_front();
    if (queued.text && text.find(*queued.text) == std::string_view::npos) {
        answerWith(fallback);
        fail(queued.line,
             "expected a message containing " + quoted(*queued.text) + ", found " + box);
        return fallback;
    }
    // The queued answer must be among the box's buttons; e.g. `answer yes` for an ok/cancel box
    // fails with "(ok/cancel)" added to the message.
    if (!offers(buttons, queued.answer)) {
        answerWith(fallback);
        fail(queued.line, "expected a message box offering " +
                              std::string(answerName(queued.answer)) + ", found " + box + " (" +
                              std::string(buttonNames(buttons)) + ")");
        return fallback;
    }
    return answerWith(queued.answer);
}

// Answers a file chooser with the next queued path or cancel, in the order the `file` commands
// came. Unlike boxes, the chooser's caption is not checked.
std::optional<std::string> ScriptRunner::Impl::answerFile(const FileChoice& choice) {
    const auto answerWith = [&](std::optional<std::string> path) {
        out << "file " << quoted(choice.caption) << " -> "
            << (path ? quoted(*path) : std::string("cancel")) << '\n'
            << std::flush;
        return path;
    };
    // After the script has ended, every chooser is cancelled without a further failure.
    if (finished) {
        return answerWith(std::nullopt);
    }
    if (files.empty()) {
        answerWith(std::nullopt);
        fail(line, "expected a file queued for the file chooser " + quoted(choice.caption) +
                       ", found none");
        return std::nullopt;
    }
    const QueuedFile queued = files.front();
    files.pop_front();
    return answerWith(queued.path);
}

// `print`: the top dialog's content as plain text, as it stands, on the output.
bool ScriptRunner::Impl::printTextForm(const ScriptCommand& command) {
    Dialog* top = target.topDialog();
    if (top == nullptr) {
        fail(command.line, "expected a dialog to print, found no dialog");
        return false;
    }
    const std::string text = top->textForm();
    if (text.empty()) {
        fail(command.line, "expected a dialog with a text form to print, found dialog " +
                               quoted(top->form().title()) + ", which has none");
        return false;
    }
    out << text;
    // Ends the printed text with a newline, so the next output line starts on a line of its own.
    if (text.back() != '\n') {
        out << '\n';
    }
    out << std::flush;
    return true;
}

// Writes "file:line: text" and flushes, so the line appears before anything the program writes
// afterwards.
void ScriptRunner::Impl::print(int atLine, const std::string& text) {
    out << script.fileName << ':' << atLine << ": " << text << '\n' << std::flush;
}

// Clearing `waiting` and setting `finished` stops poll(), and later boxes and choosers get
// fallbacks; the host is asked to quit with 1.
void ScriptRunner::Impl::fail(int atLine, const std::string& text) {
    print(atLine, text);
    finished = true;
    exitCode = 1;
    waiting = nullptr;
    host().quit(1);
}

void ScriptRunner::Impl::finish() {
    finished = true;
    exitCode = 0;
    host().quit(0);
}

// The state lives in a shared Impl held by impl_.
ScriptRunner::ScriptRunner(Script script, ScriptTarget& target, std::ostream& out)
    : impl_(std::make_shared<Impl>(std::move(script), target, out)) {}

std::optional<std::string> ScriptRunner::answerFile(const FileChoice& choice) {
    return impl_->answerFile(choice);
}

void ScriptRunner::poll() {
    impl_->poll();
}

// When the host should poll next, in clock ticks. Nothing comes back once the run has finished,
// and `now` comes back when a command is ready or its condition already holds.
std::optional<std::uint32_t> ScriptRunner::wakeAt() const {
    if (impl_->finished) {
        return std::nullopt;
    }
    // Every deadline below is computed from this one reading of the clock.
    const std::uint32_t now = impl_->now();
    // Ready for the next command, or the awaited condition came true (perhaps in a nested loop
    // after the last poll): poll at once.
    if (impl_->waiting == nullptr || impl_->check(*impl_->waiting).holds) {
        return now;
    }
    // Hosts compare deadlines as signed differences: one further than 2^31 - 1 ms away is
    // reported in steps.
    const std::uint32_t elapsed = now - impl_->waitStart;
    // The time left before the awaited command runs out, 0 once it has. E.g. a 120000 ms limit
    // with 30000 ms passed gives now + 90000.
    const std::uint32_t left = elapsed >= impl_->waitLimit ? 0 : impl_->waitLimit - elapsed;
    // A limit such as `timeout 4000000000` is capped at 2147483647 ms; at that wake-up poll()
    // finds time still left, and this method then gives the rest.
    return now + std::min<std::uint32_t>(left, 0x7FFFFFFFu);
}

MessageAnswer ScriptRunner::answerMessage(std::string_view text, std::string_view caption,
                                          MessageButtons buttons) {
    return impl_->answerMessage(text, caption, buttons);
}

bool ScriptRunner::finished() const {
    return impl_->finished;
}

int ScriptRunner::exitCode() const {
    return impl_->exitCode;
}

}  // namespace kvx::ui
