/*
 * Tests the dialog script language and the runner that plays it against dialogs with no screen.
 * Script::parse turns text into ScriptCommands that carry their line numbers, or it returns
 * nothing and gives a "file:line: problem" error. A ScriptRunner is attached to a HeadlessHost
 * with setScript and steps through the commands while host.run() drives the dialog shown with
 * showModeless. host.run() returns the exit code, and the script must be detached after it
 * returns. Settings and the modal NameEntry it opens provide the controls, timers, message boxes
 * and busy job the commands act on. Time comes from a ManualClock, so each test can check exactly
 * how many ticks the runner let the program run.
 */
#include "ui/script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx::ui {
namespace {

using Kind = ScriptCommand::Kind;

// ---------------------------------------------------------------------------------------------
// Parser

struct GoodLine {
    const char* text;
    Kind kind;
    // The aggregate order is {id, label, container, index}, and a case with no #N expects index 1.
    // An empty {} is compared field by field too, so a command without a control must leave ref as
    // a default-constructed one.
    ControlRef ref;
    std::vector<std::string> texts;
    // Every case that doesn't name these three fields still compares them. So a command that
    // doesn't use them must leave milliseconds at 0, answer at Ok and direction at Up.
    std::uint32_t milliseconds = 0;
    MessageAnswer answer = MessageAnswer::Ok;
    ScrollDirection direction = ScrollDirection::Up;
};

TEST(ScriptParse, ReadsEveryCommand) {
    const std::vector<GoodLine> cases = {
        {"click \"OK\"", Kind::Click, {"", "OK", "", 1}, {}},
        {"  click \"Lines\" in \"Stream 3\" #2  # second one",
         Kind::Click,
         {"", "Lines", "Stream 3", 2},
         {}},
        {"click \"Lines\" #12 in \"Stream 3\"", Kind::Click, {"", "Lines", "Stream 3", 12}, {}},
        {"click @ip_1", Kind::Click, {"ip_1", "", "", 1}, {}},
        {"click @ok #2", Kind::Click, {"ok", "", "", 1}, {}},  // #2 is a comment here
        {"type \"Com\" \"2\"", Kind::Type, {"", "Com", "", 1}, {"2"}},
        {"type \"in\" in \"in\" \"\\\"x\\\" \\\\ \\n\\r\\t#\"",
         Kind::Type,
         {"", "in", "in", 1},
         {"\"x\" \\ \n\r\t#"}},
        {"choose \"Mode\" \"625\"", Kind::Choose, {"", "Mode", "", 1}, {"625"}},
        {"scroll \"Repeat\" in \"Timing\" down",
         Kind::Scroll,
         {"", "Repeat", "Timing", 1},
         {},
         0,
         MessageAnswer::Ok,
         ScrollDirection::Down},
        {"scroll @bar up  # one second more", Kind::Scroll, {"bar", "", "", 1}, {}},
        {"close", Kind::Close, {}, {}},
        {"answer yes", Kind::Answer, {}, {}, 0, MessageAnswer::Yes},
        {"answer no \"Do you wish to continue?\"",
         Kind::Answer,
         {},
         {"Do you wish to continue?"},
         0,
         MessageAnswer::No},
        {"answer cancel", Kind::Answer, {}, {}, 0, MessageAnswer::Cancel},
        {"answer ok # fine", Kind::Answer, {}, {}, 0, MessageAnswer::Ok},
        {"expect dialog \"Connection\"", Kind::ExpectDialog, {}, {"Connection"}},
        {"expect text \"Insert Block\" \"5-22 & 318-335\"",
         Kind::ExpectText,
         {"", "Insert Block", "", 1},
         {"5-22 & 318-335"}},
        {"expect checked @keep", Kind::ExpectChecked, {"keep", "", "", 1}, {}},
        {"expect unchecked \"LAN\"", Kind::ExpectUnchecked, {"", "LAN", "", 1}, {}},
        {"expect enabled \"OK\" #3", Kind::ExpectEnabled, {"", "OK", "", 3}, {}},
        {"expect disabled \"OK\" in \"Port\"", Kind::ExpectDisabled, {"", "OK", "Port", 1}, {}},
        {"expect items \"Mode\" \"525\" \"625\"",
         Kind::ExpectItems,
         {"", "Mode", "", 1},
         {"525", "625"}},
        {"expect items \"Mode\"", Kind::ExpectItems, {"", "Mode", "", 1}, {}},
        {"expect selected \"Mode\" \"625\"", Kind::ExpectSelected, {"", "Mode", "", 1}, {"625"}},
        {"expect message \"Request timed out\"", Kind::ExpectMessage, {}, {"Request timed out"}},
        {"expect progress \"Logged into Encoder\"",
         Kind::ExpectProgress,
         {},
         {"Logged into Encoder"}},
        {"expect busy \"step 2 of 2\"", Kind::ExpectBusy, {}, {"step 2 of 2"}},
        {"wait 200", Kind::Wait, {}, {}, 200},
        {"wait 4294967295", Kind::Wait, {}, {}, 4294967295u},
        {"wait closed", Kind::WaitClosed, {}, {}},
        {"timeout 5000", Kind::Timeout, {}, {}, 5000},
        {"screenshot \"shots/main.png\"", Kind::Screenshot, {}, {"shots/main.png"}},
    };
    // Each case is a single line, so the parser must give exactly one command, numbered 1.
    for (const GoodLine& c : cases) {
        std::string error;
        const auto script = Script::parse(c.text, "run.txt", error);
        // ASSERT rather than EXPECT, because commands[0] below would be out of range if parsing
        // failed or gave no command.
        ASSERT_TRUE(script) << c.text << ": " << error;
        ASSERT_EQ(script->commands.size(), 1u) << c.text;
        const ScriptCommand& command = script->commands[0];
        EXPECT_EQ(command.kind, c.kind) << c.text;
        EXPECT_EQ(command.line, 1) << c.text;
        EXPECT_EQ(command.ref.id, c.ref.id) << c.text;
        EXPECT_EQ(command.ref.label, c.ref.label) << c.text;
        EXPECT_EQ(command.ref.container, c.ref.container) << c.text;
        EXPECT_EQ(command.ref.index, c.ref.index) << c.text;
        EXPECT_EQ(command.texts, c.texts) << c.text;
        EXPECT_EQ(command.milliseconds, c.milliseconds) << c.text;
        EXPECT_EQ(command.answer, c.answer) << c.text;
        EXPECT_EQ(command.direction, c.direction) << c.text;
    }
}

TEST(ScriptParse, KeepsLineNumbersAcrossCommentsAndBlankLines) {
    std::string error;
    // The lines are: 1 a comment ending in CRLF, 2 a bare CRLF, 3 the click, 4 only spaces, 5 a
    // comment holding quotes, 6 the wait with no final line end. The expected numbers 3 and 6 show
    // that CRLF counts as one line end and that skipped lines are still counted.
    const auto script = Script::parse(
        "# start\r\n\r\nclick \"LAN\"\n   \n# \"quoted\"\nwait closed", "a.txt", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->fileName, "a.txt");
    ASSERT_EQ(script->commands.size(), 2u);
    EXPECT_EQ(script->commands[0].line, 3);
    EXPECT_EQ(script->commands[1].line, 6);
    // Empty input is not an error; it parses to a script.
    ASSERT_TRUE(Script::parse("", "empty.txt", error));
}

TEST(ScriptParse, RejectsBadLinesNamingFileLineAndProblem) {
    // Each message is matched as a prefix only. That lets an entry hold just the start of a longer
    // message, such as the list of commands after "the commands are click, type".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"clik \"OK\"", "run.txt:2: unknown command 'clik'; the commands are click, type"},
        {"\"OK\"",
         "run.txt:2: expected a command (click, type, choose, scroll, close, answer, file, "
         "expect, wait, timeout, screenshot and print), found '\"OK\"'"},
        {"click",
         "run.txt:2: click needs a control: \"LABEL\", \"LABEL\" in \"NAME\", "
         "\"LABEL\" #N or @ID, found the end of the line"},
        {"click OK", "run.txt:2: click needs a control"},
        {"click @", "run.txt:2: @ needs a control id, as in @ok"},
        {"click \"OK", "run.txt:2: a text is not closed: the closing \" is missing"},
        {"click \"O\\qK\"", "run.txt:2: unknown escape \\q in a text"},
        {"click \"OK\" #0", "run.txt:2: #N counts the matches from 1 to 100000 (found #0)"},
        {"click \"OK\" #100001", "run.txt:2: #N counts the matches from 1 to 100000"},
        {"click \"OK\" in",
         "run.txt:2: `in` needs a group or row name in double quotes, found "
         "the end of the line"},
        {"click \"OK\" now", "run.txt:2: unexpected 'now' after the command"},
        {"type \"Com\"",
         "run.txt:2: type needs the text to type after the control in double "
         "quotes, found the end of the line"},
        {"type \"Com\" 2",
         "run.txt:2: type needs the text to type after the control in double "
         "quotes, found '2'"},
        {"choose \"Mode\"", "run.txt:2: choose needs the item to choose"},
        {"scroll up", "run.txt:2: scroll needs a control: \"LABEL\""},
        {"scroll \"Repeat\"",
         "run.txt:2: scroll needs up or down after the control, found the end of the line"},
        {"scroll \"Repeat\" left",
         "run.txt:2: scroll needs up or down after the control, "
         "found 'left'"},
        {"scroll \"Repeat\" up 2", "run.txt:2: unexpected '2' after the command"},
        {"close \"Connection\"", "run.txt:2: unexpected '\"Connection\"' after the command"},
        {"answer maybe", "run.txt:2: answer needs yes, no, ok or cancel, found 'maybe'"},
        {"answer", "run.txt:2: answer needs yes, no, ok or cancel, found the end of the line"},
        {"answer yes please",
         "run.txt:2: answer takes the text of the message box in double "
         "quotes, found 'please'"},
        {"expect",
         "run.txt:2: unknown expectation, found the end of the line; expect one of "
         "dialog, text"},
        {"expect title \"X\"", "run.txt:2: unknown expectation 'title'; expect one of dialog"},
        {"expect dialog", "run.txt:2: expect dialog needs the title in double quotes"},
        {"expect text \"A\"", "run.txt:2: expect needs the expected text after the control"},
        {"expect checked", "run.txt:2: expect checked needs a control"},
        {"expect items \"Mode\" \"a\" b",
         "run.txt:2: expect items needs the items in double "
         "quotes, found 'b'"},
        {"wait", "run.txt:2: wait needs milliseconds or `closed`, found the end of the line"},
        {"wait soon", "run.txt:2: wait needs milliseconds or `closed`"},
        {"wait 4294967296", "run.txt:2: a number must be at most 4294967295"},
        {"wait 10 closed", "run.txt:2: unexpected 'closed' after the command"},
        {"timeout", "run.txt:2: timeout needs milliseconds, found the end of the line"},
        {"timeout -5", "run.txt:2: timeout needs milliseconds, found '-5'"},
        {"screenshot main.png",
         "run.txt:2: screenshot needs the PNG file name in double quotes, "
         "found 'main.png'"},
    };
    for (const auto& [line, message] : cases) {
        std::string error;
        const auto script =
            Script::parse(std::string("close\n") + line + "\nclose\n", "run.txt", error);
        EXPECT_FALSE(script) << line;
        // rfind(message, 0) can only find a match at position 0, so it returns 0 exactly when
        // error starts with message.
        EXPECT_EQ(error.rfind(message, 0), 0u) << line << "\n  got: " << error;
    }
}

