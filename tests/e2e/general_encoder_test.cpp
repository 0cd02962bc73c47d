// The General Encoder Parameters dialog end to end: varlon32 (headless) against kvxsim, opened
// from the main window's "Configure" of the "Encoder" group. What the encoder got is checked
// through kvxsim's transcript: the dialog's KVX block, its value lines ending in LF CR, its end
// lines, in order after the retrieval and before the exit command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

// The modules kvxsim's KVX3 serial profile enables: NABTS, captions, WST and VITC.
constexpr std::uint32_t kKvx3Modules = 0x0831;

constexpr std::string_view kOpening = "Setup\r\nKVX\r\n";
constexpr std::string_view kEnd = "EndKVX\r\nEndSetup\r\n";

// The KVX3 serial encoder: 625 lines, insertion block 0, data zero level high, a WST stream on
// lines 15 and 16 of field 1. Three free lines are ticked; line 15 is refused.
const std::string kKvx3Script = connectScript(Via::Serial) + R"(
click @encoderConfigure
expect dialog "General Encoder Parameters"
expect selected "Insert Block" "5-22 & 318-335"
expect checked "625"
expect checked "High"
expect disabled "High"
expect checked "Serial Version"
expect disabled "Line 5"
click "Line 7"
click "Line 8"
click "Line 320"
answer ok "Line number currently in use by an encoder stream"
click "Line 15"
expect message "Line number currently in use by an encoder stream"
expect unchecked "Line 15"
click "Apply"
click "Exit"
wait closed

expect dialog "Varlon32 Version 5.9"
click "Exit + Lose Changes"
wait 3600000
)";

// The Insert Block list of a 525-line encoder, as a script writes the items.
std::string blockItems525() {
    std::string items;
    for (int block = 0; block <= 30; ++block) {
        items +=
            " \"" + std::to_string(10 + 8 * block) + "-" + std::to_string(25 + 8 * block) + "\"";
    }
    return items;
}

// The KVX5 LAN encoder: 525 lines, insertion block 0, data zero level high. Its line boxes take
// no clicks; its data zero level does.
std::string kvx5Script() {
    return connectScript(Via::Lan) + R"(
click @encoderConfigure
expect dialog "General Encoder Parameters"
expect selected "Insert Block" "10-25"
expect items "Insert Block")" +
           blockItems525() + R"(
expect checked "525"
expect checked "LAN Version"
expect disabled "Line 10"
expect disabled "Clear All"
expect checked "High"
click "Low"
click "Apply"
click "Exit"
wait closed

expect dialog "Varlon32 Version 5.9"
click "Exit + Lose Changes"
wait 3600000
)";
}

// The same scripts on the headless host and on the Qt host.
class GeneralEncoderEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(GeneralEncoderEndToEnd, Kvx3OverTheSerialLineSendsItsLinesInTheKvxBlock) {
    Scenario scenario;
    scenario.qtHost = GetParam();
    scenario.sim.args = {"--builtin", "kvx3-serial"};
    scenario.script = kKvx3Script;
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              (std::vector<std::string>{
                  connectMessage(Via::Serial, outcome.ptyPath),
                  "message \"Error\": Line number currently in use by an encoder stream -> ok"}));
    EXPECT_EQ(escaped(outcome.rx), escaped(std::string(kSerialLogin) + std::string(kStatusPoll) +
                                           serialRetrieval(kKvx3Modules) + std::string(kOpening) +
                                           "auxLinesField1=0X0000000C\n\r"
                                           "auxLinesField2=0X00000004\n\r"
                                           "dataZeroLevel=0X40\n\r"
                                           "insertBlock=0X0\n\r" +
                                           std::string(kEnd) + std::string(kLoseChanges)));
}

TEST_P(GeneralEncoderEndToEnd, Kvx5OverTheLanSendsNoAuxiliaryLines) {
    Scenario scenario;
    scenario.qtHost = GetParam();
    scenario.sim.args = {"--builtin", "kvx5-lan"};
    scenario.script = kvx5Script();
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out), std::vector<std::string>{connectMessage(Via::Lan)});
    EXPECT_TRUE(isLanRetrieval(outcome.rx, std::string(kOpening) +
                                               "dataZeroLevel=0X4\n\r"
                                               "insertBlock=0X0\n\r" +
                                               std::string(kEnd) + std::string(kLoseChanges)));
}

INSTANTIATE_TEST_SUITE_P(Hosts, GeneralEncoderEndToEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qt" : "Headless"; });

}  // namespace
}  // namespace kvx::e2e
