/*
 * Checks the HeadlessHost, which runs dialogs without a display. Operator actions change a form
 * and then notify its dialog, and modal loops nest and unwind on quit. Timers, posted messages and
 * socket readiness are dispatched on a manual or scaled clock. Message boxes are answered from a
 * queue and printed, and busy jobs run off the window thread while events wait. Probe writes every
 * callback as name@tick entry into a shared log, and most tests compare the whole log at once.
 */
#include "ui/headless_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/script.h"

namespace kvx::ui {
namespace {

// These short words appear in the log entries. "?" covers any value outside the listed
// enumerators.
std::string notificationName(Notification notification) {
    switch (notification) {
        case Notification::Click:
            return "click";
        case Notification::TextChange:
            return "change";
        case Notification::FocusLoss:
            return "focus";
        case Notification::SelectionChange:
            return "select";
        case Notification::ScrollLineUp:
            return "line up";
        case Notification::ScrollLineDown:
            return "line down";
        case Notification::ScrollPageUp:
            return "page up";
        case Notification::ScrollPageDown:
            return "page down";
    }
    return "?";
}

// com is an ASCII edit of at most 2, path a free edit of at most 8, and bar is labelled Repeat,
// the name a script uses for it.
DialogTemplate probeTemplate(std::string title = "Probe") {
    return {"probe", std::move(title),
            column({
                checkBox("keep", "Keep alive"),
                row({radioButton("lan", "LAN"), radioButton("serial", "Serial")}),
                labelledRow("Com", {edit("com", "", 2)}),
                labelledRow("Path", {freeEdit("path", "", 8)}),
                dropDown("mode", "Mode"),
                scrollBar("bar", "Repeat"),
                button("go", "Go"),
            })};
}

// A dialog that writes down everything it is told, with the clock tick, and runs the handlers
// a test gives it.
class Probe : public Dialog {
  public:
    // The title is both the dialog's title and the prefix of each log entry, so nested dialogs can
    // be told apart in one log.
    explicit Probe(std::vector<std::string>& log, std::string title = "Probe")
        : Dialog(probeTemplate(title)), log_(log), name_(std::move(title)) {}

    void onInit() override {
        log("init");
        if (init) {
            init(*this);
        }
    }
    void onCommand(std::string_view id, Notification notification) override {
        // The entry records the state after the host changed the form, so the log shows what the
        // dialog saw when notified.
        std::string entry = std::string(id) + " " + notificationName(notification);
        if (id == "keep" || id == "lan" || id == "serial") {
            entry += form().checked(id) ? " on" : " off";
        }
        if (id == "com") {
            entry += " '" + form().text(id) + "'";
        }
        if (id == "mode") {
            entry += " " + std::to_string(form().selection(id));
        }
        if (id == "bar") {
            entry += " at " + std::to_string(form().scrollPosition(id));
        }
        log(entry);
        // A handler, when set, runs after the entry is logged, so what it causes appears later in
        // the log.
        if (command) {
            command(*this, id);
        }
    }
    void onTimer(int timerId) override {
        log("timer " + std::to_string(timerId));
        if (timer) {
            timer(*this, timerId);
        }
    }
    void onMessage(int message, std::intptr_t param) override {
        log("message " + std::to_string(message) + " " + std::to_string(param));
        if (posted) {
            posted(*this, message);
        }
    }
    void onSocket(int fd, unsigned events) override {
        log("socket " + std::to_string(events));
        if (socket) {
            socket(*this, fd);
        }
    }
    void onClose() override {
        log("close");
        Dialog::onClose();
    }

    std::function<void(Probe&)> init;
    std::function<void(Probe&, std::string_view)> command;
    std::function<void(Probe&, int)> timer;
    std::function<void(Probe&, int)> posted;
    std::function<void(Probe&, int)> socket;

  private:
    void log(const std::string& entry) {
        // The host is asked for the tick only while the dialog is shown; otherwise the entry
        // carries 0.
        log_.push_back(name_ + "@" + std::to_string(shown() ? host().clock().tickCount() : 0) +
                       " " + entry);
    }

