// oldkvx32 end to end: the configurator of encoders with older software against kvxsim speaking
// the command protocol, over the serial line, the modem and TCP. What the operator sees is checked
// through the scripts and their message lines; what the encoder got through kvxsim's transcript,
// and what it kept through a restart of kvxsim on its state file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

using namespace std::chrono_literals;

// What oldkvx32 sends on the serial line before it asks for anything: the wake-up and the
// password (which the transcript writes as "<password>").
constexpr std::string_view kSerialLogin = "\rlogin\r\r<password>\r\n";
// The modem's initialisation and dial of the scenarios below, before the same login.
constexpr std::string_view kModemDial = "ATZ\rATDT5551234\r";
const std::map<std::string, std::string> kModemSettings = {
    {"modem", "true"}, {"modemInit", "ATZ"}, {"phoneNumber", "5551234"}};
// The status request: the poll that waits for the encoder, then the request whose answer counts.
constexpr std::string_view kStatusRequest = "\r\n~\r\n";
// Over TCP every request is a bare word: "Start" on connecting, the login, the status.
constexpr std::string_view kTcpLogin = "StartLogin<user><password>~";
constexpr std::string_view kTcpLan1 = "?LAN1";

// kvxsim's KVX3 with older software enables the nine modules of the command protocol.
constexpr std::uint32_t kKvx3Modules = 0x01FF;

const std::vector<std::string> kPorts = {"LAN1",  "LAN2",  "LAN3",   "LAN4",  "LAN5",
                                         "LAN6",  "LAN7",  "LAN8",   "PORTA", "PORTB",
                                         "PORTC", "MODEM", "TTX645", "BTEST"};

// Saving opens the general parameters, the enabled modules' parameters in the encoder's order,
// the bridge and the fourteen ports; a factory reset the same without the ports.
const std::vector<std::string> kKvx3Records = {"KVX3", "NDBS",  "JTTX", "UIP",  "CAP",
                                               "WDBS", "WDBS2", "BRDL", "WINK", "NABRIDGE"};
const std::vector<std::string> kKvx5Records = {"KVX3", "NDBS",  "JTTX", "CAP",
                                               "WDBS", "WDBS2", "WINK", "NABRIDGE"};

std::vector<std::string> followedByPorts(std::vector<std::string> records) {
    records.insert(records.end(), kPorts.begin(), kPorts.end());
    return records;
}

// What oldkvx32 asks for over the serial line or the modem once the status poll was answered: the
// general parameters, the enabled modules (the bridge first, NABTS also for the bridge) and the
// fourteen ports.
std::string serialRequests(std::uint32_t enabled) {
    std::string bytes = "\r\n&KVX3\r\n";
    static const std::pair<std::string_view, std::uint32_t> kModules[] = {
        {"NABRIDGE", 0x004}, {"NDBS", 0x005}, {"WDBS", 0x020}, {"WDBS2", 0x100}, {"WINK", 0x080},
        {"BRDL", 0x040},     {"JTTX", 0x008}, {"UIP", 0x002},  {"CAP", 0x010},
    };
    for (const auto& [name, bits] : kModules) {
        if ((enabled & bits) != 0) {
            bytes += "\r\n&" + std::string(name) + "\r\n";
        }
    }
    for (const std::string& port : kPorts) {
        bytes += "?" + port + "\r\n";
    }
    return bytes;
}

// Over TCP, one request per timer tick after LAN1's (repeated while its address is missing): the
// encoder's table, then what saving writes back that the table leaves out (of the KVX5 LAN
// encoder's modules, the bridge).
constexpr std::string_view kTcpRequests =
    "&NDBS&WDBS2&WDBS&JTTX&CAP&WINK?LAN3?LAN2?LAN4?LAN5?LAN6?LAN7?LAN8?BTEST&KVX3"
    "&NABRIDGE?PORTA?PORTB?PORTC?MODEM?TTX645";

// What the encoder received after the retrieval: `rx` must be `head`, then `repeated` at least
// `least` times, then `requests`. Nothing (and a test failure) when it is not.
std::optional<std::string> afterRetrieval(const std::string& rx, std::string_view head,
                                          std::string_view repeated, int least,
                                          std::string_view requests) {
    std::string_view left = rx;
    if (!left.starts_with(head)) {
        ADD_FAILURE() << "expected the retrieval to begin with " << escaped(head) << "\n  found "
                      << escaped(rx);
        return std::nullopt;
    }
    left.remove_prefix(head.size());
    int count = 0;
    while (left.starts_with(repeated)) {
        left.remove_prefix(repeated.size());
        ++count;
    }
    if (count < least || !left.starts_with(requests)) {
        ADD_FAILURE() << "expected " << escaped(repeated) << " at least " << least
                      << " times, then " << escaped(requests) << "\n  found " << escaped(rx);
        return std::nullopt;
    }
    left.remove_prefix(requests.size());
    return std::string(left);
}