// ---------------------------------------------------------------------------------------------
// Runner on the headless host

// A small modal dialog: a name to enter; OK refuses an empty name; "Later" closes it itself
// 700 ms afterwards.
class NameEntry : public Dialog {
  public:
    // The name edit's width of 8 is why, in the nested-modal test, an 11-character typed name
    // reads back as its first 8 characters.
    NameEntry()
        : Dialog({"name_entry", "Name Entry",
                  column({labelledRow("Name", {edit("name", "", 8)}),
                          row({button("ok", "OK"), button("cancel", "Cancel"),
                               button("later", "Later")})})}) {}

    // The end codes are 1 for OK, 2 for Cancel and 3 when the timer fires. The close test shows
    // that the close box gives 0.
    void onCommand(std::string_view id, Notification) override {
        if (id == "ok") {
            // An empty name raises an error box and returns without ending, so the dialog stays
            // open. A script that clicks OK must therefore have an ok answer queued.
            if (form().text("name").empty()) {
                host().messageBox(this, "Name missing", "Error", MessageButtons::Ok,
                                  MessageIcon::Error);
                return;
            }
            end(1);
        } else if (id == "cancel") {
            end(2);
        } else if (id == "later") {
            // The first firing of timer 1 ends the dialog, so it is never killed. "wait closed"
            // sees it close 700 ms after the click.
            host().setTimer(*this, 1, 700);
        }
    }
    void onTimer(int) override { end(3); }
};