    std::vector<std::string>& log_;
    std::string name_;
};

class HeadlessHostTest : public ::testing::Test {
  protected:
    using Log = std::vector<std::string>;

    // The clock starts at 0, so the ticks in the log are milliseconds since the start.
    ManualClock clock{0};
    std::ostringstream out;
    HeadlessHost host{clock, out};
    Log log;
};

TEST_F(HeadlessHostTest, OperatorActionsChangeTheFormThenNotify) {
    Probe probe(log);
    host.showModeless(probe);
    host.click(probe, "keep");
    // The second click turns keep off again.
    host.click(probe, "keep");
    host.click(probe, "lan");
    host.click(probe, "serial");
    // "123" is cut to "12" by com's limit, and typing ends with a change notice and then a focus
    // loss.
    host.type(probe, "com", "123");
    // Items added by code are not heard; only choose notifies.
    probe.form().addItem("mode", "525");
    probe.form().addItem("mode", "625");
    host.choose(probe, "mode", 1);
    host.click(probe, "go");
    EXPECT_EQ(log,
              (Log{"Probe@0 init", "Probe@0 keep click on", "Probe@0 keep click off",
                   "Probe@0 lan click on", "Probe@0 serial click on", "Probe@0 com change '12'",
                   "Probe@0 com focus '12'", "Probe@0 mode select 1", "Probe@0 go click"}));
    // Clicking serial unchecked lan without notifying lan.
    EXPECT_FALSE(probe.form().checked("lan"));
}

// A character an ASCII field cannot take never enters it: a message box names the field, the
// field keeps its text and the dialog hears of nothing. A free field takes it.
TEST_F(HeadlessHostTest, TypingRefusesWhatAnAsciiFieldCannotTake) {
    Probe probe(log);
    host.showModeless(probe);
    host.type(probe, "com", "7");
    // é is refused in com: a box appears, no notice is sent and the text stays "7". path takes the
    // same character, and Probe logs path's notices without its text.
    host.type(probe, "com", "\xC3\xA9");
    host.type(probe, "path", "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(probe.form().text("com"), "7");
    EXPECT_EQ(probe.form().text("path"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@0 com change '7'", "Probe@0 com focus '7'",
                        "Probe@0 path change", "Probe@0 path focus"}));
    // Only the refused com typing produced a box.
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].caption, "Invalid Character");
    EXPECT_EQ(host.messages()[0].text,
              "Com takes plain ASCII characters only: letters A-Z and a-z, digits, spaces and "
              "punctuation.");
    EXPECT_EQ(host.messages()[0].icon, MessageIcon::Error);
}

TEST_F(HeadlessHostTest, ScrollArrowsTellTheDialogAndLeaveTheBarWhereTheDialogPutsIt) {
    Probe probe(log);
    probe.init = [](Probe& p) {
        p.form().setScrollRange("bar", 0, 60);
        p.form().setScrollPosition("bar", 60);
    };
    probe.command = [](Probe& p, std::string_view id) {
        if (id == "go") {
            p.form().setScrollPosition("bar", 5);
        }
    };
    host.showModeless(probe);
    // The bar is at 60 in 0..60. The host only tells the dialog and never moves the bar, so both
    // the up and the down entry read 60.
    host.scroll(probe, "bar", ScrollDirection::Up);  // at the end of the range: still told
    host.scroll(probe, "bar", ScrollDirection::Down);
    // The go handler moves the bar to 5, and the next down arrow reports that position.
    host.click(probe, "go");
    host.scroll(probe, "bar", ScrollDirection::Down);
    // Scrolling a control that is not a scroll bar, or a disabled or hidden bar, reaches nobody.
    host.scroll(probe, "go", ScrollDirection::Up);  // not a scroll bar
    probe.form().setEnabled("bar", false);
    host.scroll(probe, "bar", ScrollDirection::Up);
    probe.form().setEnabled("bar", true);
    probe.form().setVisible("bar", false);
    host.scroll(probe, "bar", ScrollDirection::Up);
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@0 bar line up at 60", "Probe@0 bar line down at 60",
                        "Probe@0 go click", "Probe@0 bar line down at 5"}));
}