std::optional<std::string> afterSerialRetrieval(const std::string& rx, std::uint32_t enabled,
                                                std::string_view dial = "") {
    return afterRetrieval(rx, std::string(dial) + std::string(kSerialLogin), kStatusRequest, 2,
                          serialRequests(enabled));
}

std::optional<std::string> afterTcpRetrieval(const std::string& rx) {
    return afterRetrieval(rx, kTcpLogin, kTcpLan1, 1, kTcpRequests);
}

// Where the record opening lines of an upload stand: a "^" or "%", its name and CR LF, at the
// start, after a line end or after "EXIT" ("EXIT%LAN2\r\n", "\n\r\r^NABRIDGE\r\n").
struct Opening {
    std::string name;
    std::size_t at;
};

std::vector<Opening> openings(std::string_view bytes) {
    std::vector<Opening> found;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '^' && bytes[i] != '%') {
            continue;
        }
        const std::string_view before = bytes.substr(0, i);
        if (!before.empty() && !before.ends_with('\r') && !before.ends_with('\n') &&
            !before.ends_with("EXIT")) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[end])) != 0) {
            ++end;
        }
        if (end > i + 1 && bytes.substr(end).starts_with("\r\n")) {
            found.push_back({std::string(bytes.substr(i + 1, end - i - 1)), i});
        }
    }
    return found;
}

std::vector<std::string> openedRecords(std::string_view bytes) {
    std::vector<std::string> names;
    for (const Opening& opening : openings(bytes)) {
        names.push_back(opening.name);
    }
    return names;
}

// The bytes of the first upload of record `name`: from its opening line to the next opening line,
// or to the end.
std::string uploadOf(std::string_view bytes, const std::string& name) {
    const std::vector<Opening> all = openings(bytes);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].name == name) {
            const std::size_t end = i + 1 < all.size() ? all[i + 1].at : bytes.size();
            return std::string(bytes.substr(all[i].at, end - all[i].at));
        }
    }
    ADD_FAILURE() << "no upload of " << name << " in " << escaped(bytes);
    return {};
}

// The upload of record `name` holds the line `line` (a key=value line ends LF CR).
::testing::AssertionResult sends(std::string_view bytes, const std::string& name,
                                 const std::string& line) {
    const std::string upload = uploadOf(bytes, name);
    if (contains(upload, line + "\n\r")) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the upload of " << name << " has no line "
                                         << escaped(line) << ": " << escaped(upload);
}

// kvxsim's KVX3 with older software with revision `rev`, auxiliary line 2 of field 1 and NABTS
// BERT line 2 of field 1 in the encoder's own numbering, and nothing on PORTA (the record of the
// unused PORTC): streams are captions on PORTB and WST on BTEST.
std::string kvx3Legacy(const std::string& rev) {
    std::string profile = editProfile(builtinProfile("kvx3-legacy"),
                                      {{"Rev", rev}, {"auxLinesField1", "0x00000004"}});
    profile = editBlock(profile, "NDBS", {{"BERTLinesField1", "0x00000004"}});
    const std::string portA = blockText(profile, "PORTA");
    return profile.replace(
        profile.find(portA), portA.size(),
        editProfile(blockText(profile, "PORTC"), {}, {{"EndPORTC", "EndPORTA"}}));
}

std::string serialQuestion(const std::string& ptyPath) {
    return connectMessage(Via::Serial, ptyPath);
}

std::string modemQuestion(const std::string& ptyPath) {
    return "message \"Connect\": Configure using Port: " + ptyPath +
           " \\nPhone Number: 5551234 ? -> yes";
}

// The main window of kvxsim's KVX3 with older software over the serial line.
const std::string kKvx3MainWindow = R"SCRIPT(
expect text "Encoder Type" "KVX3 Multi-Stream VBI Data Encoder"
expect text "Serial Number" "31877"
expect text "Firmware Number" "47-318-981"
expect text @lineMode "625 Line"
expect disabled "Properties"
expect enabled "Exit + Save Temporarily"
)SCRIPT";

