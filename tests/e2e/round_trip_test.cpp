// The whole job on a NABTS encoder: connect, set up a NABTS stream on a LAN source, change the
// NABTS module's amplitude, "Exit + Save Permanently"; the encoder keeps the configuration across
// a restart, and the next run shows it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kvx::e2e {
namespace {

// The built-in KVX5 LAN encoder in 525-line mode: NABTS on LAN1 (lines 12, 13), captions on LAN2
// (line 21), WINK on PORTA and a Universal stream: rows 5-8 are empty, LAN3 is free on port 8082,
// and a stream on it takes row 3 (the rows follow the sources). The new stream takes lines 14 and
// 15 of both fields (window bits 6 and 7); line 21 is refused as the caption stream's.
std::string setUpScript() {
    return connectScript(Via::Lan) + R"SCRIPT(
choose @stream5Module "NABTS Data Broadcast Software"
click @stream5Configure
expect dialog "NABTS Stream Configuration"
expect checked "no source"
click "Port 8082"
click "Packet FEC"
type "Packet Address" "1A5"
type "Priority" "3"
click @framesClearAll
click "Frame 0"
click "Frame 2"
click @linesF1_6
click @linesF1_7
click @linesF2_6
click @linesF2_7
answer ok "Line number currently in use a caption stream"
click @linesF1_13
expect unchecked @linesF1_13

click "General  Module Configuration"
expect dialog "NABTS General Parameters"
choose "Amplitude (IRE)" "40.0"
click "Apply"
click "Exit"
expect dialog "NABTS Stream Configuration"
click "Apply"

expect dialog "Varlon32 Version 5.9"
expect selected @stream3Module "NABTS Data Broadcast Software"
expect text @stream3Source "8082"
click "Exit + Save Permanently"
expect busy "Saving the configuration permanently"
expect busy "Sending LAN3"
expect busy "Waiting for the encoder"
wait 3600000
)SCRIPT";
}

// The next run finds the stream and the module's amplitude where the first left them.
std::string checkScript() {
    return connectScript(Via::Lan) + R"SCRIPT(
expect selected @stream3Module "NABTS Data Broadcast Software"
expect text @stream3Source "8082"
click @stream3Configure
expect dialog "NABTS Stream Configuration"
expect checked "Port 8082"
expect checked "Packet FEC"
expect text "Packet Address" "1A5"
expect text "Priority" "3"
expect checked @linesF1_6
expect checked @linesF2_7
expect checked "Frame 2"
expect unchecked "Frame 1"
click "General  Module Configuration"
expect dialog "NABTS General Parameters"
expect selected "Amplitude (IRE)" "40.0"
click "Exit"
expect dialog "NABTS Stream Configuration"
click "Cancel"
expect dialog "Varlon32 Version 5.9"
click "Exit + Lose Changes"
wait 3600000
)SCRIPT";
}

TEST(RoundTrip, ANabtsStreamSavedPermanentlyIsWhatTheEncoderServesNextTime) {
    test::TempDir keep;
    const std::string state = (keep.path() / "encoder.state").string();

    Scenario first;
    first.sim.args = {"--state", state};
    first.script = setUpScript();
    const Outcome saved = runScenario(first);
    ASSERT_EQ(saved.run.exitCode, 0) << saved.run.out << saved.run.err;
    EXPECT_EQ(messageLines(saved.run.out),
              (std::vector<std::string>{
                  connectMessage(Via::Lan),
                  "message \"Error\": Line number currently in use a caption stream -> ok"}));

    // The module editor's live block, then the save: the blocks in the encoder's order and the
    // exit command last.
    const std::string& rx = saved.rx;
    const std::size_t live = rx.find("Setup\r\nNDBS\r\n");
    ASSERT_NE(live, std::string::npos);
    EXPECT_NE(rx.find("amplitude=0x66\r\n", live), std::string::npos);
    const std::size_t save = rx.find("Setup\r\nKVX\r\n", live);
    ASSERT_NE(save, std::string::npos);
    std::size_t at = save;
    for (const std::string block :
         {"NDBS",     "JTTX",  "CAP",   "WDBS",  "WDBS2", "BRDL",   "WINK", "VITC",
          "NABRIDGE", "LAN1",  "LAN2",  "LAN3",  "LAN4",  "LAN5",   "LAN6", "LAN7",
          "LAN8",     "PORTA", "PORTB", "PORTC", "MODEM", "TTX645", "BTEST"}) {
        const std::size_t found = rx.find("Setup\r\n" + block + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << block << " after " << escaped(rx.substr(at, 80));
        at = found;
    }
    const std::size_t lan3 = rx.find("Setup\r\nLAN3\r\n", save);
    EXPECT_EQ(rx.substr(lan3, rx.find("EndSetup\r\n", lan3) + 10 - lan3),
              "Setup\r\nLAN3\r\nLANport=0x1F92\r\nstreamType=0x0001\r\npriority=3\r\n"
              "frames=0X00000005\r\nmode=0x0001\r\nbyteSync=0xE7\r\npacketAddress=1A5\r\n"
              "field1Lines=0X000000C0\r\nfield2Lines=0X000000C0\r\nEndLAN3\r\nEndSetup\r\n");
    const std::size_t nabts = rx.find("Setup\r\nNDBS\r\n", save);
    EXPECT_NE(rx.find("amplitude=0x66\r\n", nabts), std::string::npos);
    EXPECT_TRUE(rx.ends_with("EndBTEST\r\nEndSetup\r\nReset\r\nSaveChangesPerm\r\nEndReset\r\n"))
        << escaped(rx.substr(rx.size() - 80));
    ASSERT_TRUE(saved.report.has_value());
    EXPECT_NE(saved.report->find("\r\n"), std::string::npos);
    EXPECT_NE(saved.notices.find("saved permanently"), std::string::npos) << saved.notices;

    Scenario second;
    second.sim.args = {"--state", state};
    second.script = checkScript();
    const Outcome shown = runScenario(second);
    EXPECT_EQ(shown.run.exitCode, 0) << shown.run.out << shown.run.err;
    EXPECT_TRUE(shown.rx.ends_with(kLoseChanges));
    EXPECT_FALSE(shown.report.has_value());
}

}  // namespace
}  // namespace kvx::e2e