TEST_F(HeadlessHostTest, DisabledOrHiddenControlsTakeNoActionAndFormChangesNotifyNobody) {
    Probe probe(log);
    host.showModeless(probe);
    log.clear();
    Form& form = probe.form();
    // Only host actions reach the dialog. Disabling go and hiding com make those actions drop, and
    // the changes made by code below are heard by no dialog callback.
    form.setEnabled("go", false);
    form.setVisible("com", false);
    host.click(probe, "go");
    host.type(probe, "com", "5");
    form.setText("com", "7");
    form.setChecked("keep", true);
    form.checkRadio("serial");
    form.addItem("mode", "525");
    form.setSelection("mode", 0);
    form.setScrollRange("bar", 0, 9);
    form.setScrollPosition("bar", 4);
    EXPECT_TRUE(log.empty());
    // The typed "5" was dropped, so com holds the "7" set by code.
    EXPECT_EQ(form.text("com"), "7");
}

TEST_F(HeadlessHostTest, ModalDialogsNestAndReturnTheirResults) {
    Probe outer(log, "Outer");
    Probe middle(log, "Middle");
    Probe inner(log, "Inner");
    int middleResult = 0;
    int innerResult = 0;
    MessageAnswer answer = MessageAnswer::Ok;
    outer.command = [&](Probe& self, std::string_view) {
        // runModal returns only once middle has ended. outer then ends too, leaving no dialog on
        // top.
        middleResult = host.runModal(middle, &self);
        self.end(0);
    };
    // Middle's timer fires at 100, the only thing that moves the clock here.
    middle.init = [&](Probe& self) { host.setTimer(self, 1, 100); };
    middle.timer = [&](Probe& self, int) {
        // The timer is killed first, so it cannot fire again while inner runs modally inside its
        // handler.
        host.killTimer(self, 1);
        innerResult = host.runModal(inner, &self);
        self.end(innerResult + 1);
    };
    // inner posts to itself, so the message box is asked from inside the modal loop, with inner on
    // top.
    inner.init = [&](Probe& self) { host.postMessage(self, 5, 6); };
    inner.posted = [&](Probe& self, int) {
        EXPECT_EQ(host.topDialog(), &inner);
        answer = host.messageBox(&self, "Store anyway?", "Warning", MessageButtons::YesNo,
                                 MessageIcon::Question);
        // The queued Yes answers the box, so inner returns 40 and middle returns 40 + 1 = 41.
        self.end(answer == MessageAnswer::Yes ? 40 : 30);
    };
    host.queueAnswer(MessageAnswer::Yes);
    host.showModeless(outer);
    EXPECT_EQ(host.topDialog(), &outer);
    host.click(outer, "go");
    EXPECT_EQ(innerResult, 40);
    EXPECT_EQ(middleResult, 41);
    EXPECT_EQ(answer, MessageAnswer::Yes);
    // Each box is printed with its caption, text and answer.
    EXPECT_EQ(out.str(), "message \"Warning\": Store anyway? -> yes\n");
    EXPECT_EQ(host.topDialog(), nullptr);
    EXPECT_EQ(log, (Log{"Outer@0 init", "Outer@0 go click", "Middle@0 init", "Middle@100 timer 1",
                        "Inner@100 init", "Inner@100 message 5 6"}));
}