// A UIP stream set up on Port A of the KVX3 (revision "I", whose line masks the configurator
// numbers four times higher): lines 12 of field 1 and 13 of field 2, frames 0 and 3, priority 4,
// and the UIP's amplitude changed live to 40 IRE (0x66) in its general editor; the rows follow the
// ports, so the stream takes the first row at once. Saved permanently.
std::string setUpUipScript() {
    return legacyConnectScript("Serial Port") + kKvx3MainWindow + R"SCRIPT(expect text "Rev" "I"
expect selected @stream1Module "Closed Caption Encoder"
expect text @stream1Source "PORT B"
expect selected @stream2Module "WST Data Broadcast Software"
expect text @stream2Source "Btest Data"
choose @stream3Module "Universal Inserter Software"
click @stream3Configure
expect dialog "UIP Stream Configuration"
expect checked "no source"
click "Port A"
type "Priority" "4"
click @framesClearAll
click "Frame 0"
click "Frame 3"
click @linesF1_4
click @linesF2_5
click "General  Module Configuration"
expect dialog "UIP General Configuration"
choose "Amplitude (IRE)" "40.0"
click "Apply"
click "Exit"
expect dialog "UIP Stream Configuration"
click "Apply"
expect dialog "KVX Setup Program Version 3.2"
expect selected @stream1Module "Universal Inserter Software"
expect text @stream1Source "PORT A"
expect selected @stream2Module "Closed Caption Encoder"
expect selected @stream3Module "WST Data Broadcast Software"
timeout 300000
click "Exit + Save Permanently"
wait 3600000
)SCRIPT";
}

// The next run finds the stream as the first one left it, adds frame 5 and saves temporarily.
std::string addFrameScript() {
    return legacyConnectScript("Serial Port") +
           R"SCRIPT(expect selected @stream1Module "Universal Inserter Software"
expect text @stream1Source "PORT A"
click @stream1Configure
expect dialog "UIP Stream Configuration"
expect checked "Port A"
expect text "Priority" "4"
expect checked @linesF1_4
expect unchecked @linesF1_5
expect checked @linesF2_5
expect checked "Frame 3"
expect unchecked "Frame 1"
expect unchecked "Frame 5"
click "Frame 5"
click "Apply"
expect dialog "KVX Setup Program Version 3.2"
timeout 300000
click "Exit + Save Temporarily"
wait 3600000
)SCRIPT";
}

// After a restart the temporary change is gone and the permanent one is there. A factory reset
// then leaves every row empty and the program connected; the run leaves without saving.
std::string factoryResetScript() {
    return legacyConnectScript("Serial Port") +
           R"SCRIPT(expect selected @stream1Module "Universal Inserter Software"
click @stream1Configure
expect dialog "UIP Stream Configuration"
expect checked "Frame 3"
expect unchecked "Frame 5"
click "Cancel"
expect dialog "KVX Setup Program Version 3.2"
screenshot "legacy_main_window_serial.png"
answer yes "You are about to reset the encoder to factory defaults."
click "Factory Reset"
expect dialog "KVX Setup Program Version 3.2"
expect selected @stream1Module "none"
expect text @stream1Source " "
expect selected @stream2Module "none"
expect selected @stream3Module "none"
click "Exit + Lose Changes"
wait 3600000
)SCRIPT";
}

// The UIP general editor's live lines: the record opened with the lines it holds, "Apply" with
// the lines, the waveform's name, the amplitude and the start count in hexadecimal, "Exit" leaves
// it on the serial line with a bare line end.
constexpr std::string_view kUipLive =
    "^UIP\r\nWSTLinesField1=0x0000\r\nWSTLinesField2=0x0000\r\n"
    "WSTLinesField1=0x0000\r\nWSTLinesField2=0x0000\r\nWSTwaveName=uip\r\nWSTamplitude=66\r\n"
    "WSTstart=1e\r\n\r\n";

// The UIP stream's port record as the save sends it.
constexpr std::string_view kUipOnPortA =
    "%PORTA\r\nstreamType=0x0002\n\rmode=0x0000\n\rpriority=4\n\rwaveform=uip\n\r"
    "amplitude=0x66\n\rstart=0x1e\n\rlinelength=0\n\rheaderSize=0\n\rheader=\n\rdataChannel=0\n\r"
    "group=0\n\rkelvrafec=0\n\rstart=0x1e\n\rfield1Lines=0X0004\n\rfield2Lines=0X0008\n\r"
    "frames=0X00000009\n\rbaud=9600\n\rparity=None\n\rstopBits=1\n\rwordSize=8\n\r"
    "rxFlowCntl=none\n\rtxFlowCntl=none\n\r\n\r";

