// The connection dialog and its small editing dialogs on the headless host: the questions and
// settings of the Serial Port and Modem buttons, what the editing dialogs read and write, and
// how the dialog follows a serial session through sessionResult and sessionProgress. The session
// is played by the test (or run for real where its result is what matters).

#include "dialogs/connection_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/connection_setup_dialogs.h"
#include "link/session.h"
#include "link/session_thread.h"
#include "platform/clock.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"
#include "ui/script.h"

namespace kvx {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;
using Lines = std::vector<std::string>;

constexpr std::string_view kSelectNewMethod = "Configuration Aborted - Select New Method";

class ConnectionDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { host.showModeless(dialog); }

    void writeIni(std::string_view body) {
        home.write("varlon.ini", "[varlon]\n" + std::string(body));
    }
    std::string setting(std::string_view key) const {
        return session.settings.read(key, "<missing>", 200);
    }

    void press(std::string_view id) { host.click(dialog, id); }
    // An attempt through the Serial Port button, its question answered Yes.
    void startAttempt() {
        host.queueAnswer(MessageAnswer::Yes);
        press("serialPort");
    }
    // Lets `count` ticks of the dialog's 200 ms timer pass (when it runs).
    void ticks(int count) {
        host.runUntil([] { return false; }, static_cast<std::uint32_t>(count) * 200);
    }
    Lines progress() const { return dialog.form().items("progress"); }

    // Runs an automation script against the dialogs; 0 when it ran to its end.
    int runScript(std::string_view text) {
        std::string error;
        auto script = ui::Script::parse(text, "connect.txt", error);
        EXPECT_TRUE(script) << error;
        if (!script) {
            return -1;
        }
        ui::ScriptRunner runner(std::move(*script), host, out);
        host.setScript(&runner);
        const int code = host.run();
        host.setScript(nullptr);
        return code;
    }

    ManualClock clock{1000};
    test::TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    // The port setting at the start of each attempt.
    Lines startedWithPort;
    // Run the real session thread to its end instead of playing it.
    bool realSession = false;
    ConnectionDialog dialog{session, [this](Session& s) {
                                startedWithPort.push_back(s.settings.read("port", "", 100));
                                if (realSession) {
                                    s.sessionThread.start();
                                    s.sessionThread.join();
                                } else {
                                    s.sessionResult = kSessionRunning;
                                }
                            }};
};

// ---------------------------------------------------------------------------------------------
// The method buttons

TEST_F(ConnectionDialogTest, SerialPortAsksAndStartsTheSessionOnTheTimer) {
    writeIni("port=com2\n");
    startAttempt();

    ASSERT_EQ(host.messages().size(), 1u);
    const auto& question = host.messages()[0];
    EXPECT_EQ(question.caption, "Connect");
    EXPECT_EQ(question.text, "Configure using Port: com2 ?");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(setting("modem"), "false");
    EXPECT_EQ(setting("port"), "com2");
    EXPECT_EQ(startedWithPort, Lines{"com2"});
    EXPECT_EQ(progress(), Lines{"Attempting to Connect"});
    EXPECT_TRUE(dialog.busy());

    // The timer follows the session every 200 ms; a finished session closes the dialog.
    session.sessionResult = kSessionDone;
    const std::uint32_t start = clock.tickCount();
    EXPECT_TRUE(host.runUntil([&] { return dialog.ended(); }, 1000));
    EXPECT_EQ(clock.tickCount() - start, 200u);
    EXPECT_EQ(dialog.result(), ConnectionDialog::kConnected);
}

