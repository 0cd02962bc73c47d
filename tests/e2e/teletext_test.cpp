// The WST, IDL and WINK editors end to end: varlon32 (headless) against kvxsim's KVX5 over the
// LAN. The teletext rows refuse to open in 525-line mode and open in 625; each checks its packet
// address with its own range and refuses a caption stream's line; a new WINK stream on a LAN
// port and the WINK module changed live are saved, and the save carries both.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

const std::string kLineMode =
    "message \"Incorrect line mode\": The encoder is currently in 525 line mode. To access this "
    "module the line mode must be changed to 625. -> ok";

TEST(TeletextEndToEnd, TeletextRowsNeed625LineMode) {
    Scenario scenario;
    scenario.script = connectScript(Via::Lan) + R"SCRIPT(
choose @stream5Module "WST Data Broadcast Software"
answer ok "The encoder is currently in 525 line mode"
click @stream5Configure
expect selected @stream5Module "none"
choose @stream5Module "WST IDL A / IDL B Software"
answer ok "The encoder is currently in 525 line mode"
click @stream5Configure
expect dialog "Varlon32 Version 5.9"
click "Exit + Lose Changes"
wait 3600000
)SCRIPT";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              (std::vector<std::string>{connectMessage(Via::Lan), kLineMode, kLineMode}));
    EXPECT_TRUE(outcome.rx.ends_with(kLoseChanges));
}

// The KVX5 in 625-line mode: NABTS on LAN1, captions on LAN2 (window bit 13 of both fields), WINK
// on PORTA (row 3), a Universal stream on BTEST (row 4), and a NABTS BERT line on field-1 bit 3,
// which streams may share. A new stream on LAN3 takes row 3.
std::string profile625() {
    std::string profile = editProfile(builtinProfile("kvx5-lan"), {{"line625", "1"}});
    return editBlock(profile, "NDBS", {{"BERTLinesField1", "0X00000008"}});
}

std::string script625() {
    return connectScript(Via::Lan) + R"SCRIPT(
choose @stream5Module "WST Data Broadcast Software"
click @stream5Configure
expect dialog "WST Stream Configuration"
expect checked "no source"
expect text "Framing Code (27)" "27"
expect text "Data Channel" "8"
answer ok "Packet Address must be in range 0 through 4095."
type "Packet Address" "-1"
click "Cancel"

expect dialog "Varlon32 Version 5.9"
choose @stream5Module "WST IDL A / IDL B Software"
click @stream5Configure
expect dialog "WST IDL A / IDL B Stream Configuration"
expect checked "IDL Format A"
answer ok "Packet Address must be in range 0 through 16777215."
type "Packet Address" "-1"
answer ok "Line number currently in use a caption stream"
click @linesF1_13
expect unchecked @linesF1_13
click @linesF1_3
expect checked @linesF1_3
click "Cancel"

expect dialog "Varlon32 Version 5.9"
choose @stream5Module "WINK Data Broadcast Software"
click @stream5Configure
expect dialog "WINK Stream Configuration"
expect checked "no source"
expect checked "Bundle FEC"
expect text "Byte Sync" "E7"
expect text "Packet Address" "242"
click "Port 8082"
click "30 Byte Transparent"
click @linesF1_8
click "General  Module Configuration"
expect dialog "Wink General Parameters"
choose "Amplitude (IRE)" "40.0"
click @bertF1_4
click "Apply"
click "Exit"
expect dialog "WINK Stream Configuration"
click "Apply"

expect dialog "Varlon32 Version 5.9"
expect text @stream3Source "8082"
click "Exit + Save Permanently"
wait 3600000
)SCRIPT";
}

TEST(TeletextEndToEnd, StreamEditorsIn625LinesAndAWinkStreamSaved) {
    Scenario scenario;
    scenario.sim.profile = profile625();
    scenario.script = script625();
    const Outcome outcome = runScenario(scenario);

    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              (std::vector<std::string>{
                  connectMessage(Via::Lan),
                  "message \"Invalid Packet Address\": Packet Address must be in range 0 through "
                  "4095. -> ok",
                  "message \"Invalid Packet Address\": Packet Address must be in range 0 through "
                  "16777215. -> ok",
                  "message \"Error\": Line number currently in use a caption stream -> ok"}));

    // The module editor's live exchange: its block opened, one "Apply" with every frame, ended.
    const std::string& rx = outcome.rx;
    const std::string live =
        "Setup\r\nWINK\r\nBERTLinesField1=0X00000000\r\nBERTLinesField2=0X00000000\r\n"
        "BERTLinesField1=0X00000010\r\nBERTLinesField2=0X00000000\r\nBERTFrames=0x3FFFFFFF\r\n"
        "amplitude=0x66\r\nstartTime=26\r\nEndWINK\r\nEndSetup\r\n";
    const std::size_t liveAt = rx.find(live);
    ASSERT_NE(liveAt, std::string::npos) << escaped(rx);

    // The save: the WINK module block with its fixed frames, and the new stream on LAN3.
    const std::size_t save = rx.find("Setup\r\nKVX\r\n", liveAt);
    ASSERT_NE(save, std::string::npos);
    EXPECT_EQ(savedBlock(rx, "WINK", save),
              "Setup\r\nWINK\r\nstartTime=26\r\namplitude=0x66\r\n"
              "BERTLinesField1=0X00000010\r\nBERTLinesField2=0X00000000\r\n"
              "BERTframes=0x3FFFFFFF\r\nEndWINK\r\nEndSetup\r\n");
    EXPECT_EQ(savedBlock(rx, "LAN3", save),
              "Setup\r\nLAN3\r\nLANport=0x1F92\r\nstreamType=0x0080\r\npriority=3\r\n"
              "frames=0x3FFFFFFF\r\nmode=000000\r\nbyteSync=0xE7\r\npacketAddress=242\r\n"
              "field1Lines=0X00000100\r\nfield2Lines=0X00000000\r\nEndLAN3\r\nEndSetup\r\n");
    EXPECT_TRUE(rx.ends_with("Reset\r\nSaveChangesPerm\r\nEndReset\r\n"))
        << escaped(rx.substr(rx.size() - 80));
}

}  // namespace
}  // namespace kvx::e2e
