// Bad answers from the encoder, end to end: kvxsim injects noise, NUL bytes, oversized answers,
// answers split into pieces, paced as a 9600 baud line or merged with the next one, or drops the
// connection in the middle of the retrieval. Each run ends with the encoder's values shown as
// they are, or with a clear message: never with wrong values shown as good, and the program
// neither crashes, nor hangs, nor spins.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

enum class Transport { Lan, Serial, Modem };

enum class End {
    MainWindow,  // the parameters arrived whole: the main window shows the profile's encoder
    TimedOut,    // the dialog shows "Request timed out" and its last line
    Incomplete,  // the main window says what is missing and keeps saving off
};

struct BadInputCase {
    std::string name;
    Transport transport;
    std::vector<std::string> faults;
    End end;
    // All the requests went out (for a LAN time-out: those of both attempts); else the simulator
    // received a beginning of them, as far as `receivedUpTo` at least. Not checked for the modem.
    bool allRequests;
    std::string receivedUpTo = {};
    std::string scale = std::string(kTimeScale);

    friend void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }
};

// The main window of kvxsim's built-in KVX5 (LAN) and KVX3 (serial) profiles.
const std::string kKvx5Fields = R"(expect text "Encoder Type" "KVX5 Multi-Stream VBI Data Encoder"
expect text "Serial Number" "51207"
expect text "Firmware Number" "47-319-995"
expect text "Rev" "M"
expect text @lineMode "525 Line"
expect text "Insert Block" "10-25"
expect text @ipAddress1 "192"
expect text @ipAddress2 "168"
expect text @ipAddress3 "1"
expect text @ipAddress4 "50"
expect text @netmask3 "255"
expect text @netmask4 "0"
expect text @dhcp "OFF"
)";

const std::string kKvx3Fields = R"(expect text "Encoder Type" "KVX3 VBI Data Encoder"
expect text "Serial Number" "20418"
expect text "Firmware Number" "47-319-981"
expect text "Rev" "H"
expect text @lineMode "625 Line"
expect text "Insert Block" "5-22 & 318-335"
expect text @ipAddress1 "---"
expect text @dhcp "----"
)";

constexpr std::string_view kIncomplete =
    "message \"Parameters Incomplete\": Not every parameter block was received from the encoder";

std::string buttonOf(Transport transport) {
    switch (transport) {
        case Transport::Lan:
            return "LAN";
        case Transport::Serial:
            return "Serial Port";
        case Transport::Modem:
            return "Modem";
    }
    return "";
}

std::string scriptFor(const BadInputCase& c) {
    const bool lan = c.transport == Transport::Lan;
    std::string script = "timeout 5000\nexpect dialog \"Connection\"\n";
    script += lan ? "answer yes \"Configure using IP: 127.0.0.1 ?\"\n"
                  : "answer yes \"Configure using Port: \"\n";
    const std::string click = "click \"" + buttonOf(c.transport) + "\"\n";
    switch (c.end) {
        case End::MainWindow:
            script += click +
                      "timeout 400000\nwait closed\nexpect dialog \"Varlon32 Version 5.9\"\n" +
                      (lan ? kKvx5Fields : kKvx3Fields);
            break;
        case End::TimedOut:
            script += "answer ok \"Request timed out\"\n" + click + "timeout 400000\n";
            // The serial session reports the blocks it got before the dialog gives up.
            script += lan ? "" : "expect progress \"LAN Streams\"\n";
            script += "expect message \"Request timed out\"\nexpect items @progress ";
            script += lan ? "\"Configuration Aborted - Select New method\"\n"
                          : "\"Configuration Aborted - Select New Method\"\n";
            script += "answer yes \"Quit without connecting?\"\nclose\nwait 3600000\n";
            break;
        case End::Incomplete:
            // The encoder can only be left without saving; the end of the script closes the
            // window, which tells it nothing.
            script += "answer ok \"Not every parameter block\"\n" + click +
                      "timeout 400000\nwait closed\nexpect message \"Not every parameter block\"\n"
                      "expect disabled \"Exit + Save Permanently\"\n"
                      "expect disabled \"Exit + Save Temporarily\"\n"
                      "expect disabled \"Factory Reset\"\n"
                      "expect enabled \"Exit + Lose Changes\"\n";
            break;
    }
    return script;
}