// The main dialog of the tests: a little of everything the configurator's dialogs have.
class Settings : public Dialog {
  public:
    // Both groups hold a "Lines" edit and an "Enabled" check box, so scripts must tell them apart
    // with `in "Stream N"` or #N. The "Repeat" row holds two scroll bars, "Repeat" #1 and #2. The
    // tests reach the "Status" label through @status_label.
    Settings()
        : Dialog(
              {"settings", "Settings",
               column({
                   group("port_group", "Port",
                         {labelledRow("Com", {edit("com", "", 2)}),
                          row({radioButton("lan", "LAN"), radioButton("serial", "Serial")})}),
                   group("s3", "Stream 3",
                         {labelledRow("Lines", {edit("lines3", "")}), checkBox("on3", "Enabled")}),
                   group("s4", "Stream 4",
                         {labelledRow("Lines", {edit("lines4", "")}), checkBox("on4", "Enabled")}),
                   label("status_label", "Status"),
                   readOnlyEdit("status", "Status"),
                   dropDown("mode", "Mode"),
                   labelledRow("Repeat", {scrollBar("repeat", ""), scrollBar("fixed", "")}),
                   listBox("progress", "Progress"),
                   row({button("ask", "Ask"), button("open", "Open"), button("start", "Start"),
                        button("apply", "Apply"), button("rename", "Rename"),
                        button("upload", "Upload"), button("exit", "Exit")}),
               })}) {}

    // These start values drive many expectations. Mode starts on "525". Apply stays disabled until
    // the third timer step. Repeat runs from 0 to 3. The second bar is disabled, so scrolling
    // "Repeat" #2 fails. Status starts as "idle".
    void onInit() override {
        form().addItem("mode", "525");
        form().addItem("mode", "625");
        form().setSelection("mode", 0);
        form().setEnabled("apply", false);
        form().setText("status", "idle");
        form().setScrollRange("repeat", 0, 3);
        form().setEnabled("fixed", false);
    }