TEST_F(HeadlessHostTest, QuitUnwindsEveryModalLoopAndAnswersLaterBoxesAtOnce) {
    Probe outer(log, "Outer");
    Probe inner(log, "Inner");
    int innerResult = 0;
    std::vector<MessageAnswer> answers;
    outer.init = [&](Probe& self) { host.postMessage(self, 1, 0); };
    // quit(5) in inner's timer unwinds inner's loop first, so runModal returns -1 and this handler
    // goes on. The boxes that follow get default answers at once, and the queued Yes stays unused:
    // Ok for Ok, Cancel for OkCancel, No for YesNo, Cancel for YesNoCancel. A later modal run
    // returns -1 at once.
    outer.posted = [&](Probe& self, int) {
        innerResult = host.runModal(inner, &self);
        for (MessageButtons buttons : {MessageButtons::Ok, MessageButtons::OkCancel,
                                       MessageButtons::YesNo, MessageButtons::YesNoCancel}) {
            answers.push_back(
                host.messageBox(&self, "Request timed out", "Error", buttons, MessageIcon::Error));
        }
        EXPECT_EQ(host.runModal(inner, &self), -1);
    };
    inner.init = [&](Probe& self) { host.setTimer(self, 7, 250); };
    inner.timer = [&](Probe&, int) { host.quit(5); };
    host.queueAnswer(MessageAnswer::Yes);  // not used: a quitting program asks nobody
    host.showModeless(outer);
    EXPECT_EQ(host.run(), 5);
    EXPECT_EQ(innerResult, -1);
    EXPECT_EQ(answers, (std::vector<MessageAnswer>{MessageAnswer::Ok, MessageAnswer::Cancel,
                                                   MessageAnswer::No, MessageAnswer::Cancel}));
    // The clock moved only to inner's timer at 250.
    EXPECT_EQ(clock.tickCount(), 250u);
    EXPECT_EQ(out.str(),
              "message \"Error\": Request timed out -> ok\n"
              "message \"Error\": Request timed out -> cancel\n"
              "message \"Error\": Request timed out -> no\n"
              "message \"Error\": Request timed out -> cancel\n");
    // A later quit keeps the first code.
    host.quit(9);  // the first exit code stays
    EXPECT_EQ(host.exitCode(), 5);
}

TEST_F(HeadlessHostTest, TimersFireOnTheManualClockInDeadlineOrder) {
    // 256 ms after the start the 32-bit tick count wraps. Deadlines measured as differences still
    // fire in order.
    ManualClock nearWrap(0xFFFFFF00u);  // the tick count wraps during the run
    HeadlessHost wrapHost(nearWrap, out);
    Probe probe(log);
    std::vector<std::pair<int, std::uint32_t>> fired;
    int fastCount = 0;
    probe.init = [&](Probe& self) {
        wrapHost.setTimer(self, 1, 200);
        wrapHost.setTimer(self, 2, 300);
        wrapHost.setTimer(self, 3, 50);
    };
    probe.timer = [&](Probe& self, int id) {
        // Unsigned subtraction undoes the wrap, giving milliseconds since the start.
        fired.emplace_back(id, nearWrap.tickCount() - 0xFFFFFF00u);
        if (id == 3 && ++fastCount == 2) {
            wrapHost.killTimer(self, 3);
        }
        if (id == 2) {
            wrapHost.setTimer(self, 2, 450);  // restarted from now with the new period
        }
    };
    wrapHost.showModeless(probe);
    // The predicate never holds, so runUntil returns false after the clock has moved exactly 1000
    // ms.
    EXPECT_FALSE(wrapHost.runUntil([] { return false; }, 1000));
    EXPECT_EQ(nearWrap.tickCount() - 0xFFFFFF00u, 1000u);
    using Fired = std::vector<std::pair<int, std::uint32_t>>;
    // Timer 3 fires at 50 and 100, then is killed. Timer 1 fires every 200 up to and including
    // 1000. Timer 2 fires at 300 and is set again with period 450, so it next fires at 750, and
    // then 1200 lies beyond the run.
    EXPECT_EQ(fired, (Fired{{3, 50},
                            {3, 100},
                            {1, 200},
                            {2, 300},
                            {1, 400},
                            {1, 600},
                            {2, 750},
                            {1, 800},
                            {1, 1000}}));
}

TEST_F(HeadlessHostTest, TimerOf200MsFiresFiveTimesIn1000Ms) {
    Probe probe(log);
    int count = 0;
    probe.init = [&](Probe& self) { host.setTimer(self, 1, 200); };
    probe.timer = [&](Probe&, int) { ++count; };
    host.showModeless(probe);
    host.runUntil([] { return false; }, 1000);
    // The firings at 200, 400, 600, 800 and 1000 count, the one exactly at the bound included.
    EXPECT_EQ(count, 5);
}