// The same requests without a repeat of the LAN1 request: what a run that stopped early sent is
// a beginning of it.
std::string lanRequestsOnce() {
    return std::string(kLanGreeting) + lanTableHead() + lanTableLan1() + lanTableRest();
}

std::vector<BadInputCase> badInputCases() {
    return {
        // Noise between answers holds no keys: the answers are taken as they are.
        {"LanGarbage", Transport::Lan, {"garbage"}, End::MainWindow, true},
        // However the reads cut the answers, and however slowly they come, the stream holds the
        // same blocks.
        {"LanSplit350", Transport::Lan, {"split:350"}, End::MainWindow, true},
        {"LanSplit64", Transport::Lan, {"split:64"}, End::MainWindow, true},
        {"LanSlow", Transport::Lan, {"slow"}, End::MainWindow, true},
        // Each end line arrives with the start of the next answer, the last one a second late.
        {"LanMerge", Transport::Lan, {"merge"}, End::MainWindow, true},
        // NUL bytes are dropped from the stream.
        {"LanNul", Transport::Lan, {"nul"}, End::MainWindow, true},
        // Eight bytes every 20 ms is slower than the request table's pacing, but the requests
        // after the table each wait for their answer: the stream catches up meanwhile.
        {"LanSplit8", Transport::Lan, {"split:8"}, End::MainWindow, true},
        // Every answer is longer than the 1999 characters kept of it: all cut short.
        {"LanOversize", Transport::Lan, {"oversize"}, End::Incomplete, true},
        // The encoder drops the connection during the LAN3 request, after the Static block and
        // during the general block's request.
        {"LanDrop100", Transport::Lan, {"drop-after:100"}, End::Incomplete, false, "EndLAN2\r\n"},
        {"LanDrop250", Transport::Lan, {"drop-after:250"}, End::Incomplete, false, "EndSTATIC\r\n"},
        {"LanDrop395", Transport::Lan, {"drop-after:395"}, End::Incomplete, false, "EndCAP\r\n"},
        {"SerialGarbage", Transport::Serial, {"garbage"}, End::MainWindow, true},
        // NUL bytes are dropped as the answer is collected.
        {"SerialNul", Transport::Serial, {"nul"}, End::MainWindow, true},
        // Pieces 20 ms apart: the reading goes on until the end line is in.
        {"SerialSplit128", Transport::Serial, {"split:128"}, End::MainWindow, true},
        {"SerialSplit16", Transport::Serial, {"split:16"}, End::MainWindow, true},
        {"SerialSlow", Transport::Serial, {"slow"}, End::MainWindow, true},
        // The end line comes a second late, alone: the collecting reads wait for it.
        {"SerialMerge", Transport::Serial, {"merge"}, End::MainWindow, true},
        // One byte every 20 ms is slower than the protocol allows for: the seven LAN2-LAN8
        // blocks, which show no progress line, outlast the dialog's 60 s.
        {"SerialSplit1",
         Transport::Serial,
         {"split:1"},
         End::TimedOut,
         false,
         "LAN2\r\n*\r\nEndLAN2\r\n"},
        // The end lines lie beyond the 1999 characters kept: every answer is cut short.
        {"SerialOversize", Transport::Serial, {"oversize"}, End::Incomplete, true},
        // The line hangs up after "Setup", and after the general block's request.
        {"SerialDrop46", Transport::Serial, {"drop-after:46"}, End::Incomplete, false, "Setup\r\n"},
        {"SerialDrop90",
         Transport::Serial,
         {"drop-after:90"},
         End::Incomplete,
         false,
         "KVX\r\n*\r\nEndKVX\r\n"},
        {"ModemSplit64", Transport::Modem, {"split:64"}, End::MainWindow, false},
        {"ModemDrop200", Transport::Modem, {"drop-after:200"}, End::Incomplete, false},
    };
}