// Step 2 of each button: the method, and the defaults written back before the question.
TEST_F(ConnectionDialogTest, ButtonsWriteTheirSettingsAndAsk) {
    struct Case {
        std::string button;
        std::string ini;
        std::string question;
        std::string port;   // in the file afterwards
        std::string phone;  // in the file afterwards
        std::string modem;
    };
    const std::vector<Case> cases = {
        {"serialPort", "", "Configure using Port: com1 ?", "com1", "<missing>", "false"},
        // The Serial Port button takes any "err" for missing, the Modem button only "error".
        {"serialPort", "port=xerr\n", "Configure using Port: com1 ?", "com1", "<missing>", "false"},
        {"modem", "port=xerr\nphoneNumber=5551234\n",
         "Configure using Port: xerr \nPhone Number: 5551234 ?", "xerr", "5551234", "true"},
        {"modem", "", "Configure using Port: com1 \nPhone Number: 800-555-0100 ?", "com1",
         "800-555-0100", "true"},
        {"modem", "port=com4\nphoneNumber=no error\n",
         "Configure using Port: com4 \nPhone Number: 800-555-0100 ?", "com4", "800-555-0100",
         "true"},
        // The question names the port the session opens, however long.
        {"serialPort", "port=com999\n", "Configure using Port: com999 ?", "com999", "<missing>",
         "false"},
        {"modem", "port=com12345\nphoneNumber=5551234\n",
         "Configure using Port: com12345 \nPhone Number: 5551234 ?", "com12345", "5551234", "true"},
        // Missing is tested on the whole value, as the session reads it.
        {"serialPort", "port=com123err\n", "Configure using Port: com1 ?", "com1", "<missing>",
         "false"},
        {"modem", "port=com12error\nphoneNumber=5551234\n",
         "Configure using Port: com1 \nPhone Number: 5551234 ?", "com1", "5551234", "true"},
        // A device path is shown whole.
        {"serialPort", "port=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n",
         "Configure using Port: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 ?",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "<missing>", "false"},
        {"modem", "port=/dev/ttyUSB0\nphoneNumber=5551234\n",
         "Configure using Port: /dev/ttyUSB0 \nPhone Number: 5551234 ?", "/dev/ttyUSB0", "5551234",
         "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button + " with \"" + c.ini + "\"");
        test::TempDir caseHome;
        caseHome.write("varlon.ini", "[varlon]\n" + c.ini);
        Session caseSession(clock, caseHome.path());
        ui::HeadlessHost caseHost(clock, out);
        int starts = 0;
        ConnectionDialog caseDialog(caseSession, [&](Session&) { ++starts; });
        caseHost.showModeless(caseDialog);
        caseHost.queueAnswer(MessageAnswer::Yes);
        caseHost.click(caseDialog, c.button);

        ASSERT_EQ(caseHost.messages().size(), 1u);
        EXPECT_EQ(caseHost.messages()[0].text, c.question);
        EXPECT_EQ(caseHost.messages()[0].caption, "Connect");
        EXPECT_EQ(caseSession.settings.read("port", "<missing>", 200), c.port);
        EXPECT_EQ(caseSession.settings.read("phoneNumber", "<missing>", 200), c.phone);
        EXPECT_EQ(caseSession.settings.read("modem", "<missing>", 200), c.modem);
        EXPECT_EQ(starts, 1);
    }
}

TEST_F(ConnectionDialogTest, PressesDuringAnAttemptDoNothing) {
    writeIni("port=com2\n");
    startAttempt();
    press("serialPort");
    press("modem");
    press("lan");
    ticks(1);
    EXPECT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(startedWithPort.size(), 1u);
    EXPECT_EQ(progress(), Lines{"Attempting to Connect"});
    EXPECT_EQ(setting("modem"), "false");
}

// The method buttons are disabled while an attempt is under way, and enabled again once it has
// failed.
TEST_F(ConnectionDialogTest, MethodButtonsAreDisabledWhileAnAttemptRuns) {
    const auto buttonsEnabled = [this] {
        std::vector<bool> enabled;
        for (const char* button : {"lan", "modem", "serialPort"}) {
            enabled.push_back(dialog.form().enabled(button));
        }
        return enabled;
    };
    EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{true, true, true}));
    startAttempt();
    EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{false, false, false}));
    session.sessionResult = kSessionNoLogin;
    ticks(1);
    EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{true, true, true}));
}

// Without a connection there is nothing to configure: the close box (and Escape, which acts as
// it) asks first; Yes ends the program, No leaves the attempt running.
TEST_F(ConnectionDialogTest, CloseBoxAsksThenEndsTheProgram) {
    startAttempt();
    host.queueAnswer(MessageAnswer::No);
    host.close(dialog);
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[1].text, "Quit without connecting?");
    EXPECT_EQ(host.messages()[1].buttons, MessageButtons::YesNo);
    EXPECT_FALSE(dialog.ended());
    EXPECT_FALSE(host.quitting());
    session.sessionResult = kSessionDone;
    ticks(1);
    EXPECT_TRUE(dialog.ended()) << "the attempt went on";

    dialog.form().clearItems("progress");
    host.showModeless(dialog);
    host.queueAnswer(MessageAnswer::Yes);
    host.close(dialog);
    EXPECT_TRUE(dialog.ended());
    EXPECT_TRUE(host.quitting());
    EXPECT_EQ(host.exitCode(), 0);
}

// ---------------------------------------------------------------------------------------------
// The editing dialogs opened from the question

TEST_F(ConnectionDialogTest, AnsweringNoThenOkWritesTheEditedPortBeforeTheAttempt) {
    writeIni("port=com2\n");
    EXPECT_EQ(runScript(R"(
        answer no "Configure using Port: com2 ?"
        click "Serial Port"
        expect dialog "Serial Port Connection"
        expect text "Com" "2"
        type "Com" "3"
        click "OK"
        expect dialog "Connection"
        expect progress "Attempting to Connect"
    )"),
              0)
        << out.str();
    EXPECT_EQ(startedWithPort, Lines{"com3"});
}

