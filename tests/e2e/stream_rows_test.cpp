// The stream rows of the main window, end to end: varlon32 reads encoders of different stream
// counts and sources from kvxsim over the serial line (which brings all fourteen data sources),
// and the script checks each row's modules, selection, data source and "Configure", presses
// "Configure" and leaves with "Exit + Lose Changes".

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

// The modules kvxsim's profiles enable: every one on the KVX5; NABTS, captions, WST and VITC on
// the KVX3.
constexpr std::uint32_t kKvx5Modules = 0x0DFD;
constexpr std::uint32_t kKvx3Modules = 0x0831;

const std::string kLineMode =
    "The encoder is currently in 525 line mode. To access this module the line mode must be "
    "changed to 625.";

std::string askPort(const std::string& port) {
    return "message \"Connect\": Configure using Port: " + port + " ? -> yes";
}

const std::string kConnect = R"(timeout 30000
expect dialog "Connection"
answer yes "Configure using Port: "
click "Serial Port"
wait closed
expect dialog "Varlon32 Version 5.9"
)";

const std::string kLeave = R"(answer ok
click "Exit + Lose Changes"
wait 3600000
)";

// The KVX5 (525 lines, every module) with more streams than rows: NABTS on LAN1 and LAN3, the
// caption encoder with XDS on LAN2, Brandel on LAN4 (which a LAN source cannot run), WST on
// LAN5, Japanese teletext on LAN6, WINK on PORTA, Brandel on PORTB, WST IDL on PORTC, VITC on
// the modem, Universal on BTEST and the bridge on TTX645. The caption module sends its output to
// port 7, LAN3.
std::string crowdedProfile() {
    std::string profile = builtinProfile("kvx5-lan");
    profile = editBlock(profile, "CAP", {{"outPort", "7"}});
    profile = editBlock(profile, "LAN2", {{"mode", "0x0400"}});
    profile = editBlock(profile, "LAN3", {{"streamType", "0x0001"}});
    profile = editBlock(profile, "LAN4", {{"streamType", "0x0040"}});
    profile = editBlock(profile, "LAN5", {{"streamType", "0x0020"}});
    profile = editBlock(profile, "LAN6", {{"streamType", "0x0008"}});
    profile = editBlock(profile, "PORTB", {{"streamType", "0x0040"}});
    profile = editBlock(profile, "PORTC", {{"streamType", "0x0100"}});
    profile = editBlock(profile, "MODEM", {{"streamType", "0x0800"}});
    return editBlock(profile, "TTX645", {{"streamType", "0x0004"}});
}

class CrowdedStreamRows : public ::testing::TestWithParam<bool> {};

// Eight rows full: the caption output port, Brandel on a LAN source and the two streams past the
// eighth have none. Every row keeps its module; in 525-line mode the WST and IDL rows refuse
// their editors. The Qt host's screenshot shows the rows filled.
TEST_P(CrowdedStreamRows, FillEveryRowInWalkOrder) {
    Scenario scenario;
    scenario.sim.profile = crowdedProfile();
    scenario.qtHost = GetParam();
    scenario.script = kConnect + R"script(
expect items @stream1Module "NABTS Data Broadcast Software"
expect text @stream1Source "8080"
expect items @stream2Module "Closed Caption Encoder (XDS)"
expect text @stream2Source "8081"
expect items @stream3Module "WST Data Broadcast Software"
expect text @stream3Source "8084"
expect items @stream4Module "Japanese Teletext Software"
expect text @stream4Source "8085"
expect items @stream5Module "WINK Data Broadcast Software"
expect text @stream5Source "PORT A"
expect items @stream6Module "Brandel Encoder"
expect text @stream6Source "PORT B"
expect items @stream7Module "WST IDL A / IDL B Software"
expect text @stream7Source "PORT C"
expect items @stream8Module "VITC Module"
expect selected @stream8Module "VITC Module"
expect text @stream8Source "MODEM"
expect enabled @stream1Configure
expect enabled @stream8Configure
screenshot "stream_rows.png"

answer ok "The encoder is currently in 525 line mode."
click @stream3Configure
expect message "To access this module the line mode must be changed to 625."
answer ok "The encoder is currently in 525 line mode."
click @stream7Configure
click @stream2Configure
expect dialog "Caption Stream Configuration"
click "Cancel"
expect dialog "Varlon32 Version 5.9"
click @stream6Configure
expect dialog "BRDL Stream Configuration"
click "Cancel"
expect dialog "Varlon32 Version 5.9"
expect items @stream6Module "Brandel Encoder"
expect enabled @stream6Configure
)script" + kLeave;
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(
        messageLines(outcome.run.out),
        (std::vector<std::string>{askPort(outcome.ptyPath), okBox("Incorrect line mode", kLineMode),
                                  okBox("Incorrect line mode", kLineMode)}));
    // Nothing but the retrieval and the exit command reached the encoder.
    EXPECT_EQ(escaped(outcome.rx),
              escaped(std::string(kSerialLogin) + std::string(kStatusPoll) +
                      serialRetrieval(kKvx5Modules) + std::string(kLoseChanges)));
}