// The whole job over the serial line on revision "I": a UIP stream and the UIP's amplitude saved
// permanently; kvxsim restarted on its state file serves them, a temporary change made then is
// gone after the next restart, and a factory reset there uploads the parameters without the ports
// and keeps the program connected. The line masks the encoder reported as 0x4 go back as 0x4.
TEST(LegacySerial, WhatIsSavedPermanentlySurvivesARestartAndATemporaryChangeDoesNot) {
    test::TempDir keep;
    const std::string state = (keep.path() / "encoder.state").string();
    const std::string profile = kvx3Legacy("I");

    Scenario first;
    first.configurator = Configurator::Oldkvx32;
    first.sim.args = {"--state", state};
    first.sim.profile = profile;
    first.script = setUpUipScript();
    first.limit = 60s;
    const Outcome saved = runScenario(first);
    ASSERT_EQ(saved.run.exitCode, 0) << saved.run.out << saved.run.err;
    EXPECT_EQ(messageLines(saved.run.out), std::vector<std::string>{serialQuestion(saved.ptyPath)});
    const std::optional<std::string> afterFirst = afterSerialRetrieval(saved.rx, kKvx3Modules);
    ASSERT_TRUE(afterFirst);
    ASSERT_TRUE(afterFirst->starts_with(kUipLive)) << escaped(*afterFirst);
    const std::string save = afterFirst->substr(kUipLive.size());
    EXPECT_EQ(openedRecords(save), followedByPorts(kKvx3Records));
    // Shown one line higher than the encoder numbers it, sent back as the encoder's.
    EXPECT_TRUE(sends(save, "KVX3", "auxLinesField1=0X00000004"));
    EXPECT_TRUE(sends(save, "NDBS", "BERTLinesField1=0X00000004"));
    EXPECT_TRUE(sends(save, "KVX3", "encoderType=SERIAL"));
    EXPECT_TRUE(sends(save, "UIP", "WSTamplitude=0x66"));
    EXPECT_EQ(escaped(uploadOf(save, "PORTA")), escaped(kUipOnPortA));
    EXPECT_TRUE(save.ends_with("frames=0x3FFFFFFF\n\r\n\r>\n\r$\n\r*\n\r"))
        << escaped(save.substr(save.size() - std::min<std::size_t>(save.size(), 80)));
    EXPECT_TRUE(contains(saved.notices, "changes saved permanently")) << saved.notices;
    ASSERT_TRUE(saved.report.has_value());
    for (const char* line :
         {"\r\nKVX3 Multi-Stream VBI Data Encoder\r\n",
          "     Software Part Number: 47-318-981  Rev. I\r\n",
          "     Auxiliary Lines Field 1: 9\r\n", "     BERT Lines Field 1: 9\r\n",
          "\r\nPORTA\r\n     Stream Type: Universal Inserter Protocol\r\n"}) {
        EXPECT_TRUE(contains(*saved.report, line)) << line << " in\n" << *saved.report;
    }

    Scenario second = first;
    second.script = addFrameScript();
    const Outcome temporary = runScenario(second);
    ASSERT_EQ(temporary.run.exitCode, 0) << temporary.run.out << temporary.run.err;
    const std::optional<std::string> afterSecond = afterSerialRetrieval(temporary.rx, kKvx3Modules);
    ASSERT_TRUE(afterSecond);
    EXPECT_EQ(openedRecords(*afterSecond), followedByPorts(kKvx3Records));
    EXPECT_TRUE(sends(*afterSecond, "PORTA", "frames=0X00000029"));
    EXPECT_TRUE(afterSecond->ends_with("frames=0x3FFFFFFF\n\r\n\r>\n\r*\n\r"))
        << escaped(*afterSecond);
    EXPECT_FALSE(contains(*afterSecond, "$\n\r")) << escaped(*afterSecond);
    EXPECT_TRUE(contains(temporary.notices, "changes applied")) << temporary.notices;
    EXPECT_FALSE(contains(temporary.notices, "saved permanently")) << temporary.notices;
    // The UIP's amplitude came back from the state file.
    ASSERT_TRUE(temporary.report.has_value());
    EXPECT_TRUE(
        contains(*temporary.report, "UIP Configuration\r\n     Waveform Amplitude: 40.0 IRE"))
        << *temporary.report;

    Scenario third = first;
    third.script = factoryResetScript();
    third.qtHost = true;
    fs::remove("screenshots/legacy_main_window_serial.png");
    const Outcome reset = runScenario(third);
    EXPECT_EQ(reset.run.exitCode, 0) << reset.run.out << reset.run.err;
    EXPECT_EQ(messageLines(reset.run.out),
              (std::vector<std::string>{
                  serialQuestion(reset.ptyPath),
                  "message \"Connect\": You are about to reset the encoder to factory "
                  "defaults.\\nAll stream configurations will be PERMANENTLY lost!\\nDo you wish "
                  "to continue? -> yes"}));
    EXPECT_TRUE(fs::exists("screenshots/legacy_main_window_serial.png"));
    const std::optional<std::string> afterThird = afterSerialRetrieval(reset.rx, kKvx3Modules);
    ASSERT_TRUE(afterThird);
    EXPECT_EQ(openedRecords(*afterThird), kKvx3Records);
    EXPECT_TRUE(sends(*afterThird, "KVX3", "auxLinesField1=0X00000004"));
    EXPECT_TRUE(sends(*afterThird, "NDBS", "BERTLinesField1=0X00000000"));
    EXPECT_TRUE(sends(*afterThird, "NDBS", "amplitude=0x48"));
    EXPECT_TRUE(sends(*afterThird, "UIP", "WSTamplitude=0x50"));
    EXPECT_TRUE(sends(*afterThird, "CAP", "mode=transparent"));
    // The bridge's bare line end, then "Exit + Lose Changes".
    EXPECT_TRUE(afterThird->ends_with("captureMode=2\n\r\n\r*\n\r")) << escaped(*afterThird);
    EXPECT_FALSE(reset.report.has_value());
}