TEST_F(ConnectionDialogTest, AnsweringNoThenOkWritesTheEditedModemSettings) {
    EXPECT_EQ(runScript(R"(
        answer no "Phone Number: 800-555-0100 ?"
        click "Modem"
        expect dialog "Modem Connection"
        expect text "Com" "1"
        expect text "Phone" "800-555-0100"
        type "Com" "2"
        type "Phone" "9,5551234"
        click "OK"
        expect progress "Attempting to Connect"
    )"),
              0)
        << out.str();
    EXPECT_EQ(startedWithPort, Lines{"com2"});
    EXPECT_EQ(setting("phoneNumber"), "9,5551234");
    EXPECT_EQ(setting("modem"), "true");
}

// The default written back before the question stays; a new method can be chosen at once.
TEST_F(ConnectionDialogTest, AbortedEditingDialogEndsTheAttempt) {
    EXPECT_EQ(runScript(R"(
        answer no
        click "Serial Port"
        expect dialog "Serial Port Connection"
        type "Com" "5"
        click "Abort"
        expect dialog "Connection"
        expect items @progress "Configuration Aborted - Select New method"
        answer yes "Configure using Port: com1 ?"
        click "Serial Port"
        expect items @progress "Configuration Aborted - Select New method" "Attempting to Connect"
    )"),
              0)
        << out.str();
    EXPECT_EQ(setting("port"), "com1");
    EXPECT_EQ(startedWithPort, Lines{"com1"});
}

// The close box of the editing dialog keeps the settings, and the attempt goes on with them.
TEST_F(ConnectionDialogTest, ClosedEditingDialogGoesOnUnchanged) {
    writeIni("port=com2\nphoneNumber=5551234\n");
    EXPECT_EQ(runScript(R"(
        answer no
        click "Modem"
        expect dialog "Modem Connection"
        type "Com" "7"
        type "Phone" "1"
        close
        expect progress "Attempting to Connect"
    )"),
              0)
        << out.str();
    EXPECT_EQ(startedWithPort, Lines{"com2"});
    EXPECT_EQ(setting("phoneNumber"), "5551234");
}

// A port setting left empty in varlon.ini names no device: the line before the last says so
// rather than naming an empty device.
TEST_F(ConnectionDialogTest, EmptyPortSettingCannotBeOpenedAndSaysSo) {
    writeIni("port=\n");
    realSession = true;
    EXPECT_EQ(runScript(R"(
        answer yes "Configure using Port:  ?"
        click "Serial Port"
        answer ok "Error opening COM port"
        expect message "Error opening COM port"
    )"),
              0)
        << out.str();
    EXPECT_EQ(progress(), (Lines{"Cannot open a serial port: \"port\" is empty in " +
                                     (home.path() / "varlon.ini").string(),
                                 std::string(kSelectNewMethod)}));
}

TEST_F(ConnectionDialogTest, DevicePathIsEditedWhole) {
    writeIni("port=/dev/ttyUSB0\n");
    EXPECT_EQ(runScript(R"(
        answer no "Configure using Port: /dev/ttyUSB0 ?"
        click "Serial Port"
        expect text "Com" "/dev/ttyUSB0"
        type "Com" "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
        click "OK"
        expect progress "Attempting to Connect"
    )"),
              0)
        << out.str();
    EXPECT_EQ(startedWithPort,
              Lines{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"});
}

// varlon.ini cannot be written (a directory stands in its place): the first failing write of
// an action shows one warning naming the file and the reason, and the attempt goes on with what
// the operator entered. The next action warns again.
TEST_F(ConnectionDialogTest, UnwritableSettingsWarnOnceAndTheEnteredValuesAreUsed) {
    std::filesystem::create_directory(home.path() / "varlon.ini");
    realSession = true;
    Lines opened;
    session.openSerialPort = [&](const std::string& port, SerialOpenError& error) {
        opened.push_back(port);
        error = {ENOENT, port, "no such device"};
        return std::unique_ptr<SerialPort>();
    };
    EXPECT_EQ(runScript(R"(
        answer ok "Cannot save the connection settings"
        answer no "Configure using Port: com1 \nPhone Number: 800-555-0100 ?"
        click "Modem"
        expect dialog "Modem Connection"
        expect text "Com" "1"
        type "Com" "/dev/ttyUSB1"
        type "Phone" "5551234"
        click "OK"
        answer ok "Error opening COM port"
        expect message "Error opening COM port"
        answer ok "Cannot save the connection settings"
        answer yes "Configure using Port: /dev/ttyUSB1 ?"
        click "Serial Port"
        answer ok "Error opening COM port"
        expect message "Error opening COM port"
    )"),
              0)
        << out.str();
    EXPECT_EQ(opened, (Lines{"/dev/ttyUSB1", "/dev/ttyUSB1"}));
    EXPECT_EQ(setting("phoneNumber"), "5551234");
    EXPECT_EQ(setting("modem"), "false");
    const std::string warning = "Cannot save the connection settings to " +
                                (home.path() / "varlon.ini").string() +
                                ": Is a directory. They are used for this run only.";
    const auto& messages = host.messages();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0].text, warning);
    EXPECT_EQ(messages[0].caption, "Warning");
    EXPECT_EQ(messages[0].icon, ui::MessageIcon::Warning);
    EXPECT_EQ(messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages[1].caption, "Connect");
    EXPECT_EQ(messages[2].text, "Error opening COM port");
    // The next action warns again.
    EXPECT_EQ(messages[3].text, warning);
    EXPECT_EQ(messages[4].caption, "Connect");
    EXPECT_EQ(messages[5].text, "Error opening COM port");
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "varlon.ini"));
}