    void onCommand(std::string_view id, Notification notification) override {
        Form& f = form();
        // Status changes only on focus loss, so typing into "Com" must end with the field losing
        // focus. Typing "123" into the 2-wide field yields "com 12".
        if (id == "com" && notification == Notification::FocusLoss) {
            f.setText("status", "com " + f.text("com"));
        } else if (id == "mode") {
            f.setText("status", "mode " + f.selectedText("mode"));
        } else if (id == "repeat") {
            // The bar moves only when the dialog moves it.
            const bool up = notification == Notification::ScrollLineUp;
            // Up adds 1 and down subtracts 1. The tour scrolls up twice, from 0 to 2, then down
            // once, to 1.
            f.setScrollPosition("repeat", f.scrollPosition("repeat") + (up ? 1 : -1));
            f.setText("status", up ? "up" : "down");
        } else if (id == "ask") {
            // Only a Yes answer leads to the second "Info" box. How many boxes a click shows
            // therefore depends on the answers the script queued.
            const MessageAnswer answer =
                host().messageBox(this, "Store anyway?\nDo you wish to continue?", "Warning",
                                  MessageButtons::YesNo, MessageIcon::Question);
            f.setText("status", answer == MessageAnswer::Yes ? "yes" : "no");
            if (answer == MessageAnswer::Yes) {
                host().messageBox(this, "Stored", "Info", MessageButtons::Ok,
                                  MessageIcon::Information);
            }
        } else if (id == "open") {
            // The child lives on this stack frame for the nested modal loop. runModal returns the
            // code passed to end, which gives a status such as "child 1 " followed by the typed
            // name.
            NameEntry child;
            const int result = host().runModal(child, this);
            f.setText("status",
                      "child " + std::to_string(result) + " " + child.form().text("name"));
        } else if (id == "start") {
            // The counter is reset on each start. Every 200 ms, onTimer adds a step to Progress,
            // and it kills the timer after the third step, 600 ms after the click.
            steps_ = 0;
            host().setTimer(*this, 1, 200);
        } else if (id == "apply") {
            f.setText("status", "applied");
        } else if (id == "rename") {
            // After Rename, "Apply" is found only as "Store", so clicking "Apply" finds no
            // control. Clicking "Start" finds the control hidden.
            f.setLabel("apply", "Store");
            f.setVisible("start", false);
        } else if (id == "upload") {
            // Two steps of 500 ms, unless the program ends under the job. Each slice also takes
            // a real millisecond, so that the script runs while the job does.
            Clock& clock = host().clock();
            // Each step is 50 slices of 10 clock milliseconds, so two steps are 1000 ms. That is
            // the elapsed time the busy tests expect. The status text is set only once runBusy has
            // returned.
            host().runBusy(this, "Uploading", "", [&clock](BusyStatus& status) {
                for (std::size_t step = 1; step <= 2 && !status.stopRequested(); ++step) {
                    // Before step 1 the report is "Sending KVX: step 1 of 2" with progress 0 of 2,
                    // and before step 2 it is "... step 2 of 2" with 1 of 2. The busy expectations
                    // look for these texts.
                    status.report("Sending KVX: step " + std::to_string(step) + " of 2", step - 1,
                                  2);
                    for (int slice = 0; slice < 50 && !status.stopRequested(); ++slice) {
                        clock.sleep(10);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
            });
            f.setText("status", "uploaded");
        } else if (id == "exit") {
            // Quitting with 0 ends host.run; any script commands left are then handled by the
            // ended-program rules tested below.
            host().quit(0);
        }
    }

    void onTimer(int) override {
        // The pre-increment numbers the items from 1: "Step 1" at 200 ms, "Step 2" at 400 ms,
        // "Step 3" at 600 ms.
        form().addItem("progress", "Step " + std::to_string(++steps_));
        if (steps_ == 3) {
            host().killTimer(*this, 1);
            form().setEnabled("apply", true);
        }
    }

  private:
    // Counts the timer firings since the last click on "Start".
    int steps_ = 0;
};

// One clock, host and Settings dialog per test. Tests that need several independent runs build
// their own clock and host instead of reusing these.
class ScriptRun : public ::testing::Test {
  protected:
    struct Result {
        int exitCode;
        std::string out;
        std::uint32_t elapsed;
    };

    // On a parse error this returns exit code 2 and the error text without running anything.
    Result run(std::string_view text) {
        std::string error;
        auto script = Script::parse(text, "run.txt", error);
        EXPECT_TRUE(script) << error;
        if (!script) {
            return {2, error, 0};
        }
        // Elapsed is an unsigned difference, so it stays right if the tick count wraps. For
        // example, a start of 0xFFFFF000 and an end of 0x100 give 0x1100, which is 4352 ticks.
        const std::uint32_t start = clock.tickCount();
        ScriptRunner runner(std::move(*script), host, out);
        host.setScript(&runner);
        host.showModeless(settings);
        const int exitCode = host.run();
        host.setScript(nullptr);
        EXPECT_TRUE(runner.finished());
        // The runner's own exit code must be 1 exactly when the host returned 1, and 0 for any
        // other host result.
        EXPECT_EQ(runner.exitCode(), exitCode == 1 ? 1 : 0);
        return {exitCode, out.str(), clock.tickCount() - start};
    }

    static std::string lastLine(const std::string& text) {
        // For "a\nb\n", end is 3 and the '\n' before it is found at index 1, giving substr(2, 1),
        // which is "b". For "x\n", rfind gives npos, and npos + 1 wraps to 0, giving "x".
        const std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : 0;
        const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
        return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
    }

    // The start lies 4096 ticks below the 32-bit wrap.
    ManualClock clock{0xFFFFF000u};  // the tick count wraps during the longer runs
    std::ostringstream out;
    HeadlessHost host{clock, out};
    Settings settings;
};

TEST_F(ScriptRun, RunsATourOfEveryCommandToTheEnd) {
    // "answer yes" is queued before "Ask" is clicked and matched against text the box contains.
    // "expect text" on the Com edit reads "12" because of its width. A scroll bar's text is its
    // position. "expect message" checks boxes that have already been shown.
    const Result result = run(R"(# a tour of the commands
expect dialog "Settings"
type "Com" "123"
expect text "Com" in "Port" "12"
expect text "Status" "com 12"
click "Serial"
expect checked "Serial"
expect unchecked "LAN"
answer yes "continue"
answer ok
click "Ask"
expect message "Store anyway?"
expect message "Stored"
expect text @status "yes"
choose "Mode" "625"
expect selected "Mode" "625"
expect text "Mode" "625"
expect items "Mode" "525" "625"
type "Lines" in "Stream 4" "5-22 & 318-335"
expect text "Lines" #2 "5-22 & 318-335"
expect text "Lines" in "Stream 3" ""
click "Enabled" in "Stream 4"
expect checked @on4
expect unchecked "Enabled" #1
expect disabled "Apply"
click "Start"
expect progress "Step 3"
expect enabled "Apply"
click "Rename"
click "Store"
expect text "Status" "applied"
expect text "Store" "Store"
expect text @status_label "Status"
click "Open"
expect dialog "Name Entry"
type "Name" "Ann"
click "OK"
expect dialog "Settings"
expect text "Status" "child 1 Ann"
expect text "Repeat" "0"
scroll "Repeat" up
scroll "Repeat" up
expect text "Repeat" "2"
scroll "Repeat" down
expect text "Repeat" #1 "1"
expect text "Status" "down"
screenshot "settings.png"
)");
    EXPECT_EQ(result.exitCode, 0);
    // Each message box is logged as its title and its text, with the line break written as \n,
    // followed by the answer given. The screenshot is not taken on the headless host and is
    // reported with its line, 47.
    EXPECT_EQ(result.out,
              "message \"Warning\": Store anyway?\\nDo you wish to continue? -> yes\n"
              "message \"Info\": Stored -> ok\n"
              "run.txt:47: screenshot skipped (headless)\n");
    // The progress lines came from the 200 ms timer; nothing else let the clock run.
    EXPECT_EQ(result.elapsed, 600u);
    EXPECT_EQ(settings.form().items("progress"),
              (std::vector<std::string>{"Step 1", "Step 2", "Step 3"}));
}

TEST_F(ScriptRun, FailedExpectationsPrintWhatWasExpectedAndFound) {
    // Each case fails at the line given. In the message case, "answer no" lets only one box
    // appear; the first "expect message" uses that box up, so the second finds none.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"type \"Lines\" in \"Stream 3\" \"10-25\"\n"
         "expect text \"Lines\" in \"Stream 3\" \"5-22 & 318-335\"",
         "run.txt:2: expected text \"5-22 & 318-335\" in \"Lines\" in \"Stream 3\", found "
         "\"10-25\""},
        {"expect dialog \"Name Entry\"",
         "run.txt:1: expected dialog \"Name Entry\", found dialog "
         "\"Settings\""},
        {"expect checked \"LAN\"", "run.txt:1: expected \"LAN\" checked, found unchecked"},
        {"click \"LAN\"\nexpect unchecked \"LAN\"",
         "run.txt:2: expected \"LAN\" unchecked, found checked"},
        {"expect enabled \"Apply\"", "run.txt:1: expected \"Apply\" enabled, found disabled"},
        {"expect disabled @ask", "run.txt:1: expected @ask disabled, found enabled"},
        {"expect items \"Mode\" \"525\"",
         "run.txt:1: expected items \"525\" in \"Mode\", found \"525\" \"625\""},
        {"expect items \"Progress\" \"x\"",
         "run.txt:1: expected items \"x\" in \"Progress\", found no items"},
        {"expect selected \"Mode\" \"625\"",
         "run.txt:1: expected selected \"625\" in \"Mode\", found \"525\""},
        {"expect selected \"Progress\" \"x\"",
         "run.txt:1: expected selected \"x\" in \"Progress\", found no selection"},
        {"expect message \"Stored\"",
         "run.txt:1: expected a message containing \"Stored\", found no message"},
        {"answer no\nclick \"Ask\"\nexpect message \"Store anyway\"\nexpect message \"Store\"",
         "run.txt:4: expected a message containing \"Store\", found no message"},
        {"expect progress \"Step 1\"",
         "run.txt:1: expected progress \"Step 1\", found an empty "
         "list"},
        {"expect text \"Nope\" \"x\"",
         "run.txt:1: expected text \"x\" in \"Nope\", found no "
         "control \"Nope\" in dialog \"Settings\""},
        {"expect text \"Lines\" #3 \"x\"",
         "run.txt:1: expected text \"x\" in \"Lines\" #3, "
         "found only 2 such controls in dialog \"Settings\""},
        {"expect text \"Status\" in \"Port\" \"12\"",
         "run.txt:1: expected text \"12\" in \"Status\" in \"Port\", found no control "
         "\"Status\" in \"Port\" in dialog \"Settings\""},
        {"expect text @nope \"x\"",
         "run.txt:1: expected text \"x\" in @nope, found no control "
         "@nope in dialog \"Settings\""},
    };
    // Each case gets a fresh clock, host and dialog, so no state carries over between cases. The
    // shared stream is emptied first.
    for (const auto& [text, failure] : cases) {
        out.str("");
        ManualClock caseClock(0);
        HeadlessHost caseHost(caseClock, out);
        Settings dialog;
        std::string error;
        auto script = Script::parse(text, "run.txt", error);
        ASSERT_TRUE(script) << error;
        ScriptRunner runner(std::move(*script), caseHost, out);
        caseHost.setScript(&runner);
        caseHost.showModeless(dialog);
        EXPECT_EQ(caseHost.run(), 1) << text;
        // Only the last line is compared, because earlier output, such as a message log line, may
        // come before the failure.
        EXPECT_EQ(lastLine(out.str()), failure) << text;
        // Every expectation waited the full default timeout of the program clock.
        EXPECT_EQ(caseClock.tickCount(), 120000u) << text;
    }
}

