// Bad answers from the encoder, end to end: kvxsim injects noise, NUL bytes, oversized answers,
// answers split into pieces or merged with the next one, or drops the connection in the middle
// of the retrieval. Each run ends as the protocol has it: the records keep what was parsed, the
// connection dialog closes at the end of the requests or shows its time-out, and the program
// neither crashes, nor hangs, nor spins.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

enum class Transport { Lan, Serial };

enum class End {
    MainWindow,    // the parameters arrived whole: the main window shows the profile's encoder
    TimedOut,      // the dialog shows "Request timed out" and its last line
    Incompatible,  // no identity arrived: the version check leaves the encoder and ends the run
};

struct BadInputCase {
    std::string name;
    Transport transport;
    std::vector<std::string> faults;
    End end;
    // All the requests went out (for a LAN time-out: those of both attempts); else the simulator
    // received a beginning of them, as far as `receivedUpTo` at least.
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

const std::string kIncompatible =
    "message \"\": This version of VARLON for windows is not compatable with the software loaded "
    "on the encoder.\\nUse a version of VARLON designed for use with software : Rev : -> ok";

std::string scriptFor(const BadInputCase& c) {
    const bool lan = c.transport == Transport::Lan;
    std::string script = "timeout 5000\nexpect dialog \"Connection\"\n";
    script += lan ? "answer yes \"Configure using IP: 127.0.0.1 ?\"\n"
                  : "answer yes \"Configure using Port: \"\n";
    switch (c.end) {
        case End::MainWindow:
            script += std::string("click \"") + (lan ? "LAN" : "Serial Port") +
                      "\"\ntimeout 60000\nwait closed\nexpect dialog \"Varlon32 Version 5.9\"\n" +
                      (lan ? kKvx5Fields : kKvx3Fields);
            break;
        case End::TimedOut:
            script += std::string("answer ok \"Request timed out\"\nclick \"") +
                      (lan ? "LAN" : "Serial Port") + "\"\ntimeout 400000\n";
            // The serial session reports the blocks it got before the dialog gives up.
            script += lan ? "" : "expect progress \"LAN Streams\"\n";
            script += "expect message \"Request timed out\"\nexpect items @progress ";
            script += lan ? "\"Configuration Aborted - Select New method\"\n"
                          : "\"Configuration Aborted - Select New Method\"\n";
            script += "close\nwait 3600000\n";
            break;
        case End::Incompatible:
            script +=
                "answer ok \"This version of VARLON for windows is not compatable\"\n"
                "click \"LAN\"\ntimeout 60000\nwait closed\nwait 3600000\n";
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
        // Noise between answers holds no keyword: it is dropped.
        {"LanGarbage", Transport::Lan, {"garbage"}, End::MainWindow, true},
        // Only the piece with a block's end line names the block. In pieces of 350 bytes the
        // identity and the general block come whole, and every longer answer of the built-in
        // profile (data sources, VITC, captions) has its whole end line in its last piece. (A cut
        // end line, such as "En" + "dVITC", would leave VITC in progress, and VITC would then
        // take every chunk that no earlier row claims, the general block among them.)
        {"LanSplit", Transport::Lan, {"split:350"}, End::MainWindow, true},
        // A chunk is searched as text, which ends at its first NUL: no answer is ever recognised,
        // so LAN1 goes unanswered on both ports.
        {"LanNul", Transport::Lan, {"nul"}, End::TimedOut, true},
        // Only the last 40-odd bytes beyond one 1999-byte chunk hold a block's name: the blocks
        // are parsed from their ends alone and the identity stays empty.
        {"LanOversize", Transport::Lan, {"oversize"}, End::Incompatible, true},
        // Each end line arrives with the next answer, which the earlier block's row then takes:
        // the STATIC answer goes to BTEST, and STATIC gets the VITC lines.
        {"LanMerge", Transport::Lan, {"merge"}, End::Incompatible, true},
        // The encoder drops the connection during the LAN3 request: the requests after it are
        // lost, the dialog closes at the end of the table.
        {"LanDrop", Transport::Lan, {"drop-after:100"}, End::Incompatible, false, "EndLAN2\r\n"},
        {"SerialGarbage", Transport::Serial, {"garbage"}, End::MainWindow, true},
        // NUL bytes are dropped as the answer is collected.
        {"SerialNul", Transport::Serial, {"nul"}, End::MainWindow, true},
        // Pieces 20 ms apart: each collecting read takes what has come, up to the end line.
        {"SerialSplit", Transport::Serial, {"split:128"}, End::MainWindow, true},
        // The end line comes a second late, alone: the collecting reads wait for it.
        {"SerialMerge", Transport::Serial, {"merge"}, End::MainWindow, true},
        // No end line fits the 1999-character buffer: each block takes its eleven reads, and the
        // seven LAN2-LAN8 blocks, which show no progress line, outlast the dialog's 60 s.
        {"SerialOversize",
         Transport::Serial,
         {"oversize"},
         End::TimedOut,
         false,
         "LAN2\r\n*\r\nEndLAN2\r\n",
         "0.02"},
        // The line hangs up after the KVX request: the rest of the blocks stay empty, the
        // identity and the general block are in.
        {"SerialDrop",
         Transport::Serial,
         {"drop-after:90"},
         End::MainWindow,
         false,
         "KVX\r\n*\r\nEndKVX\r\n"},
    };
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, EndsAsTheProtocolSays) {
    const BadInputCase& c = GetParam();
    const bool lan = c.transport == Transport::Lan;
    Scenario scenario;
    scenario.sim.args = {"--builtin", lan ? "kvx5-lan" : "kvx3-serial"};
    for (const std::string& fault : c.faults) {
        scenario.sim.args.insert(scenario.sim.args.end(), {"--fault", fault});
    }
    scenario.sim.scale = c.scale;
    scenario.script = scriptFor(c);
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(outcome.run.signal, 0);
    std::vector<std::string> messages = {
        lan ? "message \"Connect\": Configure using IP: 127.0.0.1 ? -> yes"
            : "message \"Connect\": Configure using Port: " + outcome.ptyPath + " ? -> yes"};
    if (c.end == End::TimedOut) {
        messages.push_back("message \"Error\": Request timed out -> ok");
    } else if (c.end == End::Incompatible) {
        messages.push_back(kIncompatible);
    }
    EXPECT_EQ(messageLines(outcome.run.out), messages) << outcome.run.out;

    const std::string tail = c.end == End::Incompatible ? std::string(kLoseChanges) : "";
    const std::string all =
        c.end == End::TimedOut && lan
            ? std::string(kLanGreeting) + lanTableHead() + unansweredLan1Loops() + "Login\r\n" +
                  unansweredLan1Loops()
        : lan ? lanRequestsOnce()
              : std::string(kSerialLogin) + std::string(kStatusPoll) + serialRetrieval(0x0831);
    if (c.allRequests && lan && c.end != End::TimedOut) {
        EXPECT_TRUE(isLanRetrieval(outcome.rx, tail));
    } else if (c.allRequests) {
        EXPECT_EQ(escaped(outcome.rx), escaped(all + tail));
    } else {
        // A run that stopped early sent a beginning of the requests, at least this far. A serial
        // session the dialog gave up on inside the Setup bracket closes it before it lets go of
        // the line.
        std::string_view sent = outcome.rx;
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