// The LAN button hands over to the LAN set-up, which opens the address dialog on No.
TEST_F(ConnectionDialogTest, LanButtonRunsTheLanSetUp) {
    writeIni("ip1=102\n");
    EXPECT_EQ(runScript(R"(
        answer no "Configure using IP: 102.102.102.102 ?"
        click "LAN"
        expect dialog "LAN Configuration Address"
        expect text "IP Address" #4 "102"
        click "Abort "
        expect progress "Configuration Aborted - Select New method"
    )"),
              0)
        << out.str();
    EXPECT_FALSE(dialog.busy());
}

struct EditingCase {
    std::string name;
    std::string ini;
    std::vector<std::pair<std::string, std::string>> shown;  // field, text on opening
    std::vector<std::pair<std::string, std::string>> typed;
    std::string action;  // "ok", "abort" or "close"
    int result;
    std::vector<std::pair<std::string, std::string>> settings;  // key, value afterwards
};

// `devRoot` holds the serial devices the serial and modem dialogs find.
std::unique_ptr<ui::Dialog> editingDialog(std::string_view name, Session& session,
                                          const std::filesystem::path& devRoot) {
    if (name == "serial") {
        return std::make_unique<SerialConnectionDialog>(session, devRoot);
    }
    if (name == "modem") {
        return std::make_unique<ModemConnectionDialog>(session, devRoot);
    }
    return std::make_unique<LanAddressDialog>(session);
}

