// Connecting over a serial line and through a Hayes modem, end to end: varlon32 against kvxsim's
// pseudo-terminal (varlon.ini names it as the port), driven by automation scripts. What the
// operator sees is checked through the script and its message lines, what the encoder got
// through kvxsim's transcript.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

const fs::path kScripts = fs::path(KVX_TEST_SOURCES) / "e2e" / "scripts";

// The modules kvxsim's KVX3 serial profile enables: NABTS, captions, WST and VITC.
constexpr std::uint32_t kKvx3Modules = 0x0831;

std::string askPort(const std::string& port) {
    return "message \"Connect\": Configure using Port: " + port + " ? -> yes";
}

std::string errorBox(const std::string& text) {
    return "message \"Error\": " + text + " -> ok";
}

class SerialMainWindow : public ::testing::TestWithParam<bool> {};

// A direct serial line: login, Status poll, every block the profile has, the main window. The
// script ends there, so nothing follows "EndSetup".
TEST_P(SerialMainWindow, ShowsTheEncoder) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx3-serial"};
    // The progress lines the script expects rest on the dialog's timer.
    scenario.sim.scale = kSteadyTimeScale;
    scenario.script = readFile(kScripts / "serial_main_window.txt");
    scenario.qtHost = GetParam();
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out), std::vector<std::string>{askPort(outcome.ptyPath)});
    EXPECT_EQ(escaped(outcome.rx), escaped(std::string(kSerialLogin) + std::string(kStatusPoll) +
                                           serialRetrieval(kKvx3Modules)));
    // The factory password goes out, but is neither shown, nor logged, nor written anywhere.
    for (const std::string& text : {outcome.run.out, outcome.run.err, outcome.settings}) {
        EXPECT_FALSE(contains(text, "JQM4OPENUP")) << text;
    }
    EXPECT_FALSE(contains(outcome.settings, "loginPassword")) << outcome.settings;
    EXPECT_TRUE(contains(outcome.settings, "modem=false")) << outcome.settings;
}

INSTANTIATE_TEST_SUITE_P(Hosts, SerialMainWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qt" : "Headless"; });

// The same through the modem, with a password of the operator's own: initialisation, dial, the
// login without looking for the prompt, then the same retrieval, and "Exit + Lose Changes".
TEST(ModemMainWindow, ShowsTheEncoderAndLeavesWithoutSaving) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx3-serial", "--modem"};
    scenario.sim.env = {{"KVXSIM_PASSWORD", "Kvx-Test-7"}};
    scenario.sim.scale = kSteadyTimeScale;
    scenario.settings = {
        {"modemInit", "ATZ"}, {"phoneNumber", "5551234"}, {"loginPassword", "Kvx-Test-7"}};
    scenario.script = readFile(kScripts / "modem_main_window.txt");
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              std::vector<std::string>{"message \"Connect\": Configure using Port: " +
                                       outcome.ptyPath + " \\nPhone Number: 5551234 ? -> yes"});
    EXPECT_EQ(escaped(outcome.rx),
              escaped("ATZ\rATDT5551234\r" + std::string(kSerialLogin) + std::string(kStatusPoll) +
                      serialRetrieval(kKvx3Modules) + std::string(kLoseChanges)));
    EXPECT_FALSE(contains(outcome.notices, "login refused")) << outcome.notices;
    for (const std::string& text : {outcome.run.out, outcome.run.err}) {
        EXPECT_FALSE(contains(text, "Kvx-Test-7")) << text;
    }
    EXPECT_TRUE(contains(outcome.settings, "modem=true")) << outcome.settings;
    EXPECT_TRUE(contains(outcome.settings, "loginPassword=Kvx-Test-7")) << outcome.settings;
}

