/*
 * Tests QtHost, which runs ui::Dialog objects on real Qt widgets. The areas covered are timers on
 * a scaled clock, nested modal loops, quitting, the close box, posted messages, watched sockets,
 * message boxes, the keyboard coming back to the owner, the wait cursor, scripted runs and busy
 * jobs. TestDialog records every callback it gets and passes it on to a std::function hook that
 * each test may set. A test shows or runs dialogs through the host and ends the loop with quit or
 * Dialog::end. Each test also starts a quitAfter watchdog, so a test that would hang fails on a
 * wrong result instead. The ScriptedQtHost fixture parses a script, attaches a ScriptRunner to the
 * host and runs the loop until the script or the dialog quits.
 */
#include "gui/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "support/temp_dir.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/script.h"

namespace kvx::gui {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;
using ui::Notification;

// A dialog whose handlers a test fills in.
class TestDialog : public ui::Dialog {
  public:
    // Every TestDialog has the same controls, so tests can address "name", "module", "repeat",
    // "go", "ask" and "off" by id and script lines can address them by label.
    TestDialog() : Dialog(testTemplate()) {}

    static ui::DialogTemplate testTemplate() {
        using namespace ui;
        // The edit's 8 limits the name to eight characters: the script types "Hello, world" and
        // the field keeps "Hello, w".
        return DialogTemplate{
            "test",
            "Test Dialog",
            column({
                labelledRow("Name", {edit("name", "", 8)}),
                labelledRow("Module", {dropDown("module", "")}),
                labelledRow("Repeat", {scrollBar("repeat", "")}),
                row({button("go", "Go"), button("ask", "Ask"), button("off", "Off")}),
            }),
        };
    }

    // Timers that a test wants running from the start are set here, because the host calls onInit
    // as the dialog is shown.
    void onInit() override {
        if (init) {
            init();
        }
    }
    // Each command is recorded before the hook runs, so the list also holds commands the hook
    // ignores. The id is copied into a std::string because the view need not outlive the call.
    void onCommand(std::string_view id, Notification notification) override {
        commands.emplace_back(std::string(id), notification);
        if (command) {
            command(id, notification);
        }
    }
    void onTimer(int timerId) override {
        if (timer) {
            timer(timerId);
        }
    }
    // With no close hook the close box ends the dialog with 0. A hook that does not call end
    // refuses the close, and the window stays.
    void onClose() override {
        ++closes;
        if (close) {
            close();
        } else {
            end(0);
        }
    }
    // Message numbers are kept in the order they are delivered, so tests can check order and
    // drops.
    void onMessage(int message, std::intptr_t param) override {
        messages.push_back(message);
        if (posted) {
            posted(message, param);
        }
    }
    void onSocket(int fd, unsigned events) override {
        if (socket) {
            socket(fd, events);
        }
    }

