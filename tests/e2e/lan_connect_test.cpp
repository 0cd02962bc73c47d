// Connecting over the LAN, end to end: varlon32 (headless, and on the Qt host offscreen) against
// kvxsim on loopback, driven by automation scripts. What the operator sees is checked through the
// script and its message lines, what the encoder got through kvxsim's transcript.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

const fs::path kScripts = fs::path(KVX_TEST_SOURCES) / "e2e" / "scripts";

const std::string kAskAddress = "message \"Connect\": Configure using IP: 127.0.0.1 ? -> yes";
const std::string kTimedOut = "message \"Error\": Request timed out -> ok";

// The encoder of lan_main_window.txt: a KVX5 with an unset serial number and settings that differ
// from every default.
std::string testBenchProfile() {
    return editProfile(builtinProfile("kvx5-lan"),
                       {{"serialNumber", "65535"},
                        {"Rev", "O"},
                        {"line625", "1"},
                        {"insertBlock", "0x02"},
                        {"ipnum", "10.0.42.7"},
                        {"netmask", "255.255.0.0"},
                        {"dhcp", "ON"}},
                       {{"KVX5 Multi-Stream VBI Data Encoder", "KVX5 Test Bench Encoder"}});
}

class LanMainWindow : public ::testing::TestWithParam<bool> {};

// The whole LAN path: the address question, the request table, the main window's fields, and
// "Exit + Lose Changes". The same script on both hosts.
TEST_P(LanMainWindow, ShowsTheEncoderAndLeavesWithoutSaving) {
    Scenario scenario;
    scenario.sim.profile = testBenchProfile();
    scenario.sim.scale = kSteadyTimeScale;
    scenario.script = readFile(kScripts / "lan_main_window.txt");
    scenario.qtHost = GetParam();
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out), std::vector<std::string>{kAskAddress});
    EXPECT_TRUE(isLanRetrieval(outcome.rx, std::string(kLoseChanges)));
    EXPECT_EQ(countOf(outcome.notices, "on the feedback port"), 1u) << outcome.notices;
    EXPECT_EQ(countOf(outcome.notices, "on the configuration port"), 0u) << outcome.notices;
    // The confirmed address stays as it was; the login password is never written to the file.
    for (const char* key : {"ip1=127", "ip2=0", "ip3=0", "ip4=1"}) {
        EXPECT_TRUE(contains(outcome.settings, key)) << outcome.settings;
    }
    EXPECT_FALSE(contains(outcome.settings, "loginPassword")) << outcome.settings;
}

INSTANTIATE_TEST_SUITE_P(Hosts, LanMainWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qt" : "Headless"; });

// A serial encoder (KVX3) reached over TCP: its fields show as a serial encoder's, and after a
// TCP connection "Exit + Save Temporarily" is disabled all the same.
TEST(LanSerialEncoder, HasNoTemporarySave) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx3-serial"};
    scenario.script = R"(timeout 30000
expect dialog "Connection"
answer yes "Configure using IP: 127.0.0.1 ?"
click "LAN"
wait closed
expect text "Encoder Type" "KVX3 VBI Data Encoder"
expect text @ipAddress1 "---"
expect text @dhcp "----"
expect disabled "Properties"
expect disabled "Exit + Save Temporarily"
expect enabled "Exit + Save Permanently"
wait 1000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out), std::vector<std::string>{kAskAddress});
    EXPECT_TRUE(isLanRetrieval(outcome.rx));
}

// A LAN attempt that ends without parameters.
struct FailureCase {
    std::string name;
    std::vector<std::string> simArgs;
    bool nothingListening = false;  // the settings name two ports on which nobody listens
    std::string script;
    std::vector<std::string> messages;
    // What the simulator received (when it was reached) and from which ports, in order.
    std::string rx;
    std::vector<std::string> ports;

    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kConnectAndTimeOut = R"(timeout 5000
expect dialog "Connection"
answer yes "Configure using IP: 127.0.0.1 ?"
answer ok "Request timed out"
click "LAN"
timeout 60000
expect message "Request timed out"
expect progress "Configuration Aborted - Select New method"
)";

// Closing the dialog asks first; the answer's line ends the messages of the run.
const std::string kCloseTheDialog =
    "answer yes \"Quit without connecting?\"\nclose\nwait 3600000\n";
const std::string kQuitLine = "message \"Connection\": Quit without connecting? -> yes";
const std::string kSocketError = "message \"Error\": Socket Error -> ok";

