// The caption editors end to end, varlon32 against kvxsim: a caption stream with an XDS member on
// a second source, saved with both data-source blocks and the CAP module block; and "General
// Caption Parameters" over the serial line, with the live sample-data lines and an output port
// chosen but never applied, which goes back to being an ordinary source.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kvx::e2e {
namespace {

// The built-in KVX5 LAN encoder (525 lines, block 0) runs its captions on LAN2 (port 8081,
// line 21); LAN3 (port 8082) is free. The XDS stream goes to LAN3 and both move to line 22.
TEST(CaptionEndToEnd, AnXdsMemberOnASecondSourceIsSavedWithTheCaptionBlock) {
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx5-lan"};
    scenario.script = connectScript(Via::Lan) + R"SCRIPT(
expect selected @stream2Module "Closed Caption Encoder"
click @stream2Configure
expect dialog "Caption Stream Configuration"
expect checked "Port 8081" in "Caption Stream"
expect checked "no source" in "XDS Stream"
expect checked "Line 21"
click "Port 8082" in "XDS Stream"
click "ON" in "Echo Commands"
click "Field Marked"
click "Line 22"
click "Apply"
expect dialog "Varlon32 Version 5.9"
expect selected @stream3Module "Closed Caption Encoder (XDS)"
expect text @stream3Source "8082"
)SCRIPT" + saveScript("Exit + Save Permanently");
    const Outcome outcome = runScenario(scenario);

    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err << outcome.notices;
    EXPECT_EQ(messageLines(outcome.run.out), std::vector<std::string>{connectMessage(Via::Lan)});
    const std::string& rx = outcome.rx;
    const std::size_t save = rx.find("Setup\r\nKVX\r\n");
    ASSERT_NE(save, std::string::npos) << escaped(rx);
    // Line 22 is window bit 14; the module keeps it as index 12.
    EXPECT_EQ(savedBlock(rx, "LAN2", save),
              "Setup\r\nLAN2\r\nLANport=0x1F91\r\nstreamType=0x0010\r\npriority=1\r\n"
              "echo=OFF\r\nfield_marked=ON\r\nmode=0x0000\r\n"
              "field1Lines=0X00004000\r\nfield2Lines=0X00004000\r\nEndLAN2\r\nEndSetup\r\n");
    const std::string lan3 = savedBlock(rx, "LAN3", save);
    EXPECT_TRUE(contains(lan3, "streamType=0x0010\r\n")) << escaped(lan3);
    EXPECT_TRUE(contains(lan3, "echo=ON\r\nfield_marked=OFF\r\nmode=0x0400\r\n")) << escaped(lan3);
    EXPECT_TRUE(contains(lan3, "field1Lines=0X00004000\r\nfield2Lines=0X00004000\r\n"))
        << escaped(lan3);
    // Software 995 at revision M takes the parity check and the constant data.
    const std::string cap = savedBlock(rx, "CAP", save);
    for (const char* line : {"outPort=-1\r\n", "parity_check=OFF\r\n", "text_str1=", "tsid_on=",
                             "vchip_code=", "insertLine=12\r\nEndCAP\r\n"}) {
        EXPECT_TRUE(contains(cap, line)) << line << " in " << escaped(cap);
    }
    EXPECT_TRUE(rx.ends_with("Reset\r\nSaveChangesPerm\r\nEndReset\r\n"));
}

// The built-in KVX3 serial encoder (625 lines, block 0, software 981 at revision H) runs its
// captions on PORTB (line 21); PORTC is made free. Over the serial line the sample-data generator
// goes to line 15 (window bit 10) on "Apply". Port C, chosen for the caption output and left
// without "Apply", is free again: it takes the XDS stream, and the module keeps no output port.
TEST(CaptionEndToEnd, GeneralCaptionParametersOverTheSerialLine) {
    Scenario scenario;
    // PORTC controls VITC in the built-in profile; here it is free.
    scenario.sim.profile =
        editBlock(builtinProfile("kvx3-serial"), "PORTC", {{"streamType", "0x0000"}});
    scenario.script = connectScript(Via::Serial) + R"SCRIPT(
expect selected @stream2Module "Closed Caption Encoder"
click @stream2Configure
expect dialog "Caption Stream Configuration"
expect checked "Port B" in "Caption Source"
click "General  Module Configuration"
expect dialog "General Caption Parameters"
expect enabled "Line 15" in "Sample Data"
click "Line 15" in "Sample Data"
click "Apply"
click "Port C" in "Caption Data Output"
expect checked "Port C" in "Caption Data Output"
click "Exit"
expect dialog "Caption Stream Configuration"
click "Port C" in "XDS Source"
expect checked "Port C" in "XDS Source"
click "Apply"
expect dialog "Varlon32 Version 5.9"
)SCRIPT" + saveScript("Exit + Save Temporarily");
    const Outcome outcome = runScenario(scenario);

    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err << outcome.notices;
    const std::string& rx = outcome.rx;
    const std::string live =
        "Setup\r\nCAP\r\nLinesField1=0x0000\r\nLinesField2=0x0000\r\n"
        "amplitude=0x34\r\nstartTime=42\r\nLinesField1=0x0400\r\nLinesField2=0x0400\r\n"
        "EndCAP\r\nEndSetup\r\n";
    const std::size_t liveAt = rx.find(live);
    ASSERT_NE(liveAt, std::string::npos) << escaped(rx);
    const std::size_t save = rx.find("Setup\r\nKVX\r\n", liveAt);
    ASSERT_NE(save, std::string::npos);
    const std::string portC = savedBlock(rx, "PORTC", save);
    EXPECT_TRUE(contains(portC, "streamType=0x0010\r\n")) << escaped(portC);
    EXPECT_TRUE(contains(portC, "mode=0x0400\r\nfield1Lines=0X00010000\r\n")) << escaped(portC);
    const std::string cap = savedBlock(rx, "CAP", save);
    EXPECT_TRUE(contains(cap, "outPort=-1\r\n")) << escaped(cap);
    EXPECT_TRUE(contains(cap, "amplitude=0x34\r\n")) << escaped(cap);
    // Software 981 takes no parity check; at revision H it takes the constant data.
    EXPECT_FALSE(contains(cap, "parity_check=")) << escaped(cap);
    EXPECT_TRUE(contains(cap, "text_str1=")) << escaped(cap);
    EXPECT_TRUE(contains(cap, "insertLine=14\r\nEndCAP\r\n")) << escaped(cap);
    EXPECT_TRUE(rx.ends_with("Reset\r\nSaveChangesTemp\r\nEndReset\r\n"));
}

}  // namespace
}  // namespace kvx::e2e