    // All hooks start empty, and each handler above checks its hook before calling it.
    std::function<void()> init;
    std::function<void(std::string_view, Notification)> command;
    std::function<void(int)> timer;
    std::function<void()> close;
    std::function<void(int, std::intptr_t)> posted;
    std::function<void(int, unsigned)> socket;
    std::vector<std::pair<std::string, Notification>> commands;
    std::vector<int> messages;
    int closes = 0;
};

// Lets the window system's activation and focus changes arrive.
void settle() {
    // Ten turns of the event queue, about 20 ms in all, since activation and focus changes from
    // the platform can arrive a few turns after the call that caused them.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Ends a test that would otherwise hang: quits the host after `ms` real milliseconds, unless the
// test is over first.
std::unique_ptr<QTimer> quitAfter(QtHost& host, int ms) {
    // The caller owns the watchdog, and destroying it stops the timer. The lambda holds `host` by
    // reference, so the returned pointer must be declared after the host, which makes it die
    // first.
    auto watchdog = std::make_unique<QTimer>();
    watchdog->setSingleShot(true);
    // 99 is a code no test expects, so a hang shows up as a mismatched run result.
    QObject::connect(watchdog.get(), &QTimer::timeout, [&host] { host.quit(99); });
    watchdog->start(ms);
    return watchdog;
}

TEST(QtHost, TimersTickOnTheScaledClock) {
    SteadyClock clock(0.01);  // 1000 clock ms are 10 real ms
    QtHost host(clock);
    TestDialog dialog;
    int ticks = 0;
    int slowTicks = 0;
    dialog.init = [&] {
        // Timer 1 has a period of 1000 clock ms, which is 10 real ms at this scale.
        host.setTimer(dialog, 1, 1000);
        host.setTimer(dialog, 2, 1000);
        // 100000 clock ms is 1000 real ms, much longer than the roughly 50 ms the run lasts, so
        // timer 2 must not tick if the restart replaced the 1000 ms period.
        host.setTimer(dialog, 2, 100000);  // restarted: only the new period counts
    };
    dialog.timer = [&](int id) {
        if (id == 2) {
            ++slowTicks;
            return;
        }
        // On the fifth 10 ms tick the timer is killed and the loop quits with 7, the code run()
        // must return.
        if (++ticks == 5) {
            host.killTimer(dialog, 1);
            host.quit(7);
        }
    };
    const auto watchdog = quitAfter(host, 5000);
    // The timers start as the dialog is shown: the time is measured from before that.
    const auto start = std::chrono::steady_clock::now();
    host.showModeless(dialog);
    EXPECT_EQ(host.run(), 7);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(slowTicks, 0);
    // Five ticks of 10 real ms give about 50 ms. Without the clock's scale they would take 5 s,
    // far above the 2500 ms bound.
    EXPECT_GE(elapsed, std::chrono::milliseconds(40));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST(QtHost, NestedModalDialogsReturnTheirResultsWhileTheOwnersTimerTicks) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog outer;
    TestDialog inner;
    bool waiting = false;
    int ticksWhileWaiting = 0;
    int innerResult = 0;
    ui::Dialog* topWhileInner = nullptr;
    // The outer timer keeps ticking for the whole test. Its first tick opens the inner dialog, and
    // later ticks only count.
    outer.init = [&] { host.setTimer(outer, 1, 2); };
    outer.timer = [&](int) {
        if (waiting) {
            ++ticksWhileWaiting;
            return;
        }
        // The timer whose handler waits here keeps ticking meanwhile.
        waiting = true;
        // runModal starts a loop nested inside this timer handler. The outer timer's ticks arrive
        // re-entrantly during it, which is why `waiting` is set around the call.
        innerResult = host.runModal(inner, &outer);
        waiting = false;
        // The timer is killed before end so no further tick reaches the outer dialog once its
        // result is set.
        host.killTimer(outer, 1);
        outer.end(innerResult + 1);
    };
    inner.init = [&] { host.setTimer(inner, 1, 1); };
    inner.timer = [&](int) {
        // Checks which dialog the host reports as top while the inner loop is running.
        topWhileInner = host.topDialog();
        if (ticksWhileWaiting >= 3) {
            // The inner dialog ends with 41 only after the outer timer has ticked three times
            // during the wait, which proves the owner's timer ran under the nested loop.
            inner.end(41);
        }
    };
    const auto watchdog = quitAfter(host, 5000);
    // The outer result is the inner result plus one: 41 + 1 = 42.
    EXPECT_EQ(host.runModal(outer, nullptr), 42);
    EXPECT_EQ(innerResult, 41);
    EXPECT_EQ(topWhileInner, &inner);
    EXPECT_GE(ticksWhileWaiting, 3);
    // Once both loops return, the host holds no top dialog and no window for either dialog. Ending
    // dialogs does not count as quitting.
    EXPECT_EQ(host.topDialog(), nullptr);
    EXPECT_EQ(host.window(outer), nullptr);
    EXPECT_EQ(host.window(inner), nullptr);
    EXPECT_FALSE(host.quitting());
}

TEST(QtHost, QuitUnwindsEveryLoopAndAnswersWhatFollows) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog outer;
    TestDialog inner;
    TestDialog late;
    int innerResult = 0;
    int lateResult = 0;
    std::optional<MessageAnswer> answer;
    outer.init = [&] { host.setTimer(outer, 1, 1); };
    outer.timer = [&](int) {
        host.killTimer(outer, 1);
        // quit(5) is called inside this nested loop, so the loop returns -1 instead of a result.
        innerResult = host.runModal(inner, &outer);
        // This box is asked after quit. For YesNo it answers No, as the test checks.
        answer = host.messageBox(&outer, "Continue?", "Warning", MessageButtons::YesNo,
                                 MessageIcon::Question);
        // A modal dialog started after quit returns -1 as well.
        lateResult = host.runModal(late, &outer);
    };
    inner.init = [&] { host.setTimer(inner, 1, 1); };
    inner.timer = [&](int) { host.quit(5); };
    const auto watchdog = quitAfter(host, 5000);
    // The quit unwinds the outer loop too, which returns -1.
    EXPECT_EQ(host.runModal(outer, nullptr), -1);
    EXPECT_EQ(innerResult, -1);
    EXPECT_EQ(answer, MessageAnswer::No);
    EXPECT_EQ(lateResult, -1);
    EXPECT_TRUE(host.quitting());
    // run() after a quit returns the code given to quit, 5 here.
    EXPECT_EQ(host.run(), 5);
}

TEST(QtHost, TheCloseBoxAsksTheDialog) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog dialog;
    bool visibleAfterRefusal = false;
    // The first close request is refused because no end is called. The second ends the dialog with
    // 9.
    dialog.close = [&] {
        if (dialog.closes == 2) {
            dialog.end(9);
        }
    };
    dialog.init = [&] { host.setTimer(dialog, 1, 1); };
    dialog.timer = [&](int) {
        // A close is requested on every tick. Timer ticks keep coming after a refusal, and that is
        // what makes the second request possible.
        host.close(dialog);
        if (dialog.closes == 1) {
            // Checked only after the first, refused request: the window must still exist and be
            // visible.
            visibleAfterRefusal =
                host.window(dialog) != nullptr && host.window(dialog)->isVisible();
        }
    };
    const auto watchdog = quitAfter(host, 5000);
    EXPECT_EQ(host.runModal(dialog, nullptr), 9);
    EXPECT_EQ(dialog.closes, 2);
    EXPECT_TRUE(visibleAfterRefusal);
}