TEST_F(HeadlessHostTest, TimersDueTogetherFireInTheOrderTheyWereSet) {
    Probe probe(log);
    probe.init = [&](Probe& self) {
        host.setTimer(self, 9, 100);
        host.setTimer(self, 4, 100);
        // A period of 0 fires on every turn of the loop without moving the clock. It fires three
        // times at tick 0 before being killed.
        host.setTimer(self, 6, 0);  // every turn
    };
    int zeroCount = 0;
    probe.timer = [&](Probe& self, int id) {
        if (id == 6 && ++zeroCount == 3) {
            host.killTimer(self, 6);
        }
    };
    host.showModeless(probe);
    host.runUntil([] { return false; }, 100);
    // Timers 9 and 4, due at the same tick, fire in the order they were set, not in order of id.
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@0 timer 6", "Probe@0 timer 6", "Probe@0 timer 6",
                        "Probe@100 timer 9", "Probe@100 timer 4"}));
}

TEST_F(HeadlessHostTest, PostedMessagesArriveInOrderBeforeTimers) {
    Probe probe(log);
    probe.init = [&](Probe& self) {
        host.setTimer(self, 1, 0);
        host.postMessage(self, 1, 10);
        host.postMessage(self, 2, 20);
    };
    probe.posted = [&](Probe& self, int message) {
        if (message == 1) {
            // The log shows message 3 after timer 1: a turn delivers the messages queued when it
            // began, then the due timers, and a message posted during that turn waits for the next
            // one.
            host.postMessage(self, 3, 30);  // after what is already queued
        }
    };
    probe.timer = [&](Probe& self, int) { host.killTimer(self, 1); };
    host.showModeless(probe);
    host.runUntil([] { return false; }, 10);
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@0 message 1 10", "Probe@0 message 2 20",
                        "Probe@0 timer 1", "Probe@0 message 3 30"}));
}

TEST_F(HeadlessHostTest, WatchedSocketsReportReadinessUntilUnwatched) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Probe probe(log);
    std::string received;
    probe.init = [&](Probe& self) {
        host.watchSocket(self, pair[0], kSocketReadable | kSocketWritable);
        // If the second call added to the first instead of replacing it, the socket, writable at
        // once, would be reported at tick 0. The log shows no such report.
        host.watchSocket(self, pair[0], kSocketReadable);  // replaces the events
        host.setTimer(self, 1, 500);
    };
    probe.timer = [&](Probe& self, int) {
        host.killTimer(self, 1);
        // The byte is written at 500, and the socket is reported in the same tick, because
        // readiness does not wait on the manual clock.
        ASSERT_EQ(write(pair[1], "Login", 5), 5);
    };
    probe.socket = [&](Probe& self, int fd) {
        char buffer[16];
        const auto n = read(fd, buffer, sizeof buffer);
        received.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        // Unwatching here stops further reports, and the posted message shows that dispatch goes
        // on for this dialog.
        host.unwatchSocket(self, fd);
        host.postMessage(self, 1, 0);
    };
    host.showModeless(probe);
    EXPECT_TRUE(host.runUntil([&] { return !received.empty(); }, 1000));
    // The extra 100 ms show that no report follows the unwatch.
    host.runUntil([] { return false; }, 100);
    EXPECT_EQ(received, "Login");
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@500 timer 1", "Probe@500 socket 1",
                        "Probe@500 message 1 0"}));
    close(pair[0]);
    close(pair[1]);
}

TEST_F(HeadlessHostTest, WritableSocketIsReportedAtOnce) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Probe probe(log);
    probe.init = [&](Probe& self) { host.watchSocket(self, pair[0], kSocketWritable); };
    probe.socket = [&](Probe& self, int fd) { host.unwatchSocket(self, fd); };
    host.showModeless(probe);
    host.runUntil([] { return false; }, 10);
    // A fresh socketpair end is writable at once, so the report comes at tick 0, before any time
    // passes.
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@0 socket 2"}));
    close(pair[0]);
    close(pair[1]);
}