// The operator answers No, puts the simulator's line into the Serial Port Connection dialog
// (which shows and takes a whole device path) and connects: the new port is written first. The
// encoder is kvxsim's KVX5, which has every module: all module blocks are asked for, the bridge
// first.
TEST(SerialPortDialog, EditedDevicePathIsWrittenBeforeTheAttempt) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx5-lan"};
    scenario.settings = {{"port", "{DIR}/old-line"}};
    scenario.script = R"(timeout 30000
expect dialog "Connection"
answer no "Configure using Port: {DIR}/old-line ?"
click "Serial Port"
expect dialog "Serial Port Connection"
expect text "Com" "{DIR}/old-line"
type "Com" "{PTY}"
click "OK"
expect progress "Attempting to Connect"
wait closed
expect text "Encoder Type" "KVX5 Multi-Stream VBI Data Encoder"
expect text @ipAddress4 "50"
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_TRUE(contains(outcome.settings, "port=" + outcome.ptyPath)) << outcome.settings;
    EXPECT_EQ(escaped(outcome.rx), escaped(std::string(kSerialLogin) + std::string(kStatusPoll) +
                                           serialRetrieval(0x0DFD)));
}

// Closing the connection dialog while the session dials ends the program once confirmed: the
// session stops at its next wait and dials no more. (No modem answers the dial.)
TEST(SerialSession, StopsWhenTheProgramEnds) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx3-serial"};
    scenario.settings = {{"modemInit", "ATZ"}, {"phoneNumber", "5551234"}};
    scenario.script = R"(timeout 5000
expect dialog "Connection"
answer yes "Configure using Port: "
click "Modem"
wait 3000
answer yes "Quit without connecting?"
close
wait 3600000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(escaped(outcome.rx), escaped("ATZ\rATDT5551234\r"));
    // The session alone would go on for some 90 s of polling for "CONNECT" (4.5 s here).
    EXPECT_LT(outcome.run.wallSeconds, 2.5);
}