TEST(QtHost, PostedMessagesArriveInOrderAndDieWithTheirDialog) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog first;
    // Held in a unique_ptr so the dialog can be destroyed while it still has a queued message and
    // a running timer.
    auto second = std::make_unique<TestDialog>();
    host.showModeless(first);
    host.showModeless(*second);
    EXPECT_EQ(host.topDialog(), second.get());
    // The parameter is the message number times ten, and the posted hook checks that it arrives
    // unchanged.
    host.postMessage(first, 1, 10);
    host.postMessage(*second, 2, 20);
    // A 1 ms timer on the dialog about to die. If it outlived the dialog it would tick into freed
    // memory.
    host.setTimer(*second, 1, 1);
    host.postMessage(first, 3, 30);
    // The host hands the top-dialog role back to the first dialog, as the next line checks.
    second.reset();  // its message and its timer go with it
    EXPECT_EQ(host.topDialog(), &first);
    // The hook can be set after posting because messages are only delivered once run() turns the
    // loop.
    first.posted = [&](int message, std::intptr_t param) {
        EXPECT_EQ(param, message * 10);
        if (message == 3) {
            host.quit(0);
        }
    };
    const auto watchdog = quitAfter(host, 5000);
    EXPECT_EQ(host.run(), 0);
    // Message 2 belonged to the destroyed dialog, so only 1 and 3 arrive, in the order they were
    // posted.
    EXPECT_EQ(first.messages, (std::vector<int>{1, 3}));
}

TEST(QtHost, ReadableSocketsAreReportedUntilRead) {
    SteadyClock clock;
    QtHost host(clock);
    int fds[2];
    // A connected pair of local stream sockets: bytes written to fds[1] become readable on fds[0].
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    TestDialog dialog;
    std::string received;
    int writable = 0;
    dialog.socket = [&](int fd, unsigned events) {
        // The writable report comes once. The handler then switches the watch to readable only,
        // and writable staying at 1 shows that the new watch replaced the old one.
        if (events == ui::kSocketWritable) {
            ++writable;
            host.watchSocket(dialog, fd, ui::kSocketReadable);
            return;
        }
        ASSERT_EQ(events, ui::kSocketReadable);
        char byte = 0;
        // One byte per report: the rest is reported again.
        ASSERT_EQ(read(fd, &byte, 1), 1);
        received += byte;
        // After the third byte the watch is dropped before quitting, so no further report reaches
        // the handler.
        if (received.size() == 3) {
            host.unwatchSocket(dialog, fd);
            host.quit(0);
        }
    };
    host.showModeless(dialog);
    host.watchSocket(dialog, fds[0], ui::kSocketWritable);
    // The bytes are written before the loop runs and wait in the socket buffer until the host
    // polls it.
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    const auto watchdog = quitAfter(host, 5000);
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(received, "abc");
    EXPECT_EQ(writable, 1);
    close(fds[0]);
    close(fds[1]);
}

