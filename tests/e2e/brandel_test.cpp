// The Brandel editors end to end, varlon32 against kvxsim over the serial line: a new Brandel
// stream on a serial port, "BRDL General Parameters" with its live exchange and a new network ID,
// and the save that carries both the BRDL module block and the stream's data-source block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kvx::e2e {
namespace {

// The built-in KVX3 serial encoder (625 lines, block 0) with the Brandel module enabled and the
// KVX5's BRDL block (network ID 0x0101); PORTC is free. The stream goes to Port C on line 17
// (window bit 12); the module gets a BERT line on line 8 of field 1 (bit 3) and network ID 12AB.
TEST(BrandelEndToEnd, AStreamOnASerialPortAndTheModuleSaved) {
    Scenario scenario;
    std::string profile = editProfile(builtinProfile("kvx3-serial"),
                                      {{"modulesEnabled", "0x0871"}, {"BRDLstreams", "1"}});
    profile = editBlock(profile, "PORTC", {{"streamType", "0x0000"}});
    scenario.sim.profile = profile + "\r\n" + blockText(builtinProfile("kvx5-lan"), "BRDL");
    scenario.script = connectScript(Via::Serial) + R"SCRIPT(
choose @stream4Module "Brandel Encoder"
click @stream4Configure
expect dialog "BRDL Stream Configuration"
expect checked "no source"
click "Port C"
expect checked "Port C"
click "Line 17"
expect checked "Line 17"
click "General Module Configuration"
expect dialog "BRDL General Parameters"
expect text "Network ID" "0101"
type "Network ID" "12AB"
click @bertF1_3
click "Apply"
click "Exit"
expect dialog "BRDL Stream Configuration"
click "Apply"
expect dialog "Varlon32 Version 5.9"
)SCRIPT" + saveScript("Exit + Save Permanently");
    const Outcome outcome = runScenario(scenario);

    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err << outcome.notices;
    EXPECT_EQ(messageLines(outcome.run.out),
              std::vector<std::string>{connectMessage(Via::Serial, outcome.ptyPath)});
    const std::string& rx = outcome.rx;
    // The module's block held open: the stored BERT lines, then one "Apply"; no network ID.
    const std::string live =
        "Setup\r\nBRDL\r\nBERTLinesField1=0X00000000\r\nBERTLinesField2=0X00000000\r\n"
        "BERTLinesField1=0X00000008\r\nBERTLinesField2=0X00000000\r\nBERTFrames=0X3FFFFFFF\r\n"
        "amplitude=0x50\r\nstartTime=30\r\nEndBRDL\r\nEndSetup\r\n";
    const std::size_t liveAt = rx.find(live);
    ASSERT_NE(liveAt, std::string::npos) << escaped(rx);

    const std::size_t save = rx.find("Setup\r\nKVX\r\n", liveAt);
    ASSERT_NE(save, std::string::npos);
    EXPECT_EQ(savedBlock(rx, "BRDL", save),
              "Setup\r\nBRDL\r\nstartTime=30\r\namplitude=0x50\r\n"
              "BERTLinesField1=0X00000008\r\nBERTLinesField2=0X00000000\r\n"
              "BERTframes=0X3FFFFFFF\r\nnetworkID=0x12AB\r\nEndBRDL\r\nEndSetup\r\n");
    const std::string portC = savedBlock(rx, "PORTC", save);
    for (const char* line : {"streamType=0x0040\r\n", "frames=0X3FFFFFFF\r\n",
                             "field1Lines=0X00001000\r\nfield2Lines=0X00001000\r\n"}) {
        EXPECT_TRUE(contains(portC, line)) << line << " in " << escaped(portC);
    }
    EXPECT_TRUE(rx.ends_with("Reset\r\nSaveChangesPerm\r\nEndReset\r\n"));
}

}  // namespace
}  // namespace kvx::e2e
