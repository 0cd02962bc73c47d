// One method after another in the same run, end to end: the transport follows the attempt that
// succeeds, whatever was tried before it. varlon32 (headless) against kvxsim, which serves the
// LAN ports and the serial line at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

// The modules kvxsim's KVX3 serial profile enables: NABTS, captions, WST and VITC.
constexpr std::uint32_t kKvx3Modules = 0x0831;

const std::string kAskAddress = "message \"Connect\": Configure using IP: 127.0.0.1 ? -> yes";

// Both LAN attempts fail (nothing listens on the ports of varlon.ini); then Serial Port logs in
// on the serial line, and the main window shows a serial encoder.
TEST(MethodSwitch, LanFailsThenSerialPortConnects) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx3-serial"};
    const auto [feedback, config] = unusedPorts();
    scenario.settings = {{"feedbackport", std::to_string(feedback)},
                         {"configport", std::to_string(config)}};
    scenario.script = R"(timeout 5000
expect dialog "Connection"
answer yes "Configure using IP: 127.0.0.1 ?"
answer ok "Socket Error"
click "LAN"
timeout 60000
expect message "Socket Error"
expect progress "Configuration Aborted - Select New method"
answer yes "Configure using Port: {PTY} ?"
click "Serial Port"
wait closed
expect dialog "Varlon32 Version 5.9"
expect text "Encoder Type" "KVX3 VBI Data Encoder"
expect text @ipAddress1 "---"
expect enabled "Exit + Save Temporarily"
wait 1000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              (std::vector<std::string>{
                  kAskAddress, "message \"Error\": Socket Error -> ok",
                  "message \"Connect\": Configure using Port: " + outcome.ptyPath + " ? -> yes"}));
    // Everything the encoder got came on the serial line, the login first.
    EXPECT_EQ(escaped(outcome.rx), escaped(std::string(kSerialLogin) + std::string(kStatusPoll) +
                                           serialRetrieval(kKvx3Modules)));
    EXPECT_TRUE(contains(outcome.notices, "serial line opened")) << outcome.notices;
    EXPECT_FALSE(contains(outcome.notices, "connection from")) << outcome.notices;
    EXPECT_TRUE(contains(outcome.settings, "modem=false")) << outcome.settings;
}

// The serial line gives no login prompt; then LAN retrieves the parameters, and the main window
// shows the encoder reached over TCP.
TEST(MethodSwitch, FailedSerialAttemptThenLanConnects) {
    Scenario scenario;
    scenario.sim.args = {"--fault", "no-login"};
    // The order of the greeting and the first request rests on the timer.
    scenario.sim.scale = kSteadyTimeScale;
    scenario.script = R"(timeout 5000
expect dialog "Connection"
answer yes "Configure using Port: {PTY} ?"
answer ok "No login prompt recieved"
click "Serial Port"
timeout 60000
expect message "No login prompt recieved"
expect items @progress "Configuration Aborted - Select New Method"
answer yes "Configure using IP: 127.0.0.1 ?"
click "LAN"
wait closed
expect dialog "Varlon32 Version 5.9"
expect text "Encoder Type" "KVX5 Multi-Stream VBI Data Encoder"
expect text @ipAddress4 "50"
expect disabled "Exit + Save Temporarily"
wait 1000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              (std::vector<std::string>{
                  "message \"Connect\": Configure using Port: " + outcome.ptyPath + " ? -> yes",
                  "message \"Error\": No login prompt recieved -> ok", kAskAddress}));
    // The wake-up on the serial line, then the whole LAN retrieval on the feedback port.
    const std::string wakeUp = "\rlogin\r\r";
    ASSERT_EQ(escaped(outcome.rx.substr(0, wakeUp.size())), escaped(wakeUp));
    EXPECT_TRUE(isLanRetrieval(outcome.rx.substr(wakeUp.size())));
    EXPECT_EQ(countOf(outcome.notices, "on the feedback port"), 1u) << outcome.notices;
}

}  // namespace
}  // namespace kvx::e2e
