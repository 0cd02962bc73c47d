// The VITC and Japanese teletext editors end to end, varlon32 against kvxsim over the serial line:
// the VITC time code refused and accepted, its user bits, lines and enable flag saved in the VITC
// module block; the VITC lines refused to the caption insert line and to a stream editor's line
// box; a Japanese teletext stream set up with its module-wide editor driving the sample-data
// generator live, and both saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kvx::e2e {
namespace {

// The built-in KVX3 serial encoder (625 lines, block 0) with the Japanese teletext module
// enabled besides its NABTS, caption, WST and VITC modules (the teletext module's block is the
// KVX5's). It runs WST on PORTA, captions on PORTB (line 21) and VITC from PORTC on window
// lines 14 and 15; rows 4 to 8 are empty and the modem is free.
std::string profile() {
    const std::string profile = editProfile(
        builtinProfile("kvx3-serial"),
        {{"modulesLoaded", "0x0839"}, {"modulesEnabled", "0x0839"}, {"JTTXstreams", "1"}});
    return profile + "\r\n" + blockText(builtinProfile("kvx5-lan"), "JTTX");
}

// VITC moves its first line to window bit 9 (lines 14 and 327). The caption insert line 14 and
// the teletext stream's field-1 line 14 are then refused; the teletext stream takes line 8 of
// both fields (bit 3) from the modem and sends sample data on line 12 (bit 7) while its
// module-wide editor is open.
TEST(VitcJttxEndToEnd, VitcSettingsAndATeletextStreamAreSaved) {
    Scenario scenario;
    scenario.sim.profile = profile();
    scenario.script = connectScript(Via::Serial) + R"SCRIPT(
expect selected @stream3Module "VITC Module"
click @stream3Configure
expect dialog "VITC Stream Configuration"
expect checked "Port C"
expect selected "Line 1" "19 - 332"
expect selected "Line 2" "20 - 333"
expect text "Default Time Code (00:00:00:00)" "10:0:0:0"
type "Default Time Code (00:00:00:00)" "1:2:3"
answer ok "Incorrect default time code"
click "Apply"
expect dialog "VITC Stream Configuration"
type "Default Time Code (00:00:00:00)" "12:30:05:29"
choose "Line 1" "14 - 327"
click "Enable Frame Dropping"
type "User Data 1" "1F"
type "User Data 8" "A"
answer ok "frames from 0 to 24 in 625 line mode"
click "Apply"
expect dialog "VITC Stream Configuration"
type "Default Time Code (00:00:00:00)" "12:30:05:24"
answer ok "User Data 1 must be one hex digit"
click "Apply"
expect dialog "VITC Stream Configuration"
type "User Data 1" "f"
click "Apply"
expect dialog "Varlon32 Version 5.9"

click @stream2Configure
expect dialog "Caption Stream Configuration"
answer ok "Line number currently used for VITC data"
click "Line 14" in "Insert Line"
expect unchecked "Line 14" in "Insert Line"
click "Cancel"
expect dialog "Varlon32 Version 5.9"

choose @stream4Module "Japanese Teletext Software"
click @stream4Configure
expect dialog "Japanese Teletext Stream Configuration"
expect checked "no source"
click "Modem"
answer ok "Line number currently used VITC data"
click @linesF1_9
expect unchecked @linesF1_9
click @linesF1_3
click @linesF2_3
click "General  Module Configuration"
expect dialog "Japanese Teletext General Parameters"
expect disabled "Line 5" in "Sample Data"
click "Line 12" in "Sample Data"
click "Apply"
click "Exit"
expect dialog "Japanese Teletext Stream Configuration"
click "Apply"
expect dialog "Varlon32 Version 5.9"
expect selected @stream4Module "Japanese Teletext Software"
expect text @stream4Source "MODEM"
)SCRIPT" + saveScript("Exit + Save Temporarily");
    const Outcome outcome = runScenario(scenario);

    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err << outcome.notices;
    EXPECT_EQ(messageLines(outcome.run.out),
              (std::vector<std::string>{
                  connectMessage(Via::Serial, outcome.ptyPath),
                  okBox("Invalid time code",
                        "Warning : Incorrect default time code.\\nCorrect format is "
                        "00:00:00:00.\\nNumeric characters only."),
                  okBox("Invalid time code",
                        "Warning : Incorrect default time code.\\nHours run from 0 to 23, "
                        "minutes and seconds from 0 to 59\\nand frames from 0 to 24 in 625 line "
                        "mode."),
                  okBox("Invalid user data",
                        "Warning : Incorrect user data.\\nUser Data 1 must be one hex digit, 0 "
                        "to F (0x0 to 0xF)."),
                  okBox("Error", "Line number currently used for VITC data"),
                  okBox("Error", "Line number currently used VITC data")}));
    const std::string& rx = outcome.rx;
    const std::string live =
        "Setup\r\nJTTX\r\nLinesField1=0x0000\r\nLinesField2=0x0000\r\n"
        "amplitude=0x4a\r\nstartTime=32\r\nLinesField1=0x0080\r\nLinesField2=0x0080\r\n"
        "EndJTTX\r\nEndSetup\r\n";
    const std::size_t liveAt = rx.find(live);
    ASSERT_NE(liveAt, std::string::npos) << escaped(rx);
    const std::size_t save = rx.find("Setup\r\nKVX\r\n", liveAt);
    ASSERT_NE(save, std::string::npos);
    EXPECT_EQ(savedBlock(rx, "JTTX", save),
              "Setup\r\nJTTX\r\nstartTime=32\r\namplitude=0x4a\r\nEndJTTX\r\nEndSetup\r\n");
    const std::string vitc = savedBlock(rx, "VITC", save);
    EXPECT_TRUE(contains(vitc,
                         "user1=0xf\r\nuser2=0x0\r\nuser3=0x0\r\nuser4=0x0\r\nuser5=0x0\r\n"
                         "user6=0x0\r\nuser7=0x0\r\nuser8=0xa\r\nline1=9\r\nline2=15\r\n"
                         "line3=-1\r\nframe_drop=1\r\nvitc_enabled=1\r\n"
                         "default_tcode=12:30:5:24\r\nEndVITC\r\n"))
        << escaped(vitc);
    const std::string portC = savedBlock(rx, "PORTC", save);
    EXPECT_TRUE(contains(portC, "streamType=0x0800\r\n")) << escaped(portC);
    const std::string modem = savedBlock(rx, "MODEM", save);
    EXPECT_TRUE(contains(modem, "streamType=0x0008\r\n")) << escaped(modem);
    EXPECT_TRUE(contains(modem,
                         "frames=0X3FFFFFFF\r\nfield1Lines=0X00000008\r\n"
                         "field2Lines=0X00000008\r\n"))
        << escaped(modem);
    EXPECT_TRUE(rx.ends_with("Reset\r\nSaveChangesTemp\r\nEndReset\r\n"));
}

}  // namespace
}  // namespace kvx::e2e