TEST_F(ScriptRun, ActionsOnControlsThatCannotTakeThemFailAtOnce) {
    // Unlike expectations, actions on an unusable control fail without waiting. A disabled,
    // hidden, missing or wrong-type control, or a missing item, is reported with the line, which
    // also works inside the NameEntry modal.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"click \"Apply\"", "run.txt:1: expected to click \"Apply\", found it disabled"},
        {"click \"Rename\"\nclick \"Start\"",
         "run.txt:2: expected to click \"Start\", found it hidden"},
        {"click \"Rename\"\nclick \"Apply\"",
         "run.txt:2: expected to click \"Apply\", found no "
         "control \"Apply\" in dialog \"Settings\""},
        {"click \"Lines\" #3", "run.txt:1: expected to click \"Lines\" #3, found an edit field"},
        {"type \"Lines\" #3 \"1\"",
         "run.txt:1: expected to type into \"Lines\" #3, found only 2 "
         "such controls in dialog \"Settings\""},
        {"type \"Status\" \"x\"",
         "run.txt:1: expected to type into \"Status\", found a "
         "read-only field"},
        {"type \"Port\" \"x\"", "run.txt:1: expected to type into \"Port\", found a group box"},
        {"choose \"Mode\" \"PAL\"",
         "run.txt:1: expected item \"PAL\" in \"Mode\", found \"525\" \"625\""},
        {"choose @ask \"x\"", "run.txt:1: expected to choose in @ask, found a button"},
        {"scroll \"Com\" up", "run.txt:1: expected to scroll \"Com\", found an edit field"},
        {"scroll \"Repeat\" #2 down",
         "run.txt:1: expected to scroll \"Repeat\" #2, found it disabled"},
        {"scroll \"Repeat\" #3 down",
         "run.txt:1: expected to scroll \"Repeat\" #3, found only 2 such controls in dialog "
         "\"Settings\""},
        {"click \"Open\"\nclick \"Ask\"",
         "run.txt:2: expected to click \"Ask\", found no control \"Ask\" in dialog \"Name "
         "Entry\""},
    };
    for (const auto& [text, failure] : cases) {
        out.str("");
        ManualClock caseClock(0);
        HeadlessHost caseHost(caseClock, out);
        Settings dialog;
        std::string error;
        auto script = Script::parse(text, "run.txt", error);
        ASSERT_TRUE(script) << error;
        ScriptRunner runner(std::move(*script), caseHost, out);
        caseHost.setScript(&runner);
        caseHost.showModeless(dialog);
        EXPECT_EQ(caseHost.run(), 1) << text;
        EXPECT_EQ(lastLine(out.str()), failure) << text;
        // The clock has not moved, so no action waited before failing.
        EXPECT_EQ(caseClock.tickCount(), 0u) << text;
    }
}