std::vector<FailureCase> failureCases() {
    const std::string loops = unansweredLan1Loops();
    const std::string firstAttempt = std::string(kLanGreeting) + lanTableHead() + loops;
    return {
        // Both attempts time out, then a third press of LAN tries the feedback port once more.
        {"SilentEncoderTimesOutOnBothPortsThenOnTheFeedbackPortAlone",
         {"--fault", "silent"},
         false,
         kConnectAndTimeOut + kConnectAndTimeOut + kCloseTheDialog,
         {kAskAddress, kTimedOut, kAskAddress, kTimedOut},
         firstAttempt + "Login\r\n" + loops + std::string(kLanGreeting) + loops,
         {"feedback port", "configuration port", "feedback port"}},
        // A refused connection says so for each port, at once.
        {"NothingListeningIsRefusedOnBothPorts",
         {},
         true,
         R"(timeout 5000
expect dialog "Connection"
answer yes "Configure using IP: 127.0.0.1 ?"
answer ok "Socket Error"
click "LAN"
expect message "Socket Error"
expect items @progress "Cannot connect to 127.0.0.1:{FEEDBACK}: Connection refused" "Cannot connect to 127.0.0.1:{CONFIG}: Connection refused" "Configuration Aborted - Select New method"
)" + kCloseTheDialog,
         {kAskAddress, kSocketError},
         "",
         {}},
        // The feedback port of older software says nothing; its configuration port asks for a
        // login. After that the method buttons do nothing any more.
        {"OlderSoftwareAsksForALogin",
         {"--older-software"},
         false,
         R"(timeout 5000
expect dialog "Connection"
answer yes "Configure using IP: 127.0.0.1 ?"
click "LAN"
timeout 60000
expect items @progress "Error the encoder has an older revision " "Use setup software oldkvx32" "Configuration Aborted - Get old Setup Software"
expect disabled "LAN"
expect disabled "Modem"
expect disabled "Serial Port"
wait 2000
expect items @progress "Error the encoder has an older revision " "Use setup software oldkvx32" "Configuration Aborted - Get old Setup Software"
)" + kCloseTheDialog,
         {kAskAddress},
         firstAttempt + "Login\r\n",
         {"feedback port", "configuration port"}},
        // An address no TCP connection can go to fails at once, on both attempts; the edited
        // address is written to varlon.ini first. (The system refuses a TCP connection to the
        // broadcast address before anything is sent.)
        {"UnreachableAddressIsASocketError",
         {},
         false,
         R"(timeout 5000
expect dialog "Connection"
answer no "Configure using IP: 127.0.0.1 ?"
answer ok "Each field takes a number from 0 to 255."
answer ok "Socket Error"
click "LAN"
expect dialog "LAN Configuration Address"
expect text @ip1 "127"
expect text @ip4 "1"
type @ip1 "255"
type @ip2 "255"
type @ip3 "255"
type @ip4 "256"
click "OK"
expect message "Field 4 of the address holds \"256\"."
type @ip4 "255"
click "OK"
expect message "Socket Error"
expect progress "Configuration Aborted - Select New method"
)" + kCloseTheDialog,
         {"message \"Connect\": Configure using IP: 127.0.0.1 ? -> no",
          "message \"LAN Configuration Address\": Field 4 of the address holds \\\"256\\\".\\nEach "
          "field takes a number from 0 to 255. -> ok",
          kSocketError},
         "",
         {}},
        {"AbortedAddressDialog",
         {},
         false,
         R"(timeout 5000
expect dialog "Connection"
answer no "Configure using IP: 127.0.0.1 ?"
click "LAN"
expect dialog "LAN Configuration Address"
click "Abort "
expect dialog "Connection"
expect items @progress "Configuration Aborted - Select New method"
)" + kCloseTheDialog,
         {"message \"Connect\": Configure using IP: 127.0.0.1 ? -> no"},
         "",
         {}},
    };
}

// `script` with "{FEEDBACK}" and "{CONFIG}" replaced by the ports.
std::string withPorts(std::string script, std::uint16_t feedback, std::uint16_t config) {
    for (const auto& [name, port] : {std::pair<std::string, std::uint16_t>{"{FEEDBACK}", feedback},
                                     std::pair<std::string, std::uint16_t>{"{CONFIG}", config}}) {
        for (std::size_t at = script.find(name); at != std::string::npos; at = script.find(name)) {
            script.replace(at, name.size(), std::to_string(port));
        }
    }
    return script;
}

class LanFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LanFailure, EndsWithItsMessageAndProgressLines) {
    const FailureCase& c = GetParam();
    Scenario scenario;
    scenario.sim.args = c.simArgs;
    // The order of the greeting and the first request of an attempt rests on the timer.
    scenario.sim.scale = kSteadyTimeScale;
    scenario.script = c.script;
    // The ports the progress list names are known beforehand where no encoder is reached.
    if (c.nothingListening || contains(c.script, "{FEEDBACK}")) {
        const auto [feedback, config] = unusedPorts();
        scenario.settings = {{"feedbackport", std::to_string(feedback)},
                             {"configport", std::to_string(config)}};
        scenario.script = withPorts(c.script, feedback, config);
    }
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    std::vector<std::string> messages = c.messages;
    if (contains(c.script, kCloseTheDialog)) {
        messages.push_back(kQuitLine);
    }
    EXPECT_EQ(messageLines(outcome.run.out), messages) << outcome.run.out;
    EXPECT_EQ(escaped(outcome.rx), escaped(c.rx));
    std::size_t at = 0;
    for (const std::string& port : c.ports) {
        at = outcome.notices.find("on the " + port, at);
        ASSERT_NE(at, std::string::npos) << "no connection on the " << port << " in order:\n"
                                         << outcome.notices;
        ++at;
    }
    EXPECT_EQ(countOf(outcome.notices, "on the feedback port") +
                  countOf(outcome.notices, "on the configuration port"),
              c.ports.size())
        << outcome.notices;
    if (c.name == "UnreachableAddressIsASocketError") {
        for (const char* key : {"ip1=255", "ip2=255", "ip3=255", "ip4=255"}) {
            EXPECT_TRUE(contains(outcome.settings, key)) << outcome.settings;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LanFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