// What the simulator received, with a Status poll that was repeated (the first answer came late
// on a busy machine) counted once.
std::string withOnePoll(std::string rx) {
    const std::string twice = std::string(kStatusPoll) + std::string(kStatusPoll);
    for (std::size_t at = rx.find(twice); at != std::string::npos; at = rx.find(twice)) {
        rx.erase(at, kStatusPoll.size());
    }
    return rx;
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, EndsAsTheProtocolSays) {
    const BadInputCase& c = GetParam();
    const bool lan = c.transport == Transport::Lan;
    const bool modem = c.transport == Transport::Modem;
    Scenario scenario;
    scenario.sim.args = {"--builtin", lan ? "kvx5-lan" : "kvx3-serial"};
    if (modem) {
        scenario.sim.args.push_back("--modem");
        scenario.settings = {{"modemInit", "ATZ"}, {"phoneNumber", "5551234"}};
    }
    for (const std::string& fault : c.faults) {
        scenario.sim.args.insert(scenario.sim.args.end(), {"--fault", fault});
    }
    scenario.sim.scale = c.scale;
    scenario.script = scriptFor(c);
    scenario.limit = std::chrono::seconds(60);
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(outcome.run.signal, 0);
    const std::vector<std::string> messages = messageLines(outcome.run.out);
    // A time-out also has the question of the dialog's close box.
    ASSERT_EQ(messages.size(), c.end == End::MainWindow ? 1u
                               : c.end == End::TimedOut ? 3u
                                                        : 2u)
        << outcome.run.out;
    EXPECT_TRUE(messages[0].starts_with("message \"Connect\": Configure using ")) << messages[0];
    if (c.end == End::TimedOut) {
        EXPECT_EQ(messages[1], "message \"Error\": Request timed out -> ok");
    } else if (c.end == End::Incomplete) {
        EXPECT_TRUE(messages[1].starts_with(kIncomplete)) << messages[1];
    }
    if (modem) {
        return;  // what the modem received is the modem tests' business
    }

    const std::string rx = lan ? outcome.rx : withOnePoll(outcome.rx);
    const std::string all =
        c.end == End::TimedOut && lan
            ? std::string(kLanGreeting) + lanTableHead() + unansweredLan1Loops() + "Login\r\n" +
                  unansweredLan1Loops()
        : lan ? lanRequestsOnce()
              : std::string(kSerialLogin) + std::string(kStatusPoll) + serialRetrieval(0x0831);
    if (c.allRequests && lan && c.end != End::TimedOut) {
        EXPECT_TRUE(isLanRetrieval(rx));
    } else if (c.allRequests) {
        EXPECT_EQ(escaped(rx), escaped(all));
    } else {
        // A run that stopped early sent a beginning of the requests, at least this far. A serial
        // session the dialog gave up on inside the Setup bracket closes it before it lets go of
        // the line.
        std::string_view sent = rx;
        if (c.end == End::TimedOut && !lan) {
            constexpr std::string_view kEndSetup = "EndSetup\r\n";
            EXPECT_TRUE(sent.ends_with(kEndSetup)) << escaped(outcome.rx);
            sent.remove_suffix(std::min(sent.size(), kEndSetup.size()));
        }
        EXPECT_TRUE(contains(sent, c.receivedUpTo)) << escaped(outcome.rx);
        EXPECT_EQ(escaped(all.substr(0, sent.size())), escaped(sent));
    }
    // The waits sleep: a run that spins (on a closed connection, say) uses the processor for
    // as long as it runs.
    EXPECT_LT(outcome.run.cpuSeconds, 0.5 * outcome.run.wallSeconds)
        << outcome.run.cpuSeconds << " s of CPU in " << outcome.run.wallSeconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(badInputCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