TEST_F(HeadlessHostTest, DestroyedOrEndedDialogsGetNoMoreEvents) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    Probe keeper(log, "Keeper");
    keeper.init = [&](Probe& self) { host.setTimer(self, 1, 300); };
    host.showModeless(keeper);
    {
        // gone is destroyed at the end of this block while holding a timer, a posted message and a
        // watch on a socket with a byte already waiting. None of them reaches it afterwards, and
        // the top falls back to keeper.
        auto gone = std::make_unique<Probe>(log, "Gone");
        gone->init = [&](Probe& self) {
            host.setTimer(self, 1, 100);
            host.postMessage(self, 1, 0);
            host.watchSocket(self, pair[0], kSocketReadable);
        };
        host.showModeless(*gone);
        EXPECT_EQ(host.topDialog(), gone.get());
        EXPECT_TRUE(host.showing(*gone));
    }
    EXPECT_EQ(host.topDialog(), &keeper);
    Probe ended(log, "Ended");
    ended.init = [&](Probe& self) {
        host.setTimer(self, 1, 100);
        host.postMessage(self, 1, 0);
    };
    host.showModeless(ended);
    // Ending a modeless dialog likewise drops its timer and message, and hides it.
    ended.end(3);
    EXPECT_FALSE(host.showing(ended));
    EXPECT_EQ(host.topDialog(), &keeper);
    host.runUntil([] { return false; }, 400);
    // Over 400 ms only keeper's timer at 300 fires.
    EXPECT_EQ(log, (Log{"Keeper@0 init", "Gone@0 init", "Ended@0 init", "Keeper@300 timer 1"}));

    // Shown again, an ended dialog runs afresh.
    ended.command = [](Probe& self, std::string_view) { self.end(8); };
    ended.init = [&](Probe& self) { host.postMessage(self, 2, 0); };
    ended.posted = [&](Probe& self, int) { host.click(self, "go"); };
    // Shown again, ended runs init afresh: it posts message 2, its handler clicks go, and the
    // command ends the dialog with 8.
    EXPECT_EQ(host.runModal(ended, &keeper), 8);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(HeadlessHostTest, NothingLeftToWaitForQuitsWithThree) {
    Probe probe(log);
    host.showModeless(probe);
    // With no timers, messages or watched sockets left, run returns 3 and prints why, and the
    // clock does not move.
    EXPECT_EQ(host.run(), 3);
    EXPECT_EQ(out.str(), "nothing left to wait for\n");
    EXPECT_EQ(clock.tickCount(), 0u);
}

TEST_F(HeadlessHostTest, ModalDialogThatNobodyEndsDoesNotHang) {
    Probe probe(log);
    // A modal dialog with nothing pending returns -1 and leaves exit code 3.
    EXPECT_EQ(host.runModal(probe, nullptr), -1);
    EXPECT_EQ(host.exitCode(), 3);
}

TEST_F(HeadlessHostTest, MessageBoxesWithoutScriptArePrintedAndAnswered) {
    host.queueAnswer(MessageAnswer::Yes);
    // The Ok box uses up the second Yes and answers Ok. The third box, with nothing queued, gets
    // No.
    host.queueAnswer(MessageAnswer::Yes);  // not offered by an Ok box: the box gets Ok
    EXPECT_EQ(host.messageBox(nullptr, "Configure using Port: com1 ?", "Connect",
                              MessageButtons::YesNo, MessageIcon::Question),
              MessageAnswer::Yes);
    EXPECT_EQ(host.messageBox(nullptr, "Invalid encoder Software \nUse oldkvx32 program.", "Error",
                              MessageButtons::Ok, MessageIcon::Error),
              MessageAnswer::Ok);
    EXPECT_EQ(host.messageBox(nullptr, "Say \"no\"\t\\ \r", "Q", MessageButtons::YesNo,
                              MessageIcon::None),
              MessageAnswer::No);
    // The printed line escapes quotes, backslashes, tabs, carriage returns and newlines, so each
    // box stays on one line.
    EXPECT_EQ(out.str(),
              "message \"Connect\": Configure using Port: com1 ? -> yes\n"
              "message \"Error\": Invalid encoder Software \\nUse oldkvx32 program. -> ok\n"
              "message \"Q\": Say \\\"no\\\"\\t\\\\ \\r -> no\n");
    ASSERT_EQ(host.messages().size(), 3u);
    EXPECT_EQ(host.messages()[1].caption, "Error");
    EXPECT_EQ(host.messages()[1].icon, MessageIcon::Error);
    EXPECT_EQ(host.messages()[2].answer, MessageAnswer::No);
}