TEST(ConnectionSetupDialogs, ReadAndWriteTheirSettings) {
    constexpr int kAborted = ConnectionSetupDialog::kAborted;
    constexpr int kAccepted = ConnectionSetupDialog::kAccepted;
    constexpr int kClosed = ConnectionSetupDialog::kClosed;
    const std::vector<EditingCase> cases = {
        {"serial",
         "port=com2\n",
         {{"com", "2"}},
         {{"com", "12"}},
         "ok",
         kAccepted,
         {{"port", "com12"}}},
        // OK writes what is shown, defaults included.
        {"serial", "", {{"com", "1"}}, {}, "ok", kAccepted, {{"port", "com1"}}},
        {"serial",
         "port=com2\n",
         {{"com", "2"}},
         {{"com", "5"}},
         "abort",
         kAborted,
         {{"port", "com2"}}},
        {"serial",
         "port=com2\n",
         {{"com", "2"}},
         {{"com", "5"}},
         "close",
         kClosed,
         {{"port", "com2"}}},
        // A port the Com field would not take as a number is shown as it stands and kept.
        {"serial", "port=com999\n", {{"com", "com999"}}, {}, "ok", kAccepted, {{"port", "com999"}}},
        {"modem",
         "port=COM12\nphoneNumber=5551234\n",
         {{"com", "12"}, {"phone", "5551234"}},
         {},
         "ok",
         kAccepted,
         {{"port", "com12"}, {"phoneNumber", "5551234"}}},
        // A number means comN; "comN" and device paths are taken as they stand.
        {"serial",
         "port=com2\n",
         {{"com", "2"}},
         {{"com", "COM12"}},
         "ok",
         kAccepted,
         {{"port", "COM12"}}},
        {"serial",
         "port=com2\n",
         {{"com", "2"}},
         {{"com", "/dev/ttyUSB0"}},
         "ok",
         kAccepted,
         {{"port", "/dev/ttyUSB0"}}},
        {"serial",
         "port=/dev/ttyUSB0\n",
         {{"com", "/dev/ttyUSB0"}},
         {{"com", "/dev/ttyACM12"}},
         "ok",
         kAccepted,
         {{"port", "/dev/ttyACM12"}}},
        {"modem",
         "",
         {{"com", "1"}, {"phone", "800-555-0100"}},
         {},
         "ok",
         kAccepted,
         {{"port", "com1"}, {"phoneNumber", "800-555-0100"}}},
        // The modem dialog takes any "err" for missing.
        {"modem",
         "port=xerr\nphoneNumber=err\n",
         {{"com", "1"}, {"phone", "800-555-0100"}},
         {{"phone", "5551234"}},
         "ok",
         kAccepted,
         {{"port", "com1"}, {"phoneNumber", "5551234"}}},
        {"modem",
         "port=/dev/ttyS3\nphoneNumber=5551234\n",
         {{"com", "/dev/ttyS3"}, {"phone", "5551234"}},
         {{"com", "/dev/ttyS0"}},
         "ok",
         kAccepted,
         {{"port", "/dev/ttyS0"}, {"phoneNumber", "5551234"}}},
        {"modem",
         "port=/dev/ttyUSB0\nphoneNumber=5551234\n",
         {{"com", "/dev/ttyUSB0"}, {"phone", "5551234"}},
         {{"com", "3"}},
         "ok",
         kAccepted,
         {{"port", "com3"}, {"phoneNumber", "5551234"}}},
        {"modem",
         "port=com2\nphoneNumber=5551234\n",
         {{"com", "2"}, {"phone", "5551234"}},
         {{"phone", "1"}},
         "close",
         kClosed,
         {{"port", "com2"}, {"phoneNumber", "5551234"}}},
        // Without any address the fields start empty: nothing made up is offered.
        {"lan",
         "",
         {{"ip1", ""}, {"ip2", ""}, {"ip3", ""}, {"ip4", ""}},
         {{"ip1", "10"}, {"ip2", "0"}, {"ip3", "0"}, {"ip4", "5"}},
         "ok",
         kAccepted,
         {{"ip1", "10"}, {"ip2", "0"}, {"ip3", "0"}, {"ip4", "5"}}},
        // Four-byte reads; a missing octet of an address shows its default. Octets are written
        // as typed.
        {"lan",
         "ip1=10\nip2=err9\nip3=007\nip4=1234\n",
         {{"ip1", "10"}, {"ip2", "102"}, {"ip3", "007"}, {"ip4", "123"}},
         {{"ip4", "255"}},
         "ok",
         kAccepted,
         {{"ip1", "10"}, {"ip2", "102"}, {"ip3", "007"}, {"ip4", "255"}}},
        {"lan",
         "ip1=10\n",
         {{"ip1", "10"}},
         {{"ip1", "1"}},
         "abort",
         kAborted,
         {{"ip1", "10"}, {"ip2", "<missing>"}}},
        {"lan",
         "ip1=10\n",
         {{"ip1", "10"}},
         {{"ip1", "1"}},
         "close",
         kClosed,
         {{"ip1", "10"}, {"ip2", "<missing>"}}},
    };
    for (const EditingCase& c : cases) {
        SCOPED_TRACE(c.name + " \"" + c.ini + "\" " + c.action);
        ManualClock clock;
        std::ostringstream out;
        test::TempDir home;
        home.write("varlon.ini", "[varlon]\n" + c.ini);
        Session session(clock, home.path());
        ui::HeadlessHost host(clock, out);
        const test::TempDir dev;
        const auto dialog = editingDialog(c.name, session, dev.path());
        host.showModeless(*dialog);
        for (const auto& [field, text] : c.shown) {
            EXPECT_EQ(dialog->form().text(field), text) << field;
        }
        for (const auto& [field, text] : c.typed) {
            host.type(*dialog, field, text);
        }
        if (c.action == "close") {
            host.close(*dialog);
        } else {
            host.click(*dialog, c.action);
        }
        EXPECT_TRUE(dialog->ended());
        EXPECT_EQ(dialog->result(), c.result);
        for (const auto& [key, value] : c.settings) {
            EXPECT_EQ(session.settings.read(key, "<missing>", 200), value) << key;
        }
    }
}