TEST(QtHost, MessageBoxesWaitForTheOperator) {
    SteadyClock clock;
    QtHost host(clock);
    struct Shown {
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };
    std::vector<Shown> shown;
    // The operator answers each box with its last button.
    QTimer operatorHand;
    // The timer fires every 1 ms and polls for a visible modal QMessageBox. The visibility check
    // skips a box that exists but is not shown yet.
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        shown.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
        // The order of the box's buttons is not fixed here, so the answer to a YesNo box may be
        // either one.
        box->buttons().back()->click();
    });
    operatorHand.start(1);
    const auto watchdog = quitAfter(host, 5000);
    // With no owner dialog and no running loop, messageBox still waits for an answer on its own.
    const MessageAnswer ok = host.messageBox(nullptr, "Error opening COM port", "Error",
                                             MessageButtons::Ok, MessageIcon::Error);
    const MessageAnswer yesNo = host.messageBox(nullptr, "Configure using Port: com1 ?", "Connect",
                                                MessageButtons::YesNo, MessageIcon::Question);
    EXPECT_EQ(ok, MessageAnswer::Ok);
    EXPECT_TRUE(yesNo == MessageAnswer::Yes || yesNo == MessageAnswer::No);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].text, "Error opening COM port");
    // MessageIcon::Error is shown as Qt's Critical icon, and Question as Question.
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(shown[1].caption, "Connect");
    EXPECT_EQ(shown[1].icon, QMessageBox::Question);
    EXPECT_EQ(shown[1].buttons, QMessageBox::Yes | QMessageBox::No);

    // A box still open when the program quits is answered as a dismissed one.
    operatorHand.stop();
    // Quits 5 ms after the box opens. The box is never clicked, since the operator timer was
    // stopped.
    QTimer::singleShot(5, &operatorHand, [&] { host.quit(0); });
    EXPECT_EQ(host.messageBox(nullptr, "Save?", "Question", MessageButtons::YesNoCancel,
                              MessageIcon::Question),
              MessageAnswer::Cancel);
}

// Return presses the button the caller made the default: No for a question whose Yes cannot be
// undone, the first button otherwise.
TEST(QtHost, ReturnPressesTheDefaultButton) {
    SteadyClock clock;
    QtHost host(clock);
    QTimer operatorHand;
    // Each tick sends Return straight to the visible box, so the answer is whichever button the
    // box made its default.
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
    });
    operatorHand.start(1);
    const auto watchdog = quitAfter(host, 5000);
    const struct {
        MessageButtons buttons;
        ui::MessageDefault defaultButton;
        MessageAnswer answer;
    } cases[] = {
        {MessageButtons::YesNo, ui::MessageDefault::First, MessageAnswer::Yes},
        {MessageButtons::YesNo, ui::MessageDefault::No, MessageAnswer::No},
        {MessageButtons::YesNoCancel, ui::MessageDefault::No, MessageAnswer::No},
        {MessageButtons::OkCancel, ui::MessageDefault::First, MessageAnswer::Ok},
        // A box without No keeps its first button.
        {MessageButtons::OkCancel, ui::MessageDefault::No, MessageAnswer::Ok},
    };
    // The same box is asked once per case. The failure message prints both enums as ints to name
    // the case.
    for (const auto& c : cases) {
        EXPECT_EQ(host.messageBox(nullptr, "All stream configurations will be PERMANENTLY lost!",
                                  "Connect", c.buttons, MessageIcon::Warning, c.defaultButton),
                  c.answer)
            << static_cast<int>(c.buttons) << " " << static_cast<int>(c.defaultButton);
    }
    // Answers given by key do not set the host's quitting state.
    EXPECT_FALSE(host.quitting());
}

// When a nested modal dialog, a message box or a job's progress window goes, the dialog under it
// has the keyboard again, on the control that had the focus, wherever the window system put it.
TEST(QtHost, TheOwnerGetsTheKeyboardBack) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog outer;
    TestDialog inner;
    // The window a window manager may activate when a window closes.
    QWidget elsewhere;
    // A second top-level window that takes activation after each step, as a window manager might.
    elsewhere.setWindowTitle("Elsewhere");
    elsewhere.show();
    struct Seen {
        bool active = false;
        bool focus = false;
    };
    std::vector<Seen> seen;
    QLineEdit* name = nullptr;
    // Settles the event queue, then records whether the outer window is active and whether the
    // name field has the focus.
    const auto look = [&] {
        settle();
        seen.push_back({QApplication::activeWindow() == host.window(outer),
                        QApplication::focusWidget() == name});
    };
    inner.init = [&] {
        // Tied to `elsewhere` as its context, so the timer is dropped if that window goes. The
        // inner dialog ends 10 ms after it is shown and activation then moves away.
        QTimer::singleShot(10, &elsewhere, [&] {
            inner.end(1);
            elsewhere.activateWindow();
        });
    };
    QTimer operatorHand;
    // The timer clicks the first button of any box and moves activation away. During a job it only
    // moves activation, since the progress window closes by itself.
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->buttons().front()->click();
            elsewhere.activateWindow();
        } else if (host.busyWindow() != nullptr) {
            elsewhere.activateWindow();
        }
    });
    operatorHand.start(5);
    // The three steps run inside the command handler. Each step nests a loop, and look() runs
    // after each one returns.
    outer.command = [&](std::string_view id, Notification) {
        if (id != "go") {
            return;
        }
        host.runModal(inner, &outer);
        look();
        host.messageBox(&outer, "Sure?", "Question", MessageButtons::YesNo, MessageIcon::Question);
        look();
        host.runBusy(&outer, "Uploading", "", [](ui::BusyStatus&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        look();
        host.quit(0);
    };
    const auto watchdog = quitAfter(host, 5000);
    host.showModeless(outer);
    // Controls are found by object name, which is the template id.
    name = host.window(outer)->findChild<QLineEdit*>("name");
    ASSERT_NE(name, nullptr);
    // Gives the outer window the keyboard with the focus on the name field, so each step must
    // restore exactly this state.
    host.window(outer)->activateWindow();
    name->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), name);
    // The click is queued with a zero delay so that it runs inside host.run(). The nested loops of
    // the command then sit inside the main loop.
    QTimer::singleShot(0, &elsewhere, [&] { host.click(outer, "go"); });
    EXPECT_EQ(host.run(), 0);
    // One record per step: after the nested dialog, after the message box and after the job.
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].active) << "after step " << i;
        EXPECT_TRUE(seen[i].focus) << "after step " << i;
    }
}