TEST_F(ScriptRun, MessageBoxesUseTheQueuedAnswersInOrder) {
    // The queued answers are taken in order. The first click uses "no", which matches the text
    // "Store anyway?". The second click uses "yes", then the plain "ok", which matches "Stored".
    // No wait runs, so the clock stays at 0.
    const Result result = run(R"(answer no "Store anyway?"
answer yes
answer ok "Stored"
click "Ask"
expect text "Status" "no"
click "Ask"
expect text "Status" "yes"
expect message "Stored"
)");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "message \"Warning\": Store anyway?\\nDo you wish to continue? -> no\n"
              "message \"Warning\": Store anyway?\\nDo you wish to continue? -> yes\n"
              "message \"Info\": Stored -> ok\n");
    EXPECT_EQ(result.elapsed, 0u);
}

TEST_F(ScriptRun, MessageBoxWithoutAFittingAnswerFailsTheScript) {
    // A box with no queued answer is logged with "-> no" and fails at the line of the action that
    // raised it. An answer whose text doesn't match, or whose button the box doesn't offer, fails
    // at the answer's own line.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"expect dialog \"Settings\"\nclick \"Ask\"\nexpect text \"Status\" \"no\"",
         "message \"Warning\": Store anyway?\\nDo you wish to continue? -> no\n"
         "run.txt:2: expected an answer queued for message \"Warning\": Store anyway?\\nDo you "
         "wish to continue?, found none\n"},
        {"answer yes \"Delete\"\nclick \"Ask\"",
         "message \"Warning\": Store anyway?\\nDo you wish to continue? -> no\n"
         "run.txt:1: expected a message containing \"Delete\", found message \"Warning\": Store "
         "anyway?\\nDo you wish to continue?\n"},
        {"answer ok\nclick \"Ask\"",
         "message \"Warning\": Store anyway?\\nDo you wish to continue? -> no\n"
         "run.txt:1: expected a message box offering ok, found message \"Warning\": Store "
         "anyway?\\nDo you wish to continue? (yes/no)\n"},
        // A box inside a nested modal dialog: the failure ends both loops.
        {"click \"Open\"\nclick \"OK\"\nclick \"Cancel\"",
         "message \"Error\": Name missing -> ok\n"
         "run.txt:2: expected an answer queued for message \"Error\": Name missing, found none\n"},
    };
    for (const auto& [text, output] : cases) {
        out.str("");
        ManualClock caseClock(0);
        HeadlessHost caseHost(caseClock, out);
        Settings dialog;
        std::string error;
        auto script = Script::parse(text, "run.txt", error);
        ASSERT_TRUE(script) << error;
        ScriptRunner runner(std::move(*script), caseHost, out);
        caseHost.setScript(&runner);
        caseHost.showModeless(dialog);
        EXPECT_EQ(caseHost.run(), 1) << text;
        // Here the whole output is compared, because the log line written before the failure is
        // part of the expected result.
        EXPECT_EQ(out.str(), output) << text;
        EXPECT_EQ(runner.exitCode(), 1);
    }
}