TEST_F(HeadlessHostTest, WaitCursorIsRecorded) {
    EXPECT_FALSE(host.waitCursor());
    host.setWaitCursor(true);
    EXPECT_TRUE(host.waitCursor());
    host.setWaitCursor(false);
    EXPECT_FALSE(host.waitCursor());
}

TEST(HeadlessHostLifetime, DialogThatOutlivesItsHostIsLetGo) {
    ManualClock clock;
    std::ostringstream out;
    std::vector<std::string> log;
    Probe probe(log);
    {
        HeadlessHost host(clock, out);
        probe.init = [&](Probe& self) { host.setTimer(self, 1, 100); };
        host.showModeless(probe);
        // The host is destroyed while the dialog is shown with a timer set; afterwards the dialog
        // no longer counts as shown.
        EXPECT_TRUE(probe.shown());
    }
    EXPECT_FALSE(probe.shown());
}

TEST(HeadlessHostRealClock, TimersKeepTheirRhythmInScaledRealTime) {
    // Timer firings at 200, 400, 600, 800 and 1000 clock ms take at least 100 real ms under this
    // scale.
    SteadyClock clock(0.1);  // 1000 clock ms last 100 real ms
    std::ostringstream out;
    HeadlessHost host(clock, out);
    std::vector<std::string> log;
    Probe probe(log);
    int count = 0;
    probe.init = [&](Probe& self) { host.setTimer(self, 1, 200); };
    probe.timer = [&](Probe&, int) { ++count; };
    const auto start = std::chrono::steady_clock::now();
    host.showModeless(probe);
    host.runUntil([] { return false; }, 1000);
    EXPECT_EQ(count, 5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(HeadlessHostRealClock, SleepsUntilAWatchedSocketIsReady) {
    SteadyClock clock;
    std::ostringstream out;
    HeadlessHost host(clock, out);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::vector<std::string> log;
    Probe probe(log);
    bool readable = false;
    probe.init = [&](Probe& self) { host.watchSocket(self, pair[0], kSocketReadable); };
    probe.socket = [&](Probe&, int) { readable = true; };
    host.showModeless(probe);
    // Taken before the writer starts: the byte cannot arrive sooner than 30 ms after it, however
    // late the threads are scheduled.
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(write(pair[1], "K", 1), 1);
    });
    // runUntil returns true as soon as the socket is reported, within a bound of 5000 ms.
    EXPECT_TRUE(host.runUntil([&] { return readable; }, 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    writer.join();
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
}  // namespace kvx::ui

namespace kvx::ui {
namespace {

// A job in the busy loop runs off the window thread; while it runs no timer, posted message or
// operator action reaches a dialog, and what fell due meanwhile comes once afterwards.
TEST_F(HeadlessHostTest, BusyJobRunsOffTheWindowThreadAndHoldsEventsBack) {
    Probe probe(log);
    std::thread::id jobThread;
    bool cursorDuringJob = false;
    probe.command = [&](Probe& self, std::string_view) {
        host.setTimer(self, 1, 100);
        host.postMessage(self, 7, 8);
        // The job runs on another thread with the wait cursor on, and moves the clock 500 ms. The
        // timer set and the message posted just before it are held back until it ends. runBusy
        // returns only after the job, so "job done" is logged before them.
        host.runBusy(&self, "Uploading", "", [&](BusyStatus& status) {
            jobThread = std::this_thread::get_id();
            cursorDuringJob = host.waitCursor();
            status.report("Sending KVX: step 1 of 2", 0, 2);
            clock.sleep(250);
            status.report("Sending KVX: step 2 of 2", 1, 2);
            clock.sleep(250);
        });
        log.push_back("job done");
    };
    probe.timer = [&](Probe& self, int id) {
        host.killTimer(self, id);
        host.quit(0);
    };
    // Timer 1's handler kills it and quits, which ends run below.
    host.showModeless(probe);
    host.click(probe, "go");
    host.run();

    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(cursorDuringJob);
    EXPECT_FALSE(host.waitCursor());
    EXPECT_FALSE(host.busy());
    // The message and the one tick of timer 1 that fell due during the job come after it.
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@0 go click", "job done", "Probe@500 message 7 8",
                        "Probe@500 timer 1"}));
    // The first text is the one runBusy was given; then comes each report's text, in order.
    EXPECT_EQ(host.busyTexts(), (std::vector<std::string>{"Uploading", "Sending KVX: step 1 of 2",
                                                          "Sending KVX: step 2 of 2"}));
}

}  // namespace
}  // namespace kvx::ui