TEST(QtHost, TheWaitCursorIsOnOrOff) {
    SteadyClock clock;
    QtHost host(clock);
    // Turned on twice to show that repeated calls do not pile up.
    host.setWaitCursor(true);
    host.setWaitCursor(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Not a stack: one call takes it away however often it was set.
    host.setWaitCursor(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A script drives the real widgets: the dialog hears what it would hear from the operator.
class ScriptedQtHost : public ::testing::Test {
  protected:
    int runScript(const std::string& text) {
        std::string error;
        // The file name given here prefixes error lines, as in "test.script:1:".
        auto script = ui::Script::parse(text, "test.script", error);
        EXPECT_TRUE(script) << error;
        if (!script) {
            return -1;
        }
        // The runner writes a log of answered boxes and errors to `out`.
        ui::ScriptRunner runner(std::move(*script), host, out);
        // The runner is attached before the dialog is shown, so the script sees the dialog from
        // the start. It is detached after run() because it lives on this stack frame.
        host.setScript(&runner);
        host.showModeless(dialog);
        // A longer watchdog than the other tests, since a script waits on the widgets step by
        // step.
        const auto watchdog = quitAfter(host, 20000);
        const int code = host.run();
        host.setScript(nullptr);
        return code;
    }

    SteadyClock clock;
    // Declared after the clock because it is built from it. The dialog is declared after the host,
    // so it is destroyed before the host.
    QtHost host{clock};
    TestDialog dialog;
    std::ostringstream out;
    test::TempDir dir;
};

TEST_F(ScriptedQtHost, ClicksTypesChoosesAnswersAndTakesAScreenshot) {
    std::optional<MessageAnswer> answer;
    // The module list gets two entries (WST at index 1), the "off" button is disabled, and the
    // scroll bar gets the range 0 to 10.
    dialog.init = [&] {
        dialog.form().addItem("module", "NABTS");
        dialog.form().addItem("module", "WST");
        dialog.form().setEnabled("off", false);
        dialog.form().setScrollRange("repeat", 0, 10);
    };
    dialog.command = [&](std::string_view id, Notification notification) {
        // Each line-up adds 2 to the position. A line-down changes nothing, so up then down leaves
        // 2, and the bar must show that value and not a step of its own.
        if (id == "repeat" && notification == Notification::ScrollLineUp) {
            dialog.form().setScrollPosition("repeat", dialog.form().scrollPosition("repeat") + 2);
        }
        if (id == "ask" && notification == Notification::Click) {
            // The text holds a newline, which the script log writes as the two characters \n.
            answer = host.messageBox(&dialog, "Sure?\nReally", "Question", MessageButtons::YesNo,
                                     MessageIcon::Question);
        }
    };
    const std::string shot = (dir.path() / "dialog.png").string();
    // The "yes" answer is queued before "Ask" is clicked, and the box takes it from the queue.
    // "@name" addresses the field by id, where other lines use its label.
    const int code = runScript(
        "expect dialog \"Test Dialog\"\n"
        "type \"Name\" \"Hello, world\"\n"
        "click \"Go\"\n"
        "answer yes \"Sure\"\n"
        "click \"Ask\"\n"
        "expect message \"Sure\"\n"
        "expect text @name \"Hello, w\"\n"
        "choose \"Module\" \"WST\"\n"
        "expect selected \"Module\" \"WST\"\n"
        "scroll \"Repeat\" up\n"
        "scroll \"Repeat\" down\n"
        "expect text \"Repeat\" \"2\"\n"
        "screenshot \"" +
        shot + "\"\n");
    EXPECT_EQ(code, 0) << out.str();
    // Only the answered box is logged, and a script that passes leaves nothing else in `out`.
    EXPECT_EQ(out.str(), "message \"Question\": Sure?\\nReally -> yes\n");
    EXPECT_EQ(answer, MessageAnswer::Yes);
    EXPECT_EQ(dialog.form().text("name"), "Hello, w");
    EXPECT_EQ(dialog.form().selection("module"), 1);
    const std::vector<std::pair<std::string, Notification>> expected = {
        {"name", Notification::TextChange},
        {"name", Notification::FocusLoss},
        {"go", Notification::Click},
        {"ask", Notification::Click},
        {"module", Notification::SelectionChange},
        {"repeat", Notification::ScrollLineUp},
        {"repeat", Notification::ScrollLineDown},
    };
    EXPECT_EQ(dialog.commands, expected);
    // The bar shows what the dialog set, not a step of its own.
    auto* bar = host.window(dialog)->findChild<QScrollBar*>("repeat");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 2);

    ASSERT_NE(host.window(dialog), nullptr);
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    // The screenshot shows the dialog's window at its exact size.
    EXPECT_EQ(picture.size(), host.window(dialog)->size());
    EXPECT_GT(picture.width(), 100);
    EXPECT_GT(picture.height(), 50);
    // Not a blank picture: the widgets were drawn.
    EXPECT_NE(picture.pixel(0, 0), picture.pixel(picture.width() / 2, picture.height() / 2));

    // The host itself refuses a disabled control, as the screen would.
    host.click(dialog, "off");
    dialog.form().setEnabled("repeat", false);
    host.scroll(dialog, "repeat", ui::ScrollDirection::Up);
    EXPECT_EQ(dialog.commands.size(), expected.size());
}

TEST_F(ScriptedQtHost, TheScriptGoesOnInANestedModalDialog) {
    TestDialog inner;
    // The new title lets the script tell the inner dialog apart from the outer one, whose template
    // title is "Test Dialog".
    inner.init = [&] { inner.form().setTitle("Inner"); };
    inner.command = [&](std::string_view id, Notification) {
        if (id == "go") {
            inner.end(3);
        }
    };
    int result = 0;
    dialog.command = [&](std::string_view id, Notification) {
        if (id == "go") {
            // The script's next lines act on the dialog opened here, inside this nested loop.
            result = host.runModal(inner, &dialog);
        }
    };
    EXPECT_EQ(runScript("click \"Go\"\n"
                        "expect dialog \"Inner\"\n"
                        "type \"Name\" \"inner\"\n"
                        "click \"Go\"\n"
                        "expect dialog \"Test Dialog\"\n"),
              0)
        << out.str();
    EXPECT_EQ(result, 3);
    // The typing went to the inner dialog's field and left the outer dialog's field empty.
    EXPECT_EQ(inner.form().text("name"), "inner");
    EXPECT_TRUE(dialog.form().text("name").empty());
}

TEST_F(ScriptedQtHost, AnUnansweredBoxFailsTheScript) {
    dialog.command = [&](std::string_view id, Notification) {
        if (id == "ask") {
            // No answer is queued for this box, so the runner reports an error.
            host.messageBox(&dialog, "Error opening COM port", "Error", MessageButtons::Ok,
                            MessageIcon::Error);
        }
    };
    // A failed script ends the run with code 1.
    EXPECT_EQ(runScript("click \"Ask\"\n"), 1);
    // The runner still logs the box with its default answer, ok, and then the error with the
    // script's file and line.
    EXPECT_EQ(out.str(),
              "message \"Error\": Error opening COM port -> ok\n"
              "test.script:1: expected an answer queued for message \"Error\": Error opening COM "
              "port, found none\n");
}

TEST_F(ScriptedQtHost, TheCloseBoxOfAScriptEndsTheDialog) {
    // The script's close request reaches onClose, which ends the dialog and quits with 4.
    dialog.close = [&] {
        dialog.end(0);
        host.quit(4);
    };
    EXPECT_EQ(runScript("close\n"), 4);
    EXPECT_EQ(dialog.closes, 1);
    // Ending the dialog removed its window.
    EXPECT_EQ(host.window(dialog), nullptr);
}

}  // namespace
}  // namespace kvx::gui