TEST_F(ScriptRun, NestedModalDialogRunsTheFollowingCommandsAndReturnsItsResult) {
    const Result result = run(R"(click "Open"
expect dialog "Name Entry"
answer ok "missing"
click "OK"
expect message "Name missing"
type "Name" "Bartholomew"
expect text "Name" "Bartholo"
click "Cancel"
expect dialog "Settings"
expect text "Status" "child 2 Bartholo"
click "Open"
click "OK"   # empty name refused again
)");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastLine(result.out),
              "run.txt:12: expected an answer queued for message \"Error\": Name missing, found "
              "none");
}

TEST_F(ScriptRun, WaitLetsTheProgramRunOnItsClock) {
    // At 300 ms only the 200 ms step has fired. After 1000 ms more, that is at 1300, all three
    // steps are there and the timer was killed at 600. "wait 0" adds nothing.
    const Result result = run(R"(click "Start"
wait 300
expect items "Progress" "Step 1"
wait 1000
expect items "Progress" "Step 1" "Step 2" "Step 3"
wait 0
)");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.elapsed, 1300u);
}

TEST_F(ScriptRun, TimeoutLimitsEveryLaterWait) {
    // The 500 ms timeout covers each expectation on its own. "Step 2" appears at 400 ms and "Step
    // 3" at 600 ms, so both pass within it.
    Result result = run(R"(click "Start"
timeout 500
expect progress "Step 2"
expect progress "Step 3"
)");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.elapsed, 600u);

    out.str("");
    ManualClock caseClock(0);
    HeadlessHost caseHost(caseClock, out);
    Settings dialog;
    std::string error;
    auto script =
        Script::parse("click \"Start\"\ntimeout 500\nexpect progress \"Step 4\"", "run.txt", error);
    ASSERT_TRUE(script) << error;
    ScriptRunner runner(std::move(*script), caseHost, out);
    caseHost.setScript(&runner);
    caseHost.showModeless(dialog);
    EXPECT_EQ(caseHost.run(), 1);
    EXPECT_EQ(lastLine(out.str()),
              "run.txt:3: expected progress \"Step 4\", found \"Step 1\" \"Step 2\"");
    // "Step 4" never comes. The expectation waits the full 500 ms from clock 0, by which time
    // steps 1 and 2 (at 200 and 400) are shown.
    EXPECT_EQ(caseClock.tickCount(), 500u);
}

TEST_F(ScriptRun, WaitClosedWaitsForTheDialogOnTopToEnd) {
    // "Later" arms the 700 ms timer, and "wait closed" lasts until it ends the child with 3. The
    // name was left empty, so the status ends in a space.
    const Result result = run(R"(click "Open"
click "Later"
wait closed
expect text "Status" "child 3 "
)");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.elapsed, 700u);
}

TEST_F(ScriptRun, WaitClosedFailsWhenTheDialogStaysOpen) {
    // The timeout limits "wait closed" too. The failure names the dialog on top, and the clock has
    // moved by exactly the 1000 ms timeout.
    const Result result = run("click \"Open\"\ntimeout 1000\nwait closed\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastLine(result.out),
              "run.txt:3: expected dialog \"Name Entry\" to close, found it still open");
    EXPECT_EQ(result.elapsed, 1000u);
}

TEST_F(ScriptRun, WaitClosedIsOverWhenTheProgramEnds) {
    // "Exit" ends the program, so "wait closed" is over at once. The later "wait 5000" passes
    // without moving the clock.
    const Result result = run("click \"Exit\"\nwait closed\nwait 5000\n");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.elapsed, 0u);
}

TEST_F(ScriptRun, CommandsLeftWhenTheProgramEndsAreCheckedOnceOrFail) {
    // Once the program has ended, an expectation is still checked, once, against the last state
    // (Status is still "idle"). An action fails because nothing runs.
    Result result = run("click \"Exit\"\nexpect text \"Status\" \"idle\"\nclick \"Ask\"\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastLine(result.out),
              "run.txt:3: expected the program to run, found the program ended");

    out.str("");
    ManualClock caseClock(0);
    HeadlessHost caseHost(caseClock, out);
    Settings dialog;
    std::string error;
    auto script =
        Script::parse("click \"Exit\"\nexpect text \"Status\" \"busy\"", "run.txt", error);
    ASSERT_TRUE(script) << error;
    ScriptRunner runner(std::move(*script), caseHost, out);
    caseHost.setScript(&runner);
    caseHost.showModeless(dialog);
    EXPECT_EQ(caseHost.run(), 1);
    EXPECT_EQ(lastLine(out.str()),
              "run.txt:2: expected text \"busy\" in \"Status\", found \"idle\"");
    // A failing check after the end does not wait for a timeout.
    EXPECT_EQ(caseClock.tickCount(), 0u);
}