// OK of the serial and modem dialogs writes the Com field as the port, or refuses it with a word
// on what the field takes, writes nothing and stays open.
TEST(ConnectionSetupDialogs, OkWritesThePortOrRefusesTheComField) {
    struct Case {
        std::string typed;
        std::string port;     // written; empty: refused
        std::string problem;  // the first line of the refusal
    };
    const std::string path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const std::vector<Case> cases = {
        {"2", "com2", ""},
        {"12", "com12", ""},
        {" 3 ", "com3", ""},
        {"com3", "com3", ""},
        {"Com4", "Com4", ""},
        // As it stands: the session then finds no such device and says so.
        {"com", "com", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", ""},
        {path, path, ""},
        {"", "", "The Com field is empty."},
        {"  ", "", "The Com field is empty."},
        {"123", "", "A port number has one or two digits: \"123\" has more."},
        {"ttyUSB0", "", "\"ttyUSB0\" is neither a port number nor a device."},
        {"dev/ttyS0", "", "\"dev/ttyS0\" is neither a port number nor a device."},
        {"-1", "", "\"-1\" is neither a port number nor a device."},
    };
    for (const std::string name : {"serial", "modem"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name + " \"" + c.typed + "\"");
            ManualClock clock;
            std::ostringstream out;
            test::TempDir home;
            home.write("varlon.ini", "[varlon]\nport=com2\nphoneNumber=5551234\n");
            Session session(clock, home.path());
            ui::HeadlessHost host(clock, out);
            const test::TempDir dev;
            const auto dialog = editingDialog(name, session, dev.path());
            host.showModeless(*dialog);
            host.type(*dialog, "com", c.typed);
            if (name == "modem") {
                host.type(*dialog, "phone", "5559876");
            }
            host.click(*dialog, "ok");

            const std::string port = session.settings.read("port", "<missing>", 200);
            const std::string phone = session.settings.read("phoneNumber", "<missing>", 200);
            if (c.port.empty()) {
                EXPECT_FALSE(dialog->ended());
                ASSERT_EQ(host.messages().size(), 1u);
                EXPECT_EQ(host.messages()[0].text,
                          c.problem +
                              "\nEnter a port number (2 for com2), comN, or a device path such "
                              "as /dev/ttyUSB0.");
                EXPECT_EQ(host.messages()[0].caption, dialog->form().title());
                EXPECT_EQ(host.messages()[0].icon, ui::MessageIcon::Warning);
                EXPECT_EQ(port, "com2");
                EXPECT_EQ(phone, "5551234");
            } else {
                EXPECT_TRUE(dialog->ended());
                EXPECT_EQ(dialog->result(), ConnectionSetupDialog::kAccepted);
                EXPECT_TRUE(host.messages().empty());
                EXPECT_EQ(port, c.port);
                EXPECT_EQ(phone, name == "modem" ? "5559876" : "5551234");
            }
        }
    }
}

// OK of the LAN address dialog takes octets from 0 to 255 only; anything else is refused with
// the field named, nothing is written and the dialog stays open.
TEST(ConnectionSetupDialogs, OkRefusesAnOctetThatIsNoNumberUpTo255) {
    struct Case {
        std::string typed;  // into the third field
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"300", "Field 3 of the address holds \"300\"."},
        {"256", "Field 3 of the address holds \"256\"."},
        {"abc", "Field 3 of the address holds \"abc\"."},
        {"-1", "Field 3 of the address holds \"-1\"."},
        {" 5", "Field 3 of the address holds \" 5\"."},
        {"", "Field 3 of the address is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ManualClock clock;
        std::ostringstream out;
        test::TempDir home;
        home.write("varlon.ini", "[varlon]\nip1=10\nip2=0\nip3=0\nip4=1\n");
        Session session(clock, home.path());
        ui::HeadlessHost host(clock, out);
        LanAddressDialog dialog(session);
        host.showModeless(dialog);
        host.type(dialog, "ip1", "192");
        host.type(dialog, "ip3", c.typed);
        host.click(dialog, "ok");

        EXPECT_FALSE(dialog.ended());
        ASSERT_EQ(host.messages().size(), 1u);
        EXPECT_EQ(host.messages()[0].text,
                  c.problem + "\nEach field takes a number from 0 to 255.");
        EXPECT_EQ(host.messages()[0].caption, "LAN Configuration Address");
        EXPECT_EQ(session.settings.read("ip1", "", 10), "10");
        EXPECT_EQ(session.settings.read("ip3", "", 10), "0");
    }
}