// Over TCP on the KVX5 LAN encoder, revision "J" and no input video: the TCP login and requests,
// the main window with its address, the no-video warning, and "Exit + Save Permanently" (a TCP
// connection cannot save temporarily): every upload left with "EXIT", the line masks sent as the
// encoder reported them.
TEST(LegacyLan, ShowsTheKvx5WarnsOfMissingVideoAndSavesPermanently) {
    std::string profile = editProfile(builtinProfile("kvx5-lan-legacy"),
                                      {{"havevideo", "0"}, {"auxLinesField1", "0x00000004"}});
    Scenario scenario;
    scenario.configurator = Configurator::Oldkvx32;
    scenario.sim.profile = editBlock(profile, "NDBS", {{"BERTLinesField1", "0x00000004"}});
    scenario.qtHost = true;
    scenario.limit = 60s;
    fs::remove("screenshots/legacy_main_window_lan.png");
    scenario.script = legacyConnectScript("LAN", {"has no input video"}) + R"SCRIPT(
expect text "Encoder Type" "KVX5 LAN Multi-Stream VBI Data Encoder"
expect text "Serial Number" "52214"
expect text "Firmware Number" "47-318-995"
expect text "Rev" "J"
expect text @lineMode "525 Line"
expect text "Insert Block" "10-25"
expect text "IP Address" #1 "192"
expect text "IP Address" #2 "168"
expect text "IP Address" #3 "1"
expect text "IP Address" #4 "60"
expect text "Netmask" #3 "255"
expect text "Netmask" #4 "0"
expect text "DHCP" "OFF"
expect selected @stream1Module "NABTS Data Broadcast Software"
expect text @stream1Source "8080"
expect selected @stream2Module "Closed Caption Encoder"
expect text @stream2Source "8081"
expect selected @stream3Module "WINK Data Broadcast Software"
expect text @stream3Source "8082"
expect selected @stream4Module "none"
expect enabled "Properties"
expect disabled "Exit + Save Temporarily"
screenshot "legacy_main_window_lan.png"
timeout 300000
click "Exit + Save Permanently"
wait 3600000
)SCRIPT";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              (std::vector<std::string>{
                  connectMessage(Via::Lan),
                  "message \"No Input Video\": The KVX5 being configured has no input video \\n "
                  "Setup functions requiring video present and data insertion after setup are "
                  "not possible -> ok"}));
    EXPECT_TRUE(fs::exists("screenshots/legacy_main_window_lan.png"));
    const std::optional<std::string> save = afterTcpRetrieval(outcome.rx);
    ASSERT_TRUE(save);
    EXPECT_EQ(openedRecords(*save), followedByPorts(kKvx5Records));
    EXPECT_TRUE(sends(*save, "KVX3", "auxLinesField1=0x00000004"));
    EXPECT_TRUE(sends(*save, "NDBS", "BERTLinesField1=0x00000004"));
    EXPECT_TRUE(sends(*save, "KVX3", "encoderType=LAN"));
    EXPECT_TRUE(sends(*save, "LAN1", "ipnum=192.168.1.60"));
    EXPECT_EQ(countOf(*save, "EXIT"), followedByPorts(kKvx5Records).size() - 1) << escaped(*save);
    EXPECT_TRUE(save->ends_with("EXIT>\n\r$\n\r*\n\r")) << escaped(*save);
    ASSERT_TRUE(outcome.report.has_value());
    for (const char* line :
         {"     IP number: 192.168.1.60\r\n", "     Auxiliary Lines Field 1: 10\r\n"}) {
        EXPECT_TRUE(contains(*outcome.report, line)) << line << " in\n" << *outcome.report;
    }
}

// The records of a command-protocol profile or state file: record name -> key -> value. A line
// without "=" (the status's identity) is a key without a value.
using RecordValues = std::map<std::string, std::map<std::string, std::string>>;

RecordValues recordValues(const std::string& text) {
    RecordValues records;
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("End")) {
            records[line.substr(3)] = std::exchange(lines, {});
        } else if (!line.empty()) {
            const std::size_t equals = line.find('=');
            lines[line.substr(0, equals)] =
                equals == std::string::npos ? std::string() : line.substr(equals + 1);
        }
    }
    return records;
}