namespace kvx::gui {
namespace {

// While a job runs the event loop keeps turning (the windows repaint) under a progress window;
// the dialog's own timer ticks and posted messages wait for the end of the job.
TEST(QtHost, BusyJobKeepsTheLoopTurningAndHoldsEventsBack) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog dialog;
    std::vector<std::string> log;
    int turnsDuringJob = 0;
    std::string busyTitle;
    QTimer loopProbe;
    // The 5 ms probe counts loop turns while the progress window is visible. A 200 ms job leaves
    // room for about 40 turns, and at least 5 are required.
    loopProbe.setInterval(5);
    QObject::connect(&loopProbe, &QTimer::timeout, [&] {
        if (QWidget* busy = host.busyWindow(); busy != nullptr && busy->isVisible()) {
            ++turnsDuringJob;
            busyTitle = busy->windowTitle().toStdString();
        }
    });
    loopProbe.start();
    bool cursorDuringJob = false;
    dialog.command = [&](std::string_view, Notification) {
        // The 10 ms timer and the posted message are both due during the job. The log shows that
        // both wait for its end.
        host.setTimer(dialog, 1, 10);
        host.postMessage(dialog, 5, 0);
        // The job runs while the loop turns. It reads the override cursor to check that the wait
        // cursor is on during the job.
        host.runBusy(&dialog, "Uploading", "", [&](ui::BusyStatus& status) {
            cursorDuringJob = QGuiApplication::overrideCursor() != nullptr;
            // The reported text is kept after the title in busyTexts.
            status.report("Sending KVX: step 1 of 1", 0, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        log.push_back("job done");
    };
    dialog.posted = [&](int, std::intptr_t) { log.push_back("message"); };
    dialog.timer = [&](int) {
        log.push_back("timer");
        host.killTimer(dialog, 1);
        // The timer comes last in the log, so quitting here ends the run after everything held
        // back has been delivered.
        host.quit(0);
    };
    const auto watchdog = quitAfter(host, 5000);
    host.showModeless(dialog);
    host.click(dialog, "go");
    EXPECT_EQ(host.run(), 0);

    EXPECT_GE(turnsDuringJob, 5);
    EXPECT_EQ(busyTitle, "Uploading");
    EXPECT_TRUE(cursorDuringJob);
    // The wait cursor is removed and the progress window is gone once the job ends.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(host.busyWindow(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"job done", "message", "timer"}));
    EXPECT_EQ(host.busyTexts(),
              (std::vector<std::string>{"Uploading", "Sending KVX: step 1 of 1"}));
}

// The operator's clicks, keys and close requests that come while a job runs are dropped: three
// clicks on a button during an upload give one upload, and neither Escape nor the close box ends
// the progress window or the dialog. The progress window has the keyboard and says why it stays.
TEST(QtHost, InputDuringAJobIsDroppedNotRunAfterIt) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog dialog;
    constexpr std::string_view kNote = "The encoder is being written; this window closes by itself";
    int runs = 0;
    // Atomic because it is shared between the operator's timer on the loop and the job that runs
    // while the loop turns.
    std::atomic<bool> inputSent{false};
    bool busyHadTheKeyboard = false;
    bool busyStayed = false;
    QString note;
    // postEvent takes ownership of each event, which is why the events are created with new and
    // never deleted here.
    const auto post = [](QObject* to, QEvent* event) { QCoreApplication::postEvent(to, event); };
    const auto key = [](QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = {}) {
        return new QKeyEvent(type, code, modifiers);
    };
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        // Acts only while the progress window is shown. Once the input has been sent, later ticks
        // just note that the window is still there.
        QWidget* busy = host.busyWindow();
        if (busy == nullptr || !busy->isVisible()) {
            return;
        }
        busyHadTheKeyboard = busyHadTheKeyboard || QApplication::activeWindow() == busy;
        if (inputSent) {
            busyStayed = true;
            return;
        }
        // The note passed to runBusy is shown in a label named "busyNote".
        if (const auto* label = busy->findChild<QLabel*>("busyNote")) {
            note = label->text();
        }
        QWidget* window = host.window(dialog);
        auto* go = window->findChild<QAbstractButton*>("go");
        // The centre of the button, in the button's own coordinates and on the screen, for the
        // synthetic mouse events.
        const QPointF inside = QRectF(go->rect()).center();
        const QPointF global = go->mapToGlobal(inside);
        // Two clicks of the mouse plus one Space press make further attempts at "go". With the
        // first click from host.click this is the three clicks that must give one upload.
        for (int click = 0; click < 2; ++click) {
            post(go, new QMouseEvent(QEvent::MouseButtonPress, inside, global, Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier));
            post(go, new QMouseEvent(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton,
                                     Qt::NoButton, Qt::NoModifier));
        }
        post(go, key(QEvent::KeyPress, Qt::Key_Space));
        post(go, key(QEvent::KeyRelease, Qt::Key_Space));
        // Return and a close event go to the dialog's window. Escape, Alt+F4 and a close event go
        // to the progress window.
        post(window, key(QEvent::KeyPress, Qt::Key_Return));
        post(window, new QCloseEvent);
        post(busy, key(QEvent::KeyPress, Qt::Key_Escape));
        post(busy, key(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier));
        post(busy, new QCloseEvent);
        inputSent = true;
    });
    operatorHand.start(5);
    dialog.command = [&](std::string_view id, Notification) {
        if (id != "go") {
            return;
        }
        ++runs;
        host.runBusy(&dialog, "Uploading", kNote, [&](ui::BusyStatus&) {
            // Waits at most 5000 × 1 ms for the input, so the job cannot hang if the input is
            // never sent.
            for (int wait = 0; wait < 5000 && !inputSent; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Time for the input to arrive while the job still runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        // Time for anything kept back to come after the job.
        QTimer::singleShot(200, &operatorHand, [&] { host.quit(0); });
    };
    const auto watchdog = quitAfter(host, 5000);
    host.showModeless(dialog);
    host.click(dialog, "go");
    EXPECT_EQ(host.run(), 0);

    EXPECT_TRUE(inputSent);
    EXPECT_EQ(runs, 1);
    // Only the first click, from host.click, reached the dialog as a command.
    EXPECT_EQ(dialog.commands.size(), 1u);
    EXPECT_EQ(dialog.closes, 0);
    EXPECT_TRUE(busyStayed);
    EXPECT_TRUE(busyHadTheKeyboard);
    EXPECT_EQ(note.toStdString(), kNote);
    ASSERT_NE(host.window(dialog), nullptr);
    EXPECT_TRUE(host.window(dialog)->isVisible());
}

// Messages held back by a job keep their order with deliveries that were still queued when it
// ended: every delivery hands on the oldest message.
TEST(QtHost, MessagesKeepTheirOrderAcrossTheEndOfAJob) {
    SteadyClock clock;
    QtHost host(clock);
    TestDialog dialog;
    std::atomic<bool> endJob{false};
    std::atomic<bool> jobEnded{false};
    int probeTicks = 0;
    QTimer probe;
    // The probe runs on the loop every 2 ms. It fires its action once, only after three ticks with
    // the progress window up.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // A few turns of the busy loop first, so that the first message's delivery came in it.
        if (host.busyWindow() == nullptr || ++probeTicks < 3 || endJob) {
            return;
        }
        endJob = true;
        // This blocks the loop until the job has finished, so the job's end is queued ahead of
        // message 2's delivery.
        while (!jobEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The job's end is queued by now; this message's delivery comes after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host.postMessage(dialog, 2, 0);
    });
    probe.start(2);
    dialog.command = [&](std::string_view, Notification) {
        // Posted before the job starts. Its delivery falls inside the busy loop and is held back.
        host.postMessage(dialog, 1, 0);
        host.runBusy(&dialog, "Uploading", "", [&](ui::BusyStatus&) {
            // The job waits, at most about 5 s, for the probe to tell it to end.
            for (int wait = 0; wait < 5000 && !endJob; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            jobEnded = true;
        });
    };
    dialog.posted = [&](int message, std::intptr_t) {
        // Message 2 is the last one, so its arrival ends the run. The check below then requires 1
        // before 2.
        if (message == 2) {
            host.quit(0);
        }
    };
    const auto watchdog = quitAfter(host, 5000);
    host.showModeless(dialog);
    host.click(dialog, "go");
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(dialog.messages, (std::vector<int>{1, 2}));
}

// A script sees the job's texts and saves a picture of the progress window while it runs.
TEST_F(ScriptedQtHost, TheScriptSeesTheBusyIndicationAndTakesItsPicture) {
    dialog.command = [&](std::string_view, Notification) {
        // Four steps of 100 ms, each reporting "step N of 4" with counts N − 1 and 4.
        host.runBusy(&dialog, "Leaving the encoder without saving", "", [](ui::BusyStatus& status) {
            for (std::size_t step = 1; step <= 4; ++step) {
                status.report("Sending LoseChanges: step " + std::to_string(step) + " of 4",
                              step - 1, 4);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    };
    const std::string shot = (dir.path() / "busy.png").string();
    const int code = runScript(
        "click \"Go\"\n"
        "expect busy \"step 3 of 4\"\n"
        "screenshot \"" +
        shot + "\"\n");
    EXPECT_EQ(code, 0) << out.str();

    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    // The picture is the progress window, not the dialog, which is why its size differs from the
    // dialog window's.
    EXPECT_GT(picture.width(), 250);
    EXPECT_NE(picture.size(), host.window(dialog)->size());
    // Kept in screenshots/ of the test's working directory, for a look at it.
    std::filesystem::create_directories("screenshots");
    picture.save("screenshots/busy_indication.png");
}

}  // namespace
}  // namespace kvx::gui