TEST_F(ScriptRun, EndOfScriptQuitsTheProgramWithZero) {
    // Running out of commands quits with 0 before the 200 ms timer can fire, so Progress stays
    // empty.
    const Result result = run("click \"Start\"\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    // The timer that was started never fired: the program ended with the script.
    EXPECT_EQ(result.elapsed, 0u);
    EXPECT_TRUE(settings.form().items("progress").empty());

    out.str("");
    ManualClock emptyClock(0);
    HeadlessHost emptyHost(emptyClock, out);
    std::string error;
    auto empty = Script::parse("# nothing\n", "empty.txt", error);
    ASSERT_TRUE(empty);
    // No dialog is shown here: an empty script still ends the run with 0, and afterwards the
    // runner has no wake-up time.
    ScriptRunner runner(std::move(*empty), emptyHost, out);
    emptyHost.setScript(&runner);
    EXPECT_EQ(emptyHost.run(), 0);
    EXPECT_FALSE(runner.wakeAt());
}

TEST_F(ScriptRun, CloseUsesTheTopDialogsCloseBox) {
    // The first close ends NameEntry through its close box with code 0, keeping the typed name.
    // The second close ends Settings itself.
    const Result result = run(R"(click "Open"
type "Name" "Eve"
close
expect text "Status" "child 0 Eve"
close
expect text "Status" "child 0 Eve"
)");
    // The second close ends the main dialog itself; nothing is shown any more.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastLine(result.out),
              "run.txt:6: expected text \"child 0 Eve\" in \"Status\", "
              "found no dialog");
}

TEST_F(ScriptRun, WakeAtTellsTheHostWhenThePollWantsToRun) {
    // The runner is never attached with setScript. The test calls poll by hand and advances the
    // clock itself.
    std::string error;
    auto script = Script::parse("wait 250\nexpect dialog \"Nowhere\"", "run.txt", error);
    ASSERT_TRUE(script);
    ScriptRunner runner(std::move(*script), host, out);
    host.showModeless(settings);
    // Before any poll the runner wants to run at once, at the current tick.
    EXPECT_EQ(runner.wakeAt(), clock.tickCount());
    runner.poll();
    // The first poll starts "wait 250", so the next wake-up is 250 ticks away.
    EXPECT_EQ(runner.wakeAt(), clock.tickCount() + 250);
    clock.advance(250);
    runner.poll();
    // After the wait, the pending "expect dialog" retries until its deadline at the 120000 ms
    // default timeout. It is not met, so the runner is not finished.
    EXPECT_EQ(runner.wakeAt(), clock.tickCount() + 120000);
    EXPECT_FALSE(runner.finished());
}

}  // namespace
}  // namespace kvx::ui

namespace kvx::ui {
namespace {

// While a job runs in the busy loop the script checks what the indication shows and waits with
// its actions until the job has ended.
TEST_F(ScriptRun, ActionsWaitForABusyJobAndExpectBusySeesItsTexts) {
    // While the upload runs, "expect busy" matches the busy title and then the step text. "type"
    // waits for the job to end, so it comes after the handler sets "uploaded".
    const Result result = run(R"(click "Upload"
expect busy "Uploading"
expect busy "step 2 of 2"
type "Com" "5"
expect text "Status" "com 5"
)");

    EXPECT_EQ(result.exitCode, 0) << result.out;
    // The typing waited for the job: the handler's "uploaded" came before it.
    EXPECT_EQ(result.elapsed, 1000u);
}

TEST_F(ScriptRun, ExpectBusyUsesTextsUpAndFailsNamingWhatWasShown) {
    const Result result = run(R"(click "Upload"
expect busy "step 2 of 2"
expect busy "step 1 of 2"
)");

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lastLine(result.out),
              "run.txt:3: expected a busy indication showing \"step 1 of 2\", found none");
}

// A script that fails while a job runs ends the program: the job is told to stop and ends.
TEST(ScriptBusy, AFailureDuringABusyJobStopsIt) {
    class Uploader : public Dialog {
      public:
        Uploader() : Dialog({"uploader", "Uploader", column({button("upload", "Upload")})}) {}
        void onCommand(std::string_view, Notification) override {
            // The job runs until a stop is requested. The dialog records whether it saw one once
            // the loop ends.
            host().runBusy(this, "Uploading", "", [this](BusyStatus& status) {
                // Runs until stopped; the bound only keeps a broken host from hanging the test.
                for (int i = 0; i < 10000 && !status.stopRequested(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                stopSeen = status.stopRequested();
            });
        }
        bool stopSeen = false;
    };
    SteadyClock clock(0.01);
    std::ostringstream out;
    HeadlessHost host(clock, out);
    std::string error;
    // "timeout 100" makes the check for "Other" fail while the job is still running. That failure
    // must stop the job before host.run returns.
    auto script =
        Script::parse("timeout 100\nclick \"Upload\"\nexpect dialog \"Other\"\n", "run.txt", error);
    ASSERT_TRUE(script) << error;
    ScriptRunner runner(std::move(*script), host, out);
    host.setScript(&runner);
    Uploader uploader;
    host.showModeless(uploader);

    // The run fails with 1, the job saw the stop request, and the host is no longer busy once run
    // returns.
    EXPECT_EQ(host.run(), 1);
    EXPECT_TRUE(uploader.stopSeen);
    EXPECT_FALSE(host.busy());
    host.setScript(nullptr);
}

}  // namespace
}  // namespace kvx::ui
