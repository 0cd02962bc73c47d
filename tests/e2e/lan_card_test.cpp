// The LAN Card Configuration dialog end to end: varlon32 (headless) against kvxsim's KVX5 over
// the LAN, opened with the main window's "Properties". "OK" is refused by each of its checks in
// the encoder's order, the refused attempts store nothing, a valid entry reaches the main window,
// and the dialog sends the encoder nothing: its values go out only when the operator leaves with
// saving.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

// What the dialog shows for kvxsim's KVX5: its address 192.168.1.50, netmask 255.255.255.0,
// DHCP off and the LAN sources on ports 8080 to 8087.
std::string openingFields() {
    // The fixed fields of the dialog: each address and netmask part sits in its own box, picked by
    // #1 to #4, and DHCP shows as off.
    std::string checks = R"(expect dialog "LAN Card Configuration"
expect text "IP Address" #1 "192"
expect text "IP Address" #2 "168"
expect text "IP Address" #3 "1"
expect text "IP Address" #4 "50"
expect text "Subnet Mask" #1 "255"
expect text "Subnet Mask" #2 "255"
expect text "Subnet Mask" #3 "255"
expect text "Subnet Mask" #4 "0"
expect checked "OFF"
expect unchecked "ON"
)";
    // One line per LAN source, where LAN n shows port 8079 + n: LAN 1 shows 8080 and LAN 8 shows
    // 8087.
    for (int lan = 1; lan <= 8; ++lan) {
        checks += "expect text \"LAN " + std::to_string(lan) + "\" \"" +
                  std::to_string(8079 + lan) + "\"\n";
    }
    // The same checks follow each "Properties" click, so on the second opening they prove that the
    // refused attempts changed none of the values.
    return checks;
}

// Each "answer" line comes before the click that raises its message, and each refused "OK" leaves
// the dialog open for the next edit. The run ends with "Cancel", a second opening with a valid
// entry, and "Exit + Lose Changes".
std::string script() {
    // The refusals come in the encoder's order. With LAN 1 and LAN 2 both at 1080, the duplicate
    // message wins. Only once LAN 2 is back at 8081 does the configuration-port message appear.
    return connectScript(Via::Lan) + R"(# NABTS runs on LAN1, captions on LAN2.
expect text @stream1Source "8080"
expect text @stream2Source "8081"

click "Properties"
)" + openingFields() +
           R"(
# Two sources on one port.
type "LAN 2" "8080"
answer ok
click "OK"
expect message "At least two ports have the same port number."
expect dialog "LAN Card Configuration"

# 1080 on two sources is a duplicate before it is the configuration port.
type "LAN 1" "1080"
type "LAN 2" "1080"
answer ok
click "OK"
expect message "At least two ports have the same port number."

type "LAN 2" "8081"
answer ok
click "OK"
expect message "The port number 1080 is used for encoder configuration.\nPlease select another value"

type "LAN 1" "1090"
answer ok
click "OK"
expect message "The port number 1090 is used for encoder feedback.\nPlease select another value"

type "LAN 1" "0"
answer ok
click "OK"
expect message "At least one port has a value outside the valid range 1-65534."

type "LAN 1" "65535"
answer ok
click "OK"
expect message "At least one port has a value outside the valid range 1-65534."

# A port in the reserved range asks first: "No" keeps the dialog open ...
type "LAN 1" "1024"
answer no "Warning : Port in reserved range 1-1024. \nDo you wish to continue?"
click "OK"
expect message "Warning : Port in reserved range 1-1024. \nDo you wish to continue?"
expect dialog "LAN Card Configuration"
# ... "Yes" goes on to the address.
type "IP Address" #1 "300"
answer yes "Warning : Port in reserved range 1-1024."
answer ok
click "OK"
expect message "Warning : Port in reserved range 1-1024."
expect message "At least one part of the IP number is outside the range 0-255."