// The devices found on the machine are offered beside the Com field; choosing one puts it there.
TEST(ConnectionSetupDialogs, DetectedDevicesGoIntoTheComField) {
    test::TempDir dev;
    std::filesystem::create_directories(dev.path() / "serial" / "by-id");
    const std::string byId =
        dev.write("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "").string();
    const std::string usb = dev.write("ttyUSB0", "").string();
    const std::string builtIn = dev.write("ttyS0", "").string();
    const test::TempDir none;
    for (const std::string name : {"serial", "modem"}) {
        SCOPED_TRACE(name);
        ManualClock clock;
        std::ostringstream out;
        test::TempDir home;
        home.write("varlon.ini", "[varlon]\nport=" + usb + "\n");
        Session session(clock, home.path());
        ui::HeadlessHost host(clock, out);
        const auto dialog = editingDialog(name, session, dev.path());
        host.showModeless(*dialog);
        const ui::Form& form = dialog->form();
        EXPECT_EQ(form.items("detected"), (Lines{byId, usb, builtIn}));
        EXPECT_EQ(form.selectedText("detected"), usb);
        EXPECT_TRUE(form.enabled("detected"));
        EXPECT_EQ(form.text("detectedLabel"), "Detected (3)");

        host.choose(*dialog, "detected", 0);
        EXPECT_EQ(form.text("com"), byId);
        host.click(*dialog, "ok");
        EXPECT_EQ(session.settings.read("port", "", 200), byId);

        // Without a device the list has nothing to offer, and says so.
        const auto bare = editingDialog(name, session, none.path());
        host.showModeless(*bare);
        EXPECT_TRUE(bare->form().items("detected").empty());
        EXPECT_FALSE(bare->form().enabled("detected"));
        EXPECT_EQ(bare->form().text("detectedLabel"), "None detected");
        EXPECT_EQ(bare->form().text("com"), byId);
    }
}

// ---------------------------------------------------------------------------------------------
// Following the serial session

TEST_F(ConnectionDialogTest, ShowsALineForEachStepOfTheSession) {
    session.params.encoder.modulesEnabled = "0x0001";
    startAttempt();
    const Lines withLine = {
        "Logged into Encoder",
        "Downloading Parameters",
        "KVX Parameters",
        "Bridge Parameters",
        "NABTS Module",
        "",  // VITC: not enabled
        "WST Module",
        "WST IDL Format A / IDL Format B Module",
        "WINK Module",
        "BRDL Module",
        "Japanese Teletext Module",
        "Universal Stream Module",
        "CAP Module",
        "LAN Streams",
    };
    Lines expected = progress();
    for (int step = 1; step <= 27; ++step) {
        SCOPED_TRACE(step);
        session.sessionProgress = step;
        ticks(1);
        std::string line;
        if (step <= 14) {
            line = withLine[static_cast<std::size_t>(step - 1)];
        } else if (step == 22) {
            line = "Serial Port Streams";
        }
        if (!line.empty()) {
            expected.push_back(line);
        }
        EXPECT_EQ(progress(), expected);
        // Known steps are taken (VITC too); the data-source steps are left as they are.
        const bool taken = step <= 14 || step == 22;
        EXPECT_EQ(session.sessionProgress.load(), taken ? 0 : step);
    }
    EXPECT_TRUE(dialog.busy());
    EXPECT_EQ(host.messages().size(), 1u);
}

// The VITC step shows its line only when modulesEnabled, read as hexadecimal, has bit 0x800.
TEST_F(ConnectionDialogTest, VitcLineFollowsTheHexEnableMask) {
    struct Case {
        std::string enabled;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"0x0800", true},  {"800", true},   {"0xFFFF", true},
        {"0x0001", false}, {"2048", false},  // read as hex, not as decimal
        {"", false},
    };
    startAttempt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        dialog.form().clearItems("progress");
        session.params.encoder.modulesEnabled = c.enabled;
        session.sessionProgress = 6;
        ticks(1);
        EXPECT_EQ(progress(), c.shown ? Lines{"VITC Module"} : Lines{});
        EXPECT_EQ(session.sessionProgress.load(), 0);
    }
}

TEST_F(ConnectionDialogTest, FailuresShowTheirMessageAndLastLine) {
    struct Case {
        int result;
        std::string message;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {kSessionPortFailed, "Error opening COM port", std::string(kSelectNewMethod)},
        {kSessionNoPortSetting, "Error retrieving parameters from varlon.ini",
         std::string(kSelectNewMethod)},
        {kSessionNoLogin, "No login prompt recieved", std::string(kSelectNewMethod)},
        {kSessionNoStatus, "Request timed out", std::string(kSelectNewMethod)},
        {kSessionOlderSoftware, "Invalid encoder Software \nUse oldkvx32 program.",
         "Configuration Aborted - Get New Software"},
        {kSessionLoginRefused, "The encoder refused the login password",
         std::string(kSelectNewMethod)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const std::size_t before = host.messages().size();
        startAttempt();
        session.sessionProgress = 2;
        session.sessionResult = c.result;
        ticks(1);
        ASSERT_EQ(host.messages().size(), before + 2);
        EXPECT_EQ(host.messages().back().text, c.message);
        EXPECT_EQ(host.messages().back().caption, "Error");
        EXPECT_EQ(host.messages().back().buttons, MessageButtons::Ok);
        // The step of the same tick is shown, then the list is cleared for the last line.
        EXPECT_EQ(progress(), Lines{c.lastLine});
        EXPECT_FALSE(dialog.busy());
        // The timer has stopped.
        ticks(5);
        EXPECT_EQ(host.messages().size(), before + 2);
        EXPECT_EQ(progress(), Lines{c.lastLine});
    }
    EXPECT_FALSE(dialog.ended());
}

TEST_F(ConnectionDialogTest, PortThatCannotBeOpenedNamesTheDeviceAndReason) {
    writeIni("port=com1\n");
    realSession = true;
    std::vector<std::string> opened;
    session.openSerialPort = [&](const std::string& port, SerialOpenError& error) {
        opened.push_back(port);
        error = {EACCES, "/dev/ttyS0", "permission denied (add the user to group dialout)"};
        return std::unique_ptr<SerialPort>();
    };
    startAttempt();
    ticks(1);
    EXPECT_EQ(opened, Lines{"com1"});
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[1].text, "Error opening COM port");
    // The reason comes first; the last line tells what to do next.
    EXPECT_EQ(progress(), (Lines{"Cannot open /dev/ttyS0: permission denied (add the user to "
                                 "group dialout)",
                                 std::string(kSelectNewMethod)}));
}