namespace kvx::ui {
namespace {

// An operator who does not wait for the progress indication: the runner's actions reach the
// host while a job runs.
class HastyOperator final : public ScriptTarget {
  public:
    // Forwards each action to the host at once and counts it. Because busy always reads false, the
    // script runner does not wait for a job before acting.
    explicit HastyOperator(HeadlessHost& host) : host_(host) {}

    Host& host() override { return host_; }
    Dialog* topDialog() override { return host_.topDialog(); }
    bool showing(const Dialog& dialog) override { return host_.showing(dialog); }
    void click(Dialog& dialog, std::string_view id) override {
        host_.click(dialog, id);
        ++actions;
    }
    void type(Dialog& dialog, std::string_view id, std::string_view text) override {
        host_.type(dialog, id, text);
        ++actions;
    }
    void choose(Dialog& dialog, std::string_view id, int index) override {
        host_.choose(dialog, id, index);
        ++actions;
    }
    void scroll(Dialog& dialog, std::string_view id, ScrollDirection direction) override {
        host_.scroll(dialog, id, direction);
        ++actions;
    }
    void close(Dialog& dialog) override {
        host_.close(dialog);
        ++actions;
    }
    bool screenshot(Dialog& dialog, const std::string& file, std::string& note) override {
        return host_.screenshot(dialog, file, note);
    }
    bool busy() const override { return false; }
    std::vector<std::string> busyTexts() const override { return host_.busyTexts(); }

    // Atomic because the job thread reads the count while actions are counted elsewhere.
    std::atomic<int> actions{0};

  private:
    HeadlessHost& host_;
};

// What the operator does while a job runs is dropped: a second click on the button that started
// the job, text, choices, scroll arrows and the close box change nothing, then or after it.
TEST_F(HeadlessHostTest, ActionsDuringAJobAreDropped) {
    Probe probe(log);
    probe.init = [](Probe& self) {
        self.form().addItem("mode", "525");
        self.form().addItem("mode", "625");
    };
    HastyOperator hasty(host);
    probe.command = [&](Probe& self, std::string_view id) {
        if (id != "go") {
            return;
        }
        host.runBusy(&self, "Uploading", "", [&](BusyStatus&) {
            // Until every later action of the script has come, within a bound.
            for (int wait = 0; wait < 5000 && hasty.actions < 7; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    std::string error;
    auto script = Script::parse(
        "click \"Go\"\n"
        "click \"Go\"\n"
        "type \"Com\" \"7\"\n"
        "click \"Keep alive\"\n"
        "click \"LAN\"\n"
        "choose \"Mode\" \"625\"\n"
        "scroll \"Repeat\" down\n"
        "close\n",
        "hasty.txt", error);
    ASSERT_TRUE(script) << error;
    ScriptRunner runner(std::move(*script), hasty, out);
    host.setScript(&runner);
    host.showModeless(probe);
    EXPECT_EQ(host.run(), 0) << out.str();
    host.setScript(nullptr);

    // All eight actions reached the host, but only the first click reached the dialog. The form is
    // unchanged and the close was dropped, so the probe is still shown.
    EXPECT_EQ(hasty.actions, 8);
    EXPECT_EQ(log, (Log{"Probe@0 init", "Probe@0 go click"}));
    EXPECT_TRUE(probe.form().text("com").empty());
    EXPECT_FALSE(probe.form().checked("keep"));
    EXPECT_FALSE(probe.form().checked("lan"));
    EXPECT_EQ(probe.form().selection("mode"), -1);
    EXPECT_TRUE(host.showing(probe));
}

}  // namespace
}  // namespace kvx::ui