// A value as a number when it is one: hexadecimal with "0x", else decimal digits.
std::optional<std::uint64_t> numberOf(const std::string& value) {
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const std::string digits = hex ? value.substr(2) : value;
    if (digits.empty() || digits.size() > 16 ||
        !std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
            return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
        })) {
        return std::nullopt;
    }
    return std::stoull(digits, nullptr, hex ? 16 : 10);
}

// Every key whose value differs between `before` and `after`, numbers compared as numbers, texts
// as they stand, one line each ("NDBS amplitude: 0x4A -> 0x48", "PORTA baud: 19200 -> (none)").
std::vector<std::string> differences(const RecordValues& before, const RecordValues& after) {
    std::vector<std::string> found;
    const auto valueIn = [](const RecordValues& records, const std::string& record,
                            const std::string& key) -> std::optional<std::string> {
        const auto r = records.find(record);
        if (r == records.end() || !r->second.contains(key)) {
            return std::nullopt;
        }
        return r->second.at(key);
    };
    std::vector<std::pair<std::string, std::string>> keys;
    for (const RecordValues* records : {&before, &after}) {
        for (const auto& [record, lines] : *records) {
            for (const auto& [key, value] : lines) {
                keys.emplace_back(record, key);
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const auto& [record, key] : keys) {
        const std::optional<std::string> was = valueIn(before, record, key);
        const std::optional<std::string> is = valueIn(after, record, key);
        const bool same =
            was && is && (*was == *is || (numberOf(*was) && numberOf(*was) == numberOf(*is)));
        if (!same) {
            found.push_back(record + " " + key + ": " + was.value_or("(none)") + " -> " +
                            is.value_or("(none)"));
        }
    }
    return found;
}

// A KVX5 with older software and something in every record that saving writes back: the bridge
// (its capture address without "0x"), Brandel, the Universal inserter, a Brandel stream on PORTA,
// a Universal stream on PORTB, a bridge stream on TTX645, odd serial settings on the MODEM,
// caption flush bytes, caption texts with blanks and "=", and line masks that use the bits 30
// and 31 of revision "I", whose masks the configurator numbers four times higher.
const std::string kRichKvx5 = readFile(fs::path(KVX_FIXTURES) / "kvx5-legacy-rich.kvx");

// The rows of the rich KVX5: every stream shown, on its own source, offering only its module.
constexpr std::string_view kRichKvx5Rows = R"SCRIPT(expect text "Rev" "I"
expect selected @stream1Module "NABTS Data Broadcast Software"
expect text @stream1Source "8080"
expect selected @stream2Module "Closed Caption Encoder (XDS)"
expect selected @stream3Module "WINK Data Broadcast Software"
expect selected @stream4Module "Brandel Encoder"
expect text @stream4Source "PORT A"
expect selected @stream5Module "Universal Inserter Software"
expect text @stream5Source "PORT B"
expect selected @stream6Module "WST Data Broadcast Software"
expect text @stream6Source "Btest Data"
expect selected @stream7Module "NABTS Data Bridge Software"
expect text @stream7Source "TTX645"
expect items @stream7Module "NABTS Data Bridge Software"
expect selected @stream8Module "none"
expect enabled "Exit + Save Permanently"
)SCRIPT";

// Connect, change nothing, "Exit + Save Permanently": kvxsim, restarted on its state file, holds
// every value it held before, and so it does after a second such save. Over TCP and over the
// serial line.
class LegacySaveWithoutEdits : public ::testing::TestWithParam<const char*> {};

TEST_P(LegacySaveWithoutEdits, LeavesEveryRecordAsItWas) {
    const std::string button = GetParam();
    test::TempDir keep;
    const std::string state = (keep.path() / "encoder.state").string();
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE("save " + std::to_string(save));
        Scenario scenario;
        scenario.configurator = Configurator::Oldkvx32;
        scenario.sim.args = {"--state", state};
        scenario.sim.profile = kRichKvx5;
        scenario.script = legacyConnectScript(button) + std::string(kRichKvx5Rows) +
                          "timeout 300000\nclick \"Exit + Save Permanently\"\nwait 3600000\n";
        scenario.limit = 90s;
        const Outcome outcome = runScenario(scenario);

        ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
        EXPECT_EQ(messageLines(outcome.run.out),
                  std::vector<std::string>{button == "LAN" ? connectMessage(Via::Lan)
                                                           : serialQuestion(outcome.ptyPath)});
        EXPECT_TRUE(contains(outcome.notices, "changes saved permanently")) << outcome.notices;
        EXPECT_TRUE(outcome.report.has_value());
        const std::vector<std::string> changed =
            differences(recordValues(kRichKvx5), recordValues(readFile(state)));
        EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, LegacySaveWithoutEdits,
                         ::testing::Values("LAN", "Serial Port"), [](const auto& info) {
                             return std::string(info.param) == "LAN" ? "Tcp" : "SerialLine";
                         });

// A save whose link drops: the operator is told whether the encoder may have kept the changes,
// no report is written, and the program ends with status 7. The drop comes after a given number
// of bytes, measured in a first run that saves without a fault.
struct DropCase {
    std::string name;
    std::string button;
    std::string builtin;
    // The drop comes right after this text of the save's closing (the first "$", or the ">" in
    // front of it), `before` bytes earlier.
    std::string_view after;
    std::size_t before;
    bool encoderSaved;  // it took the "$"
    std::string message;

    friend void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kNotSaved =
    "message \"Error\": The connection to the encoder was lost while the configuration was being "
    "sent.\\nThe encoder has not saved the changes of this run and no report was written. Connect "
    "again and save once more. -> ok";
const std::string kMaybeSaved =
    "message \"Error\": The connection to the encoder was lost after the command to save the "
    "configuration permanently was sent.\\nThe encoder may have saved the changes of this run, or "
    "not; no report was written. Connect again to see what the encoder holds. -> ok";

std::vector<DropCase> dropCases() {
    return {
        {"SerialAfterTheStoreCommand", "Serial Port", "kvx3-legacy", ">\n\r$\n\r", 0, true,
         kMaybeSaved},
        {"SerialBeforeTheStoreCommand", "Serial Port", "kvx3-legacy", ">\n\r", 0, false, kNotSaved},
        {"TcpAfterTheStoreCommand", "LAN", "kvx5-lan-legacy", ">\n\r$\n\r", 0, true, kMaybeSaved},
        {"TcpInThePortRecords", "LAN", "kvx5-lan-legacy", ">\n\r$\n\r", 200, false, kNotSaved},
    };
}

// The number of bytes the encoder had taken when `rx` (a transcript's received text) held
// `length` characters: the transcript writes the login's secrets as "<user>" and "<password>".
std::size_t encoderBytes(const std::string& rx, std::size_t length, bool tcp) {
    std::size_t bytes = length;
    const std::vector<std::pair<std::string_view, std::size_t>> secrets =
        tcp ? std::vector<std::pair<std::string_view, std::size_t>>{{"<user>", 3},
                                                                    {"<password>", 5}}
            : std::vector<std::pair<std::string_view, std::size_t>>{{"<password>", 10}};
    for (const auto& [shown, size] : secrets) {
        if (rx.find(shown) < length) {
            bytes = bytes - shown.size() + size;
        }
    }
    return bytes;
}

class LegacySaveDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(LegacySaveDrop, SaysWhetherTheEncoderMayHaveSaved) {
    const DropCase& c = GetParam();
    Scenario scenario;
    scenario.configurator = Configurator::Oldkvx32;
    scenario.sim.profile = builtinProfile(c.builtin);
    const std::string save = "timeout 300000\nclick \"Exit + Save Permanently\"\nwait 3600000\n";
    scenario.script = legacyConnectScript(c.button) + save;
    scenario.limit = 90s;
    const Outcome whole = runScenario(scenario);
    ASSERT_EQ(whole.run.exitCode, 0) << whole.run.out << whole.run.err;
    const std::size_t closing = whole.rx.find(c.after);
    ASSERT_NE(closing, std::string::npos) << escaped(whole.rx);
    const std::size_t cut = closing + c.after.size() - c.before;
    const bool tcp = c.button == "LAN";

    scenario.sim.args = {"--fault",
                         "drop-after:" + std::to_string(encoderBytes(whole.rx, cut, tcp))};
    scenario.script = legacyConnectScript(c.button) +
                      "answer ok \"The connection to the encoder was lost\"\n" + save;
    const Outcome dropped = runScenario(scenario);
    // The same retrieval and save up to the drop, or the drop is not where it was meant to be.
    ASSERT_EQ(escaped(dropped.rx.substr(0, cut)), escaped(whole.rx.substr(0, cut)));
    EXPECT_EQ(dropped.run.exitCode, 7) << dropped.run.out << dropped.run.err;
    const std::vector<std::string> messages = messageLines(dropped.run.out);
    ASSERT_EQ(messages.size(), 2u) << dropped.run.out;
    EXPECT_EQ(messages[1], c.message);
    EXPECT_EQ(contains(dropped.notices, "changes saved permanently"), c.encoderSaved)
        << dropped.notices;
    EXPECT_FALSE(dropped.report.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacySaveDrop, ::testing::ValuesIn(dropCases()),
                         [](const auto& info) { return info.param.name; });

// The version check after the retrieval: an incompatible part number ends the run after leaving
// the encoder without saving; a newer revision only warns (and, being above "J", its line masks
// go to the encoder unconverted, here on a factory reset); a module this program cannot set up
// is named. The last comes through the modem.
struct VersionCase {
    std::string name;
    std::string button;
    std::vector<std::pair<std::string, std::string>> profile;  // values changed in the KVX3's
    std::map<std::string, std::string> settings;
    std::function<std::string(const std::string&)> question;  // the connection question's line
    std::vector<std::string> boxes;  // the message lines after the question, in order
    std::string script;              // what follows the connection; empty: the program ends
    std::string_view dial;           // what the modem got before the login
    // What the encoder received after the retrieval.
    std::function<void(const std::string&)> checkAfter;

    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
};

// The text of a message line, for `answer ok "TEXT"`: from after the caption up to the first
// line break.
std::string boxText(const std::string& messageLine) {
    const std::size_t start = messageLine.find("\": ") + 3;
    return messageLine.substr(start, messageLine.find("\\n", start) - start);
}

std::vector<VersionCase> versionCases() {
    return {
        {"IncompatiblePartNumberLeavesWithoutSaving",
         "Serial Port",
         {{"software", "47-319-981"}},
         {},
         serialQuestion,
         {"message \"\": This version of VARLON for windows is not compatable with the software "
          "loaded on the encoder.\\nUse a version of VARLON designed for use with software "
          ":47-319-981 Rev :I -> ok"},
         "",
         "",
         [](const std::string& after) { EXPECT_EQ(escaped(after), escaped("*\n\r")); }},
        {"NewerRevisionWarnsAndSendsTheMasksAsTheyCame",
         "Serial Port",
         {{"Rev", "K"}},
         {},
         serialQuestion,
         {"message \"\": The version of the encoder software is newer than this version of "
          "VARLON for windows.\\nThis may cause the encoder to function improperly.\\n -> ok",
          "message \"Connect\": You are about to reset the encoder to factory "
          "defaults.\\nAll stream configurations will be PERMANENTLY lost!\\nDo you wish to "
          "continue? -> yes"},
         "expect text \"Rev\" \"K\"\nanswer yes \"factory defaults\"\nclick \"Factory Reset\"\n"
         "expect selected @stream1Module \"none\"\nexpect selected @stream2Module \"none\"\n",
         "",
         [](const std::string& after) {
             EXPECT_EQ(openedRecords(after), kKvx3Records);
             EXPECT_TRUE(sends(after, "KVX3", "auxLinesField1=0x00000004"));
             // The script's end closes the program: nothing follows the reset.
             EXPECT_TRUE(after.ends_with("captureMode=2\n\r\n\r")) << escaped(after);
         }},
        {"ModuleItCannotSetUpIsNamed",
         "Modem",
         {{"Enabled", "0x05FF"}},
         kModemSettings,
         modemQuestion,
         {"message \"\": The encoder has enabled a module that this version of VARLON is unable "
          "to set up.\\nUse a version of VARLON designed to support module type: 0x400 -> ok"},
         "expect text \"Firmware Number\" \"47-318-981\"\n",
         kModemDial,
         [](const std::string& after) { EXPECT_EQ(escaped(after), escaped("")); }},
    };
}

class LegacyVersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(LegacyVersionCheck, ShowsItsBoxes) {
    const VersionCase& c = GetParam();
    Scenario scenario;
    scenario.configurator = Configurator::Oldkvx32;
    scenario.sim.profile = editProfile(kvx3Legacy("I"), c.profile);
    if (!c.dial.empty()) {
        scenario.sim.args = {"--modem"};
    }
    scenario.settings = c.settings;
    std::vector<std::string> okBoxes;
    for (const std::string& box : c.boxes) {
        if (box.ends_with("-> ok")) {
            okBoxes.push_back(boxText(box));
        }
    }
    if (c.script.empty()) {
        scenario.script =
            "timeout 120000\nexpect dialog \"Connection\"\n"
            "answer yes \"Configure using \"\nanswer ok \"" +
            okBoxes.front() + "\"\nclick \"" + c.button + "\"\nwait 3600000\n";
    } else {
        scenario.script = legacyConnectScript(c.button, okBoxes) + c.script;
    }
    scenario.limit = 60s;
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    std::vector<std::string> messages = {c.question(outcome.ptyPath)};
    messages.insert(messages.end(), c.boxes.begin(), c.boxes.end());
    EXPECT_EQ(messageLines(outcome.run.out), messages) << outcome.run.out;
    const std::optional<std::string> after = afterSerialRetrieval(outcome.rx, kKvx3Modules, c.dial);
    ASSERT_TRUE(after);
    c.checkAfter(*after);
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyVersionCheck, ::testing::ValuesIn(versionCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