INSTANTIATE_TEST_SUITE_P(Hosts, CrowdedStreamRows, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qt" : "Headless"; });

// The KVX3 (625 lines) allows two NABTS, two WST, two caption streams and one VITC stream. It
// runs WST on PORTA, captions on PORTB, VITC on PORTC and NABTS on the modem, and on BTEST NABTS
// or nothing: the empty rows offer NABTS until two NABTS streams run.
struct CountsCase {
    std::string name;
    std::string btestStream;
    int emptyRow;         // the first row without a stream
    std::string offered;  // the items of an empty row, as the script writes them
};

class StreamRowCounts : public ::testing::TestWithParam<CountsCase> {};

TEST_P(StreamRowCounts, EmptyRowsOfferTheModulesWithRoom) {
    const CountsCase& c = GetParam();
    std::string profile = builtinProfile("kvx3-serial");
    profile = editBlock(profile, "MODEM", {{"streamType", "0x0001"}});
    profile = editBlock(profile, "BTEST", {{"streamType", c.btestStream}});
    const std::string empty = "@stream" + std::to_string(c.emptyRow);
    Scenario scenario;
    scenario.sim.profile = profile;
    scenario.script = kConnect + R"(
expect items @stream1Module "WST Data Broadcast Software"
expect text @stream1Source "PORT A"
expect items @stream2Module "Closed Caption Encoder"
expect text @stream2Source "PORT B"
expect items @stream3Module "VITC Module"
expect text @stream3Source "PORT C"
expect items @stream4Module "NABTS Data Broadcast Software"
expect text @stream4Source "MODEM"
expect items @stream8Module )" +
                      c.offered + R"(
expect items )" + empty +
                      R"(Module )" + c.offered + R"(
expect selected )" + empty +
                      R"(Module "none"
expect text )" + empty +
                      R"(Source " "
expect disabled )" + empty +
                      R"(Configure

choose )" + empty + R"(Module "WST Data Broadcast Software"
expect enabled )" + empty +
                      R"(Configure
click )" + empty + R"(Configure
expect dialog "WST Stream Configuration"
click "Cancel"
expect dialog "Varlon32 Version 5.9"
expect selected )" + empty +
                      R"(Module "none"
expect disabled )" + empty +
                      R"(Configure
click @stream2Configure
expect dialog "Caption Stream Configuration"
click "Cancel"
expect dialog "Varlon32 Version 5.9"
)" + kLeave;
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out), std::vector<std::string>{askPort(outcome.ptyPath)});
    EXPECT_EQ(escaped(outcome.rx),
              escaped(std::string(kSerialLogin) + std::string(kStatusPoll) +
                      serialRetrieval(kKvx3Modules) + std::string(kLoseChanges)));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, StreamRowCounts,
    ::testing::Values(CountsCase{"OneNabtsRunning", "0x0000", 5,
                                 R"("NABTS Data Broadcast Software" "WST Data Broadcast Software" )"
                                 R"("Closed Caption Encoder" "none")"},
                      CountsCase{
                          "TwoNabtsRunning", "0x0001", 6,
                          R"("WST Data Broadcast Software" "Closed Caption Encoder" "none")"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
