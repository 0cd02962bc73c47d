// The Universal stream editor end to end, varlon32 against kvxsim: the built-in KVX5 LAN encoder's
// Universal stream on BTEST takes another waveform of the encoder's table and three fixed header
// bytes, and goes out with the BTEST block when the operator saves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kvx::e2e {
namespace {

TEST(UniversalEndToEnd, AWaveformAndFixedHeaderBytesAreSavedWithTheBtestBlock) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx5-lan"};
    scenario.script = connectScript(Via::Lan) + R"SCRIPT(
expect selected @stream4Module "Universal Module Software"
click @stream4Configure
expect dialog "Universal Stream Configuration"
expect checked "Btest data"
expect selected "Waveform" "nabts525.wfm"
expect text "Length" "31"
choose "Waveform" "header525.wfm"
expect text "Length" "32"
expect selected "Start Time (us)" "10.00"
type "Fixed Bytes" "1 2 ab"
choose "Fixed Byte Count" "3"
click "Add Protocol"
click "Apply"
expect dialog "Varlon32 Version 5.9"
)SCRIPT" + saveScript("Exit + Save Permanently");
    const Outcome outcome = runScenario(scenario);

    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err << outcome.notices;
    EXPECT_EQ(messageLines(outcome.run.out), std::vector<std::string>{connectMessage(Via::Lan)});
    const std::string& rx = outcome.rx;
    const std::size_t save = rx.find("Setup\r\nKVX\r\n");
    ASSERT_NE(save, std::string::npos) << escaped(rx);
    EXPECT_NE(rx.find("Setup\r\nBTEST\r\nstreamType=0x0400\r\npriority=3\r\n"
                      "waveform=header525.wfm\r\namplitude=0x48\r\nstartTime=0\r\n"
                      "fixedHeader=0x01 0x02 0xAB \r\nprotocol=ON\r\nfixedBytes=3\r\n"
                      "frames=0X3FFFFFFF\r\nmode=0x0000\r\nbyteSync=0x00\r\npacketAddress=000\r\n"
                      "field1Lines=0X00000C00\r\nfield2Lines=0X00000C00\r\n"
                      "EndBTEST\r\nEndSetup\r\n",
                      save),
              std::string::npos)
        << escaped(rx.substr(save));
    EXPECT_TRUE(rx.ends_with("Reset\r\nSaveChangesPerm\r\nEndReset\r\n"));
}

}  // namespace
}  // namespace kvx::e2e