// What the modem or the encoder answered comes before the last line, and the attempt ends as
// soon as it is known, not after the minute of the time-out.
TEST_F(ConnectionDialogTest, ModemAndEncoderRefusalsAreShownAtOnce) {
    struct Case {
        std::string keys;
        std::vector<std::string> answers;
        std::string message;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"modem=true\nphoneNumber=555\n",
         {"\r\nBUSY\r\n"},
         "No login prompt recieved",
         "The modem answered BUSY"},
        {"modem=true\nphoneNumber=555\n",
         {"\r\nNO CARRIER\r\n"},
         "No login prompt recieved",
         "The modem answered NO CARRIER"},
        {"modem=false\n",
         {"\r\nKVX Login: ", "\r\nLogin incorrect\r\n"},
         "The encoder refused the login password",
         "The encoder answered \"Login incorrect\" to the login password (loginPassword in "
         "varlon.ini)"},
    };
    realSession = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeIni("port=com1\n" + c.keys);
        session.openSerialPort = [&](const std::string&, SerialOpenError&) {
            auto port = std::make_unique<test::ScriptedSerialPort>(clock);
            for (const std::string& answer : c.answers) {
                port->queueAnswer(answer);
            }
            return std::unique_ptr<SerialPort>(std::move(port));
        };
        const std::size_t before = host.messages().size();
        const std::uint32_t start = clock.tickCount();
        host.queueAnswer(MessageAnswer::Yes);
        press(c.keys.starts_with("modem=true") ? "modem" : "serialPort");
        ticks(1);
        ASSERT_EQ(host.messages().size(), before + 2);
        EXPECT_EQ(host.messages().back().text, c.message);
        EXPECT_EQ(progress(), (Lines{c.reason, std::string(kSelectNewMethod)}));
        EXPECT_LT(clock.tickCount() - start, 20000u);
    }
}

// A minute (300 ticks) without a new line gives the attempt up; every line starts the minute
// again, while the data-source steps, which show nothing, do not.
TEST_F(ConnectionDialogTest, TimeOutCountsFromTheLastProgressLine) {
    startAttempt();
    ticks(250);
    session.sessionProgress = 2;
    ticks(1);
    ticks(200);
    session.sessionProgress = 17;
    ticks(100);
    EXPECT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(dialog.busy());
    ticks(1);  // the 301st tick since "Downloading Parameters"
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[1].text, "Request timed out");
    EXPECT_EQ(host.messages()[1].caption, "Error");
    EXPECT_EQ(progress(), Lines{std::string(kSelectNewMethod)});
    EXPECT_FALSE(dialog.busy());

    // A new attempt has its full minute.
    startAttempt();
    ticks(300);
    EXPECT_EQ(host.messages().size(), 3u);
    ticks(1);
    EXPECT_EQ(host.messages().size(), 4u);
    EXPECT_EQ(host.messages()[3].text, "Request timed out");
}

// -1 to -3 come before the time-out, the time-out before -5.
TEST_F(ConnectionDialogTest, FailurePrecedenceOverTheTimeOut) {
    struct Case {
        int result;
        std::string message;
    };
    const std::vector<Case> cases = {
        {kSessionPortFailed, "Error opening COM port"},
        {kSessionNoPortSetting, "Error retrieving parameters from varlon.ini"},
        {kSessionNoLogin, "No login prompt recieved"},
        {kSessionOlderSoftware, "Request timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        startAttempt();
        ticks(300);
        session.sessionResult = c.result;
        ticks(1);
        EXPECT_EQ(host.messages().back().text, c.message);
        EXPECT_FALSE(dialog.busy());
    }
}

}  // namespace
}  // namespace kvx