// A serial or modem attempt that ends without parameters.
struct FailureCase {
    std::string name;
    std::vector<std::string> simArgs;
    std::map<std::string, std::string> settings;
    std::string script;
    std::vector<std::string> messages;  // "{PTY}" and "{DIR}" as in the script
    // All the simulator received: `rx`, then `repeated` (when not empty) once or more, then
    // `rxAfter`.
    std::string rx;
    std::string notice;  // a part of what the simulator told its operator
    std::string scale = std::string(kTimeScale);
    std::string repeated = {};
    std::string rxAfter = {};

    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

std::string substituted(std::string text, const Outcome& outcome) {
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"{PTY}", outcome.ptyPath},
          std::pair<std::string, std::string>{"{DIR}", outcome.dir.string()}}) {
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

// Presses `button` (answering the port question with yes) and waits for the error box and the
// dialog's last line.
std::string attempt(const std::string& button, const std::string& box, const std::string& lastLines,
                    std::uint32_t within = 60000) {
    return "timeout 5000\nexpect dialog \"Connection\"\nanswer yes \"Configure using Port: \"\n"
           "answer ok \"" +
           box + "\"\nclick \"" + button + "\"\ntimeout " + std::to_string(within) +
           "\nexpect message \"" + box + "\"\nexpect items @progress " + lastLines + "\n";
}

const std::string kSelectNewMethod = "\"Configuration Aborted - Select New Method\"";
// Closing the dialog asks first; the answer's line ends the messages of the run.
const std::string kCloseTheDialog =
    "answer yes \"Quit without connecting?\"\nclose\nwait 3600000\n";
const std::string kQuitLine = "message \"Connection\": Quit without connecting? -> yes";
const std::string kModemSettings = "ATZ\rATDT5551234\r";

// Presses `button` and waits until the dialog's 60 s without a new progress line are almost
// over: the list still holds the first line only. Then the time-out.
std::string dialogTimeOut(const std::string& button) {
    return "timeout 5000\nexpect dialog \"Connection\"\nanswer yes \"Configure using Port: \"\n"
           "answer ok \"Request timed out\"\nclick \"" +
           button +
           "\"\nwait 58000\nexpect items @progress \"Attempting to Connect\"\ntimeout 10000\n"
           "expect message \"Request timed out\"\nexpect items @progress " +
           kSelectNewMethod + "\n";
}

std::vector<FailureCase> failureCases() {
    const std::string login(kSerialLogin);
    const std::map<std::string, std::string> modem = {{"modemInit", "ATZ"},
                                                      {"phoneNumber", "5551234"}};
    return {
        // The buttons put "com1" in place of a "comN" value that holds "error", but a device path
        // is taken as it stands: the question shows it, and the session, which finds "error" in
        // it, has no port to open.
        {"PortSettingTheSessionCannotUse",
         {},
         {{"port", "{DIR}/error-line"}},
         "timeout 5000\nexpect dialog \"Connection\"\n"
         "answer yes \"/error-line ?\"\n"
         "answer ok \"Error retrieving parameters from varlon.ini\"\nclick \"Serial Port\"\n"
         "expect message \"Error retrieving parameters from varlon.ini\"\n"
         "expect items @progress " +
             kSelectNewMethod + "\n" + kCloseTheDialog,
         {"message \"Connect\": Configure using Port: {DIR}/error-line ? -> yes",
          errorBox("Error retrieving parameters from varlon.ini")},
         "",
         ""},
        {"DeviceThatCannotBeOpened",
         {},
         {{"port", "{DIR}/no-such-line"}},
         attempt("Serial Port", "Error opening COM port",
                 "\"Cannot open {DIR}/no-such-line: no such device\" " + kSelectNewMethod) +
             kCloseTheDialog,
         {askPort("{DIR}/no-such-line"), errorBox("Error opening COM port")},
         "",
         ""},
        {"NoLoginPrompt",
         {"--fault", "no-login"},
         {},
         attempt("Serial Port", "No login prompt recieved", kSelectNewMethod) + kCloseTheDialog,
         {askPort("{PTY}"), errorBox("No login prompt recieved")},
         "\rlogin\r\r",
         ""},
        // The encoder hangs up once logged in: thirty Status tries read nothing and the session
        // gives up (-4) well before the dialog's 60 s would.
        {"EncoderHangsUpAfterTheLogin",
         {"--fault", "drop-after:20"},
         {},
         attempt("Serial Port", "Request timed out", kSelectNewMethod, 55000) + kCloseTheDialog,
         {askPort("{PTY}"), errorBox("Request timed out")},
         login,
         "hanging up the serial line",
         "0.02"},
        {"OlderSoftware",
         {"--older-software"},
         {},
         attempt("Serial Port", "Invalid encoder Software \\nUse oldkvx32 program.",
                 "\"Configuration Aborted - Get New Software\"") +
             kCloseTheDialog,
         {askPort("{PTY}"), errorBox("Invalid encoder Software \\nUse oldkvx32 program.")},
         login + std::string(kStatusPoll),
         ""},
        // The modem connects, but the encoder behind it never answers: the dialog gives up
        // after 60 s without a progress line and stops the session. A new attempt on the direct
        // line then gets no login prompt from the silent encoder.
        {"SilentEncoderBehindTheModem",
         {"--modem", "--fault", "silent"},
         modem,
         dialogTimeOut("Modem") +
             attempt("Serial Port", "No login prompt recieved", kSelectNewMethod) + kCloseTheDialog,
         {"message \"Connect\": Configure using Port: {PTY} \\nPhone Number: 5551234 ? -> yes",
          errorBox("Request timed out"), askPort("{PTY}"), errorBox("No login prompt recieved")},
         kModemSettings + login,
         "",
         "0.02",
         std::string(kStatusPoll),
         "\rlogin\r\r"},
        // The modem reports the line busy, or no carrier: the attempt ends at once, saying so.
        {"BusyLine",
         {"--modem", "--fault", "busy"},
         modem,
         attempt("Modem", "No login prompt recieved",
                 "\"The modem answered BUSY\" " + kSelectNewMethod, 15000) +
             kCloseTheDialog,
         {"message \"Connect\": Configure using Port: {PTY} \\nPhone Number: 5551234 ? -> yes",
          errorBox("No login prompt recieved")},
         kModemSettings,
         ""},
        {"NoCarrier",
         {"--modem", "--fault", "no-carrier"},
         modem,
         attempt("Modem", "No login prompt recieved",
                 "\"The modem answered NO CARRIER\" " + kSelectNewMethod, 15000) +
             kCloseTheDialog,
         {"message \"Connect\": Configure using Port: {PTY} \\nPhone Number: 5551234 ? -> yes",
          errorBox("No login prompt recieved")},
         kModemSettings,
         ""},
        // The encoder refuses the password: said at once, not after the status poll.
        {"WrongPassword",
         {},
         {{"loginPassword", "Wrong1"}},
         attempt("Serial Port", "The encoder refused the login password",
                 "\"The encoder answered \\\"Login incorrect\\\" to the login password "
                 "(loginPassword in varlon.ini)\" " +
                     kSelectNewMethod,
                 15000) +
             kCloseTheDialog,
         {askPort("{PTY}"), errorBox("The encoder refused the login password")},
         "\rlogin\r\r<password>\r\n",
         "login refused: wrong password"},
        {"AbortedSerialPortDialog",
         {},
         {},
         "timeout 5000\nexpect dialog \"Connection\"\nanswer no \"Configure using Port: \"\n"
         "click \"Serial Port\"\nexpect dialog \"Serial Port Connection\"\nclick \"Abort\"\n"
         "expect dialog \"Connection\"\n"
         "expect items @progress \"Configuration Aborted - Select New method\"\n" +
             kCloseTheDialog,
         {"message \"Connect\": Configure using Port: {PTY} ? -> no"},
         "",
         ""},
        {"AbortedModemDialog",
         {"--modem"},
         modem,
         "timeout 5000\nexpect dialog \"Connection\"\nanswer no \"Configure using Port: \"\n"
         "click \"Modem\"\nexpect dialog \"Modem Connection\"\nexpect text \"Phone\" "
         "\"5551234\"\nclick \"Abort\"\nexpect dialog \"Connection\"\n"
         "expect items @progress \"Configuration Aborted - Select New method\"\n" +
             kCloseTheDialog,
         {"message \"Connect\": Configure using Port: {PTY} \\nPhone Number: 5551234 ? -> no"},
         "",
         ""},
    };
}

class SerialFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SerialFailure, EndsWithItsMessageAndProgressLines) {
    const FailureCase& c = GetParam();
    Scenario scenario;
    scenario.sim.args = c.simArgs;
    scenario.sim.scale = c.scale;
    scenario.settings = c.settings;
    scenario.script = c.script;
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    std::vector<std::string> messages;
    for (const std::string& line : c.messages) {
        messages.push_back(substituted(line, outcome));
    }
    if (contains(c.script, kCloseTheDialog)) {
        messages.push_back(kQuitLine);
    }
    EXPECT_EQ(messageLines(outcome.run.out), messages) << outcome.run.out;
    std::string_view rx = outcome.rx;
    if (!c.repeated.empty()) {
        ASSERT_EQ(escaped(rx.substr(0, c.rx.size())), escaped(c.rx)) << escaped(outcome.rx);
        rx.remove_prefix(c.rx.size());
        int repeats = 0;
        while (rx.substr(0, c.repeated.size()) == c.repeated) {
            rx.remove_prefix(c.repeated.size());
            ++repeats;
        }
        EXPECT_GT(repeats, 0) << escaped(outcome.rx);
        EXPECT_EQ(escaped(rx), escaped(c.rxAfter)) << escaped(outcome.rx);
    } else {
        EXPECT_EQ(escaped(rx), escaped(c.rx));
    }
    EXPECT_TRUE(contains(outcome.notices, c.notice)) << outcome.notices;
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