type "LAN 1" "8080"
type "IP Address" #1 "1a"
answer ok
click "OK"
expect message "At least one part of the IP number is outside the range 0-255."

type "IP Address" #1 "192"
type "Subnet Mask" #2 "256"
click "ON"
answer ok
click "OK"
expect message "At least one part of the netmask is outside the range 0-255."
expect dialog "LAN Card Configuration"
click "Cancel"

# Nothing of the refused attempts was stored.
expect dialog "Varlon32 Version 5.9"
expect text @ipAddress1 "192"
expect text @netmask2 "255"
expect text @dhcp "OFF"
expect text @stream1Source "8080"
click "Properties"
)" + openingFields() +
           R"(
# Short address parts are stored with three digits each; 1025 is above the reserved range and
# 65534 the highest port, so neither asks anything.
type "IP Address" #1 "10"
type "IP Address" #2 "1"
type "IP Address" #3 " 7"
type "IP Address" #4 "2"
type "LAN 1" "1025"
type "LAN 2" "65534"
click "ON"
click "OK"

expect dialog "Varlon32 Version 5.9"
expect text @ipAddress1 "010"
expect text @ipAddress2 "001"
expect text @ipAddress3 "007"
expect text @ipAddress4 "002"
expect text @netmask1 "255"
expect text @netmask2 "255"
expect text @netmask3 "255"
expect text @netmask4 "000"
expect text @dhcp "ON"
expect text @stream1Source "1025"
expect text @stream2Source "65534"

click "Exit + Lose Changes"
wait 3600000
)";
}

// Builds the message line of a message the script answered with ok. For example, refused("Error",
// "Socket Error") gives message "Error": Socket Error -> ok.
std::string refused(const std::string& caption, const std::string& text) {
    return "message \"" + caption + "\": " + text + " -> ok";
}

// The kvx5-lan profile supplies the address, netmask, DHCP and port values that openingFields
// expects on both openings.
TEST(LanCardEndToEnd, RefusesEachCheckStoresOnlyAValidEntryAndSendsNothing) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx5-lan"};
    scenario.script = script();
    const Outcome outcome = runScenario(scenario);

    // The run's output and error text are printed only when the exit code is not 0.
    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    const std::string duplicate =
        refused("Error duplicate port numbers", "At least two ports have the same port number.");
    const std::string outOfRange = refused(
        "Invalid port number", "At least one port has a value outside the valid range 1-65534.");
    // The reserved-range question carries no answer here, because the script answers it once with
    // no and once with yes. The line break in its text shows in the message line as a backslash
    // and n.
    const std::string reserved =
        "message \"Reserved port number\": Warning : Port in reserved range 1-1024. \\nDo you "
        "wish to continue? -> ";
    const std::string ipOutOfRange = refused(
        "Error IP out of range", "At least one part of the IP number is outside the range 0-255.");
    // One line per message, in script order. The duplicate comes twice (8080 on two sources, then
    // 1080 on two). The out-of-range port comes for 0 and 65535, and the IP refusal for 300 and
    // "1a". The valid entry with 1025 and 65534 adds no line.
    EXPECT_EQ(
        messageLines(outcome.run.out),
        (std::vector<std::string>{
            connectMessage(Via::Lan),
            duplicate,
            duplicate,
            refused("Error reserved encoder port number",
                    "The port number 1080 is used for encoder configuration.\\nPlease select "
                    "another value"),
            refused("Error reserved encoder port number",
                    "The port number 1090 is used for encoder feedback.\\nPlease select another "
                    "value"),
            outOfRange,
            outOfRange,
            reserved + "no",
            reserved + "yes",
            ipOutOfRange,
            ipOutOfRange,
            refused("Error netmask out of range",
                    "At least one part of the netmask is outside the range 0-255."),
        }));
    // The dialog sends nothing: the retrieval, then the exit command.
    EXPECT_TRUE(isLanRetrieval(outcome.rx, std::string(kLoseChanges)));
}

}  // namespace
}  // namespace kvx::e2e
