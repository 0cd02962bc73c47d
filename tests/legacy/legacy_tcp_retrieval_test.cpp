/*
 * Tests the LAN retrieval path by driving LegacyTcpRetrieval one onTick() at a time and feeding
 * encoder text through receive(). Each test checks the requests written to the link, the records
 * filled, the progress lines given to the owner and the session's retrieval report. The tick-table
 * tests attach a recording socket, so every write can be read back in order. The routing tests
 * mark every record and list which ones a parse overwrote. The socket tests let connect() open a
 * real socket to a loopback listener that plays the encoder, and report readiness to the path
 * through onSocket().
 */
#include "legacy/legacy_tcp_retrieval.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/session.h"
#include "platform/clock.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"

namespace kvx::legacy {
namespace {

using namespace std::string_literals;
using Tick = LanPath::Tick;

// The connection dialog, as far as the LAN path sees it.
class FakeOwner final : public LanRetrievalOwner {
  public:
    // Emptying the list means owner.lines holds only what was shown since the path last cleared
    // its progress.
    void clearProgress() override { lines.clear(); }
    void addProgress(std::string_view line) override { lines.emplace_back(line); }
    void stopRequests() override { ++stops; }
    // A later call for the same fd replaces its interest, so the map keeps one entry per fd; the
    // socket tests expect exactly one.
    void watchSocket(int fd, unsigned interest) override { watched[fd] = interest; }
    void unwatchSocket(int fd) override { watched.erase(fd); }

    // Progress lines in the order they were shown, the watched fds with their interest bits, and a
    // count of stopRequests() calls.
    std::vector<std::string> lines;
    std::map<int, unsigned> watched;
    int stops = 0;
};

// The encoder's answers to the bare request words.
std::string statusAnswer(std::string_view enabled) {
    // A status answer opens with the "~" request echoed and a line naming the maker, then the
    // identity line and the keys, and closes with a bare ">" prompt. The mask is inserted as
    // given, so "0x00B9" comes back from enabledModules() as 0xB9.
    return "\r\n~\r\nKelvra Corporation\r\nKVX5 LAN Data Encoder\r\nNumber=7\r\n"
           "modulesEnabled=" +
           std::string(enabled) + "\r\nNDBSstreams=2\r\nWDBS2streams=1\r\n>";
}
// NDBS, JTTX, CAP, WDBS and WINK: no bridge, no Brandel, no Universal inserter.
const std::string kStatusAnswer = statusAnswer("0x00B9");
// A heading naming LAN1, then a bare prompt; comAddr is hexadecimal, 0x1F90 being 8080.
const std::string kLan1Answer =
    "?LAN1\r\nipnum=10.0.0.5\r\nnetmask=255.0.0.0\r\ncomAddr=0x1F90\r\n>";

// The mode value echoes the keyword, so each module record can be checked to hold its own answer
// and not a neighbour's.
std::string moduleAnswer(std::string_view keyword) {
    return "&" + std::string(keyword) + "\r\nmode=" + std::string(keyword) + "\r\n>";
}

// Likewise baud echoes the port name, which the first test checks for each port it loops over.
std::string portAnswer(std::string_view name) {
    return "?" + std::string(name) + "\r\nbaud=" + std::string(name) + "\r\n>";
}

// What the encoder answers to each request from step 9 on.
std::string answerTo(std::string_view request) {
    // These two answers end with a prompt that names the record instead of a heading and a bare
    // prompt, so both framings reach the parser.
    if (request == "&KVX3") {
        return "software=47-318-004\r\nRev=G\r\nKVX3>\r\n";
    }
    if (request == "&NABRIDGE") {
        return "capturePA=1A0\r\ncaptureMode=3\r\nNABRIDGE>\r\n";
    }
    // The first character picks module or port, and the rest is the name; the request must not be
    // empty, and here it is always the last thing sent.
    if (request.front() == '&') {
        return moduleAnswer(request.substr(1));
    }
    return portAnswer(request.substr(1));
}

// Member order matters: clock and home exist before session, and session, records and owner exist
// before retrieval, which holds references to all three.
class LegacyTcpTest : public ::testing::Test {
  protected:
    LegacyTcpTest() {
        // The recording socket is attached in the constructor body, after every member, events
        // included, has been constructed.
        session.link.attachTcp(std::make_unique<test::RecordingSocket>(clock, &events));
    }

    // One string per recorded event, in the order the path wrote them.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const test::LinkEvent& e : events) {
            out.push_back(e.bytes);
        }
        return out;
    }

    // Ticks until the path asks for something else than more ticks (at most `limit` ticks).
    Tick tickUntilDone(int limit, int& ticks) {
        // Counting from 1, `ticks` ends as the number of ticks taken, including the one that
        // returned something other than Requesting; if all `limit` ticks keep requesting, it ends
        // at limit + 1.
        for (ticks = 1; ticks <= limit; ++ticks) {
            const Tick tick = retrieval.onTick();
            if (tick != Tick::Requesting) {
                return tick;
            }
        }
        return Tick::Requesting;
    }

    // From tick 8 on, each request answered before the next tick, until `last` has been sent,
    // which is not answered.
    void askForEverything(std::string_view last = "?TTX645") {
        ASSERT_EQ(retrieval.onTick(), Tick::Requesting);  // "?LAN1"
        retrieval.receive(kLan1Answer);
        ASSERT_EQ(retrieval.onTick(), Tick::Requesting);  // the check, then "&NDBS"
        // The last request is checked before it is answered, so `last` goes out but is never
        // answered; the guard of 30 keeps a path that never sends `last` from looping forever.
        for (int tick = 0; sent().back() != last; ++tick) {
            ASSERT_LT(tick, 30) << "never asked for " << last;
            retrieval.receive(answerTo(sent().back()));
            ASSERT_EQ(retrieval.onTick(), Tick::Requesting);
        }
    }

    // The login and the status: ticks 0 to 7.
    void greet(const std::string& status = kStatusAnswer) {
        // Without varlon.ini the path logs in as "zuf" with "maqet"; the three ticks send "Login",
        // the name and the password.
        for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(retrieval.onTick(), Tick::Requesting);
        }
        // The line the encoder sends once the password is accepted, spelled as the failure cases
        // below also spell it.
        retrieval.receive("Congradulations\r\n");
        ASSERT_EQ(retrieval.onTick(), Tick::Requesting);  // "~"
        // The status answer in three pieces, one cut inside a line, with a NUL among them.
        retrieval.receive(status.substr(0, 20));
        retrieval.receive("\0"s + status.substr(20, 40));
        retrieval.receive(status.substr(60));
        for (int step = 4; step <= 7; ++step) {
            ASSERT_EQ(retrieval.onTick(), Tick::Requesting);
        }
    }

    // Fresh state for each test: no settings file, empty records, nothing shown.
    ManualClock clock;
    test::TempDir home;
    Session session{clock, home.path()};
    LegacyRecords records;
    FakeOwner owner;
    std::vector<test::LinkEvent> events;
    LegacyTcpRetrieval retrieval{owner, session, records};
};

// ---------------------------------------------------------------------------------------------
// The tick table

TEST_F(LegacyTcpTest, LogsInAsksForEveryRecordOnePerTickAndFinishes) {
    greet();
    askForEverything();
    retrieval.receive(answerTo("?TTX645"));
    EXPECT_EQ(retrieval.onTick(), Tick::Finished);

    // The table asks for the modules in its own order (WDBS2 before WDBS) and the LAN ports with
    // LAN3 ahead of LAN2, and asks only for modules the 0xB9 mask enables.
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "Login",  "zuf",    "maqet",  "~",      "?LAN1",  "&NDBS", "&WDBS2",
                          "&WDBS",  "&JTTX",  "&CAP",   "&WINK",  "?LAN3",  "?LAN2", "?LAN4",
                          "?LAN5",  "?LAN6",  "?LAN7",  "?LAN8",  "?BTEST", "&KVX3", "?PORTA",
                          "?PORTB", "?PORTC", "?MODEM", "?TTX645"}));
    EXPECT_EQ(records.status.encoderType, EncoderModel::KVX5);
    EXPECT_TRUE(records.status.lan);
    EXPECT_EQ(records.status.identity, "KVX5 LAN Data Encoder");
    // The mask is read from the "0x00B9" text in the status answer.
    EXPECT_EQ(enabledModules(records.status), 0xB9u);
    EXPECT_EQ(records.status.NDBSstreams, 2);
    EXPECT_EQ(records.general.software, "47-318-004");
    EXPECT_EQ(records.ports[kLan1].ipnum, "10.0.0.5");
    EXPECT_EQ(records.ports[kLan1].comAddr, 0x1F90u);
    // Index 0 is skipped; each other port took the baud its own answer echoed.
    for (std::size_t i = 1; i < kPortCount; ++i) {
        EXPECT_EQ(records.ports[i].baud, portNames[i]);
    }
    for (const LegacyModule kind : {LegacyModule::NDBS, LegacyModule::WDBS2, LegacyModule::WDBS,
                                    LegacyModule::JTTX, LegacyModule::CAP, LegacyModule::WINK}) {
        // moduleGeneralIndex gives an index that is dereferenced, so each kind listed must have a
        // moduleGenerals entry.
        EXPECT_EQ(records.module(kind).mode, moduleGenerals[*moduleGeneralIndex(kind)].keyword);
    }
    // Not enabled on this encoder: not asked for.
    EXPECT_EQ(records.module(LegacyModule::UIP), ModuleGeneral{});
    EXPECT_EQ(records.bridge, BridgeRecord{});
    // One line per group of requests, not one per request: the six modules each have a line, but
    // the seven further LAN ports have none.
    EXPECT_EQ(owner.lines,
              (std::vector<std::string>{"Logged into Encoder", "LAN Streams", "NABTS Module",
                                        "WST IDL Format A / IDL Format B Module", "WST Module",
                                        "Japanese Teletext Module", "CAP Module", "WINK Module",
                                        "KVX Parameters", "Serial Port Streams"}));
    // describe() names what is missing, so a failure prints it.
    EXPECT_TRUE(session.retrieval.complete()) << session.retrieval.describe();
}

// Saving writes back the bridge, Brandel, the Universal inserter and the serial, modem and
// TTX645 ports: after the table, the retrieval asks for those the encoder has, as the serial
// line does, one per tick, and shows the serial line's progress lines.
TEST_F(LegacyTcpTest, TheRecordsTheTableLeavesOutAreAskedForAfterIt) {
    // With the wider mask, the encoder also has the three records the table leaves out.
    greet(statusAnswer("0x01FF"));
    askForEverything();
    retrieval.receive(answerTo("?TTX645"));
    EXPECT_EQ(retrieval.onTick(), Tick::Finished);

    const std::vector<std::string> all = sent();
    const auto general = std::find(all.begin(), all.end(), "&KVX3");
    ASSERT_NE(general, all.end());
    // Compared with the first test, the bridge, Brandel and Universal inserter requests sit
    // between "&KVX3" and the same five serial and TTX645 requests.
    EXPECT_EQ(std::vector<std::string>(general + 1, all.end()),
              (std::vector<std::string>{"&NABRIDGE", "&BRDL", "&UIP", "?PORTA", "?PORTB", "?PORTC",
                                        "?MODEM", "?TTX645"}));
    // The bridge answer's captureMode text "3" is stored as a number.
    EXPECT_EQ(records.bridge.capturePA, "1A0");
    EXPECT_EQ(records.bridge.captureMode, 3u);
    EXPECT_EQ(records.module(LegacyModule::BRDL).mode, "BRDL");
    EXPECT_EQ(records.module(LegacyModule::UIP).mode, "UIP");
    EXPECT_EQ(records.ports[kTtx645].baud, "TTX645");
    // The last four lines: one for each extra record, then the serial ports' line.
    const std::vector<std::string> lines(owner.lines.end() - 4, owner.lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Bridge Parameters", "BRDL Module", "UIP Module",
                                               "Serial Port Streams"}));
    EXPECT_TRUE(session.retrieval.complete()) << session.retrieval.describe();
    // The report knows records by name, so it can be asked about single records.
    EXPECT_TRUE(session.retrieval.received("NABRIDGE"));
    EXPECT_TRUE(session.retrieval.received("UIP"));
}

TEST_F(LegacyTcpTest, AnswersStillMissingAreWaitedForAFewTicksAfterTheLastRequest) {
    // The general answer, asked for before the later requests, comes last, in two pieces.
    greet();
    askForEverything("&KVX3");
    // Here each tick comes before the answer, so every later request is answered before the next
    // tick, while "&KVX3" stays unanswered.
    for (int tick = 0; sent().back() != "?TTX645"; ++tick) {
        ASSERT_LT(tick, 10);
        ASSERT_EQ(retrieval.onTick(), Tick::Requesting);
        retrieval.receive(answerTo(sent().back()));
    }
    // Everything but the general answer has come, so the path keeps waiting.
    EXPECT_EQ(retrieval.onTick(), Tick::Requesting);
    retrieval.receive("software=47-318-004\r\n");
    // Half of the general answer, without its prompt, is not yet the whole record.
    EXPECT_EQ(retrieval.onTick(), Tick::Requesting);
    retrieval.receive("Rev=G\r\nKVX3>\r\n");
    EXPECT_EQ(retrieval.onTick(), Tick::Finished);
    EXPECT_EQ(records.general.software, "47-318-004");
    // Rev is kept as a single character.
    EXPECT_EQ(records.general.rev, 'G');
    EXPECT_TRUE(session.retrieval.complete()) << session.retrieval.describe();
}

TEST_F(LegacyTcpTest, AnEncoderSilentAfterTheLastRequestEndsTheRetrievalTenTicksLater) {
    greet();
    askForEverything();
    int ticks = 0;
    EXPECT_EQ(tickUntilDone(20, ticks), Tick::Finished);
    // The count includes the tick that returns Finished.
    EXPECT_EQ(ticks, 11);
    // The unanswered TTX645 record stays at its default, and the report names it as the one
    // missing.
    EXPECT_EQ(records.ports[kTtx645], PortRecord{});
    EXPECT_EQ(session.retrieval.describe(), "TTX645");
}

// A general answer without the part number is never all of it: no verdict on the encoder's
// software may rest on it.
TEST_F(LegacyTcpTest, AGeneralAnswerWithoutThePartNumberIsCutShort) {
    greet();
    askForEverything("&KVX3");
    retrieval.receive("Rev=G\r\nKVX3>\r\n");
    int ticks = 0;
    // The post-increment guard bounds the loop to about 30 ticks if the path never stops
    // requesting.
    while (retrieval.onTick() == Tick::Requesting && ticks++ < 30) {
        retrieval.receive(answerTo(sent().back()));
    }
    // The partial answer is still parsed; the report then marks the record as cut short instead of
    // complete.
    EXPECT_EQ(records.general.rev, 'G');
    EXPECT_EQ(session.retrieval.describe(), "KVX3 (cut short)");
}

// The name and the password come from varlon.ini when it holds them, and go nowhere else.
TEST_F(LegacyTcpTest, TheLoginIsReadFromTheSettingsAndNeverWrittenOrShown) {
    const std::string ini = "[varlon]\r\ntcpUser=abc\r\ntcpPassword=Secret9\r\n";
    home.write("varlon.ini", ini);
    // Only the three login ticks, so the sent list ends with the name and password from the file.
    for (int step = 0; step < 3; ++step) {
        retrieval.onTick();
    }
    EXPECT_EQ(sent(), (std::vector<std::string>{"Login", "abc", "Secret9"}));
    // The file is compared byte for byte, so reading the login must leave it untouched.
    EXPECT_EQ(test::readFile(home.path() / "varlon.ini"), ini);
    int ticks = 0;
    // Nothing ever answers, so the attempt is given up; after that, no progress line may hold the
    // name or the password.
    EXPECT_EQ(tickUntilDone(40, ticks), Tick::Abandoned);
    for (const std::string& line : owner.lines) {
        EXPECT_EQ(line.find("Secret9"), std::string::npos);
        EXPECT_EQ(line.find("abc"), std::string::npos);
    }
}

TEST_F(LegacyTcpTest, AnEncoderThatNeverGreetsEndsTheAttempt) {
    int ticks = 0;
    EXPECT_EQ(tickUntilDone(40, ticks), Tick::Abandoned);
    // Four ticks of login, eleven at the first waiting step, one each at the other three, the
    // LAN1 request, and the check.
    EXPECT_EQ(ticks, 4 + 11 + 3 + 1 + 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"Login", "zuf", "maqet", "~", "?LAN1"}));
    // Then the step that failed (see LegacyTcpSocketTest).
    ASSERT_EQ(owner.lines.size(), 2u);
    EXPECT_EQ(owner.lines[0], "Failed to connect - Check TCP/IP parameters");
}

TEST_F(LegacyTcpTest, WithoutLan1sAddressLan1IsAskedAgainOnceAndTheAttemptEnds) {
    greet();
    ASSERT_EQ(retrieval.onTick(), Tick::Requesting);  // "?LAN1"
    // An ipnum with no address: the LAN1 answer is there but unusable.
    retrieval.receive("ipnum=none\r\nLAN1>\r\n");
    int ticks = 0;
    EXPECT_EQ(tickUntilDone(40, ticks), Tick::Abandoned);
    // One more "?LAN1" goes out before the attempt is abandoned, 15 ticks after the first one.
    EXPECT_EQ(ticks, 15);
    EXPECT_EQ(sent(), (std::vector<std::string>{"Login", "zuf", "maqet", "~", "?LAN1", "?LAN1"}));
    EXPECT_EQ(owner.lines, (std::vector<std::string>{"Logged into Encoder", "LAN Streams", "none",
                                                     "Failed to receive LAN parameters"}));
}

// ---------------------------------------------------------------------------------------------
// Routing what arrives

// Each record starts out marked; a parse clears its record first, so a record that lost its mark
// is one an arrival was parsed into.
struct Marked {
    // One field in each record is set to "mark"; each field chosen is one no answer in these tests
    // sets, so a record loses its mark only when a parse clears it.
    Marked() {
        records.status.number = "mark";
        records.general.insertBlock = "mark";
        for (ModuleGeneral& m : records.modules) {
            m.outPort = "mark";
        }
        for (PortRecord& p : records.ports) {
            p.dhcp = "mark";
        }
        records.bridge.capturePA = "mark";
    }
    // Records are listed in a fixed order (status, general, modules in moduleGenerals order, ports
    // by index, then the bridge), not in arrival order; this is why the bridge-and-port case
    // expects "TTX645" before "NABRIDGE".
    std::vector<std::string> parsed() const {
        std::vector<std::string> out;
        if (records.status.number != "mark") {
            out.push_back("status");
        }
        if (records.general.insertBlock != "mark") {
            out.push_back("general");
        }
        for (const ModuleGeneralInfo& info : moduleGenerals) {
            if (records.module(info.module).outPort != "mark") {
                out.emplace_back(info.keyword);
            }
        }
        for (std::size_t i = 0; i < kPortCount; ++i) {
            if (records.ports[i].dhcp != "mark") {
                out.emplace_back(portNames[i]);
            }
        }
        if (records.bridge.capturePA != "mark") {
            out.emplace_back("NABRIDGE");
        }
        return out;
    }
    LegacyRecords records;
};

// What one arrival is parsed into, two ticks after it came.
TEST(LegacyTcpRouting, EachAnswerGoesToTheRecordItNamesOrToNone) {
    // Each case's pieces go through receive() in order, and `parsed` lists the records they landed
    // in. A prompt such as "LAN2>" routes what came before it. "WDBS2>" must not route into WDBS,
    // NUL bytes are dropped, and text longer than the buffer still reaches its record. Two
    // headings with no prompt, and a bridge heading under a port heading, reach no record.
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<std::string> parsed;
    } cases[] = {
        {"port answer", {"baud=9600\r\nLAN2>\r\n"}, {"LAN2"}},
        {"split inside a key", {"comA", "ddr=0x1F91\r\n", "LAN2>\r\n"}, {"LAN2"}},
        {"WDBS2 is not WDBS", {"mode=a\r\nWDBS2>\r\n"}, {"WDBS2"}},
        {"WDBS", {"mode=a\r\nWDBS>\r\n"}, {"WDBS"}},
        {"a value naming the caption module", {"sourceType=CAP\r\nLAN4>\r\n"}, {"LAN4"}},
        {"caption answer holding other names", {"text_str1=KVX LAN1\r\nCAP>\r\n"}, {"CAP"}},
        {"status holding module names", {kStatusAnswer}, {"status"}},
        {"general", {"software=47\r\nKVX3>\r\n"}, {"general"}},
        {"BTEST holding the model", {"waveform=KVX\r\nBTEST>\r\n"}, {"BTEST"}},
        {"two answers run together", {"baud=1\r\nLAN2>\r\nbaud=2\r\nLAN3>\r\n"}, {"LAN2", "LAN3"}},
        {"a module and a port answer run together",
         {"mode=a\r\nWINK>\r\nbaud=", "2\r\nLAN5>\r\n"},
         {"WINK", "LAN5"}},
        {"a heading instead of a prompt", {"?LAN2\r\nbaud=9600\r\n"}, {"LAN2"}},
        {"two headings run together", {"?LAN2\r\nbaud=1\r\n?LAN3\r\nbaud=2\r\n"}, {}},
        {"login prompt naming the maker", {"Kelvra encoder Login: "}, {}},
        {"password prompt", {"\r\nPassword: "}, {}},
        {"a name only inside a value", {"comAddr=1\r\nmode=LAN6\r\n"}, {"LAN6"}},
        {"no name", {"baud=9600\r\nmode=a\r\n"}, {}},
        {"a bare prompt", {"baud=9600\r\n>\r\n"}, {}},
        {"blank", {"\r\n\r\n"}, {}},
        {"NUL bytes", {"\0baud=\0"s + "1200\r\nLAN7>\r\n"}, {"LAN7"}},
        {"more than the buffer holds",
         {"?LAN8\r\n" + std::string(5000, 'x') + "\r\nLAN8>\r\n"},
         {"LAN8"}},
        {"bridge", {"capturePA=1A0\r\ncaptureMode=2\r\nNABRIDGE>\r\n"}, {"NABRIDGE"}},
        {"Brandel", {"networkID=0x0101\r\nBRDL>\r\n"}, {"BRDL"}},
        {"Universal inserter with its WST keys",
         {"WSTstart=30\r\nWSTwaveName=uip\r\nWSTamplitude=0x50\r\nUIP>\r\n"},
         {"UIP"}},
        {"a serial port running the Universal inserter",
         {"streamType=0x0002\r\nwaveform=UIP\r\nPORTA>\r\n"},
         {"PORTA"}},
        {"PORTB", {"baud=1\r\nPORTB>\r\n"}, {"PORTB"}},
        {"PORTC", {"baud=1\r\nPORTC>\r\n"}, {"PORTC"}},
        {"MODEM", {"baud=1\r\nMODEM>\r\n"}, {"MODEM"}},
        {"TTX645", {"baud=1\r\nTTX645>\r\n"}, {"TTX645"}},
        {"the bridge and a port run together",
         {"captureMode=2\r\nNABRIDGE>\r\nbaud=2\r\nTTX645>\r\n"},
         {"TTX645", "NABRIDGE"}},
        {"the bridge and a port under one heading",
         {"?PORTC\r\n&NABRIDGE\r\ncaptureMode=2\r\n"},
         {}},
    };
    // Everything is rebuilt per case, so nothing left over from one case can be parsed into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        test::TempDir home;
        Session session{clock, home.path()};
        FakeOwner owner;
        Marked marked;
        LegacyTcpRetrieval retrieval{owner, session, marked.records};
        for (const std::string& piece : c.pieces) {
            retrieval.receive(piece);
        }
        // Every case gets the same two ticks; the cases expecting nothing show that unnamed text
        // is still in no record by then.
        retrieval.onTick();
        retrieval.onTick();
        EXPECT_EQ(marked.parsed(), c.parsed);
    }
}

TEST(LegacyTcpRouting, AnswersRunTogetherKeepTheirOwnValues) {
    ManualClock clock;
    test::TempDir home;
    Session session{clock, home.path()};
    FakeOwner owner;
    LegacyRecords records;
    LegacyTcpRetrieval retrieval{owner, session, records};

    // WINK's answer and LAN3's answer both end in prompts; the trailing "parity=ODD" has none yet.
    retrieval.receive("mode=a\r\nWINK>\r\nbaud=2400\r\nmode=0x0001\r\nLAN3>\r\nparity=ODD\r\n");
    retrieval.onTick();
    EXPECT_EQ(records.module(LegacyModule::WINK).mode, "a");
    EXPECT_EQ(records.ports[2].baud, "2400");
    EXPECT_EQ(records.ports[2].mode, "0x0001");
    // ports[2], filled by the LAN3 prompt, did not take the trailing parity.
    EXPECT_EQ(records.ports[2].parity, "");
    // The text after the last prompt is the start of the next answer.
    retrieval.receive("baud=4800\r\nLAN2>\r\n");
    retrieval.onTick();
    // The held-over parity joined LAN2's answer, in ports[1].
    EXPECT_EQ(records.ports[1].parity, "ODD");
    EXPECT_EQ(records.ports[1].baud, "4800");

    // An answer longer than the receive buffer is parsed as far as the buffer holds it.
    retrieval.receive("ipnum=10.0.0.9\r\nfiller=" + std::string(3000, 'x') +
                      "\r\nnetmask=255.0.0.0\r\nLAN1>\r\nbaud=300\r\nLAN4>\r\n");
    retrieval.onTick();
    EXPECT_EQ(records.ports[kLan1].ipnum, "10.0.0.9");
    EXPECT_EQ(records.ports[kLan1].netmask, "");
    EXPECT_EQ(records.ports[3].baud, "300");
}

TEST(LegacyTcpRouting, AnAnswerWaitsForThePromptThatNamesItWhileMoreComes) {
    ManualClock clock;
    test::TempDir home;
    Session session{clock, home.path()};
    FakeOwner owner;
    LegacyRecords records;
    LegacyTcpRetrieval retrieval{owner, session, records};

    // Over three ticks: the keys come before the prompt that names the record.
    retrieval.receive("comAddr=0x1F91\r\n");
    retrieval.onTick();
    // The value is split, "96" now and "00" later, and must be joined into "9600".
    retrieval.receive("baud=96");
    retrieval.onTick();
    EXPECT_EQ(records.ports[1], PortRecord{});
    // The NUL inside "parity" is dropped before the key is read.
    retrieval.receive("00\r\npar\0ity=EVEN\r\nLAN2>\r\n"s);
    retrieval.onTick();
    EXPECT_EQ(records.ports[1].comAddr, 0x1F91u);
    EXPECT_EQ(records.ports[1].baud, "9600");
    EXPECT_EQ(records.ports[1].parity, "EVEN");

    // Unnamed text that a tick finds unchanged is dropped: it does not join the next answer.
    retrieval.receive("stopBits=2\r\n");
    retrieval.onTick();
    retrieval.receive("wordSize=7\r\n");
    retrieval.onTick();
    // This tick finds nothing new since the last one, so the held "stopBits" and "wordSize" lines
    // are dropped.
    retrieval.onTick();
    retrieval.receive("baud=1200\r\nLAN3>\r\n");
    retrieval.onTick();
    EXPECT_EQ(records.ports[2].baud, "1200");
    // LAN3 gets only the baud from its own answer, and LAN2 does not take the dropped keys either.
    EXPECT_EQ(records.ports[2].stopBits, "");
    EXPECT_EQ(records.ports[2].wordSize, "");
    EXPECT_EQ(records.ports[1].stopBits, "");
}

// The encoder may send an answer's prompt late, with the start of the next answer or after a
// pause, and a slow line hands the lines that name an answer over before its prompt: the answer
// is whole once its prompt has come, and no record takes another's values.
TEST(LegacyTcpRouting, AnAnswerWhosePromptComesLateIsWhole) {
    // The maker and the identity share one line here, yet the identity is read as "KVX5 LAN
    // Encoder" without the maker.
    const std::string body =
        "Number=7\r\nmodulesEnabled=0x0001\r\nKelvra Corporation KVX5 LAN Encoder\r\n";
    const std::string lan1 = "ipnum=10.0.0.5\r\n";
    const struct {
        const char* what;
        std::vector<std::string> ticks;  // what arrives before each tick
    } cases[] = {
        {"prompt with the next answer", {body, "Status>\r\n" + lan1 + "LAN1>\r\n"}},
        {"prompt after a quiet tick", {body, "", "", "Status>\r\n", lan1 + "LAN1>\r\n"}},
        {"answer trickling over ticks",
         {body.substr(0, 30), body.substr(30, 30), body.substr(60), "Status>\r\n",
          lan1 + "LAN1>\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        test::TempDir home;
        Session session{clock, home.path()};
        FakeOwner owner;
        LegacyRecords records;
        LegacyTcpRetrieval retrieval{owner, session, records};
        // An empty string is a tick on which nothing arrives.
        for (const std::string& arrival : c.ticks) {
            retrieval.receive(arrival);
            retrieval.onTick();
        }
        // One more tick after the last arrival, so an answer whose prompt has come is parsed by
        // the time of the checks.
        retrieval.onTick();
        EXPECT_EQ(records.status.number, "7");
        EXPECT_EQ(records.status.identity, "KVX5 LAN Encoder");
        EXPECT_TRUE(session.retrieval.received(RetrievalReport::kIdentity));
        EXPECT_EQ(records.ports[kLan1].ipnum, "10.0.0.5");
        EXPECT_TRUE(session.retrieval.received("LAN1"));
        // LAN1 holds only what its own answer gave.
        EXPECT_EQ(records.ports[kLan1].dhcp, "");
    }
}

// ---------------------------------------------------------------------------------------------
// Over a real socket on loopback

// A listening socket on a free loopback port; with `listening` false the port refuses.
int loopbackListener(bool listening, std::uint16_t& port) {
    // sin_port stays zero, so bind takes any free loopback port, and getsockname reads back which
    // one. Left unlistening, the port is bound but refuses connections.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        (listening && ::listen(fd, 1) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        // A setup failure is recorded, but the fd is still returned, and the test goes on.
        ADD_FAILURE() << "loopback socket: errno " << errno;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Waits (at most ten seconds) until `fd` is ready for `events`.
bool ready(int fd, short events) {
    // Only one fd is polled, so poll returns 1 when it has any event, including an error or a
    // hangup, and 0 when ten seconds pass.
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, 10000) == 1;
}

// No socket is attached here, so connect() must open a real one, found later through the owner's
// watch calls.
class LegacyTcpSocketTest : public ::testing::Test {
  protected:
    void settings(std::string_view keys) {
        home.write("varlon.ini",
                   "[varlon]\r\nip1=127\r\nip2=0\r\nip3=0\r\nip4=1\r\n" + std::string(keys));
    }

    // The fd the path asked its owner to watch, and for what.
    std::pair<int, unsigned> watched() const {
        // The path is expected to watch exactly one fd at a time; with none, {-1, 0} is returned.
        EXPECT_EQ(owner.watched.size(), 1u);
        if (owner.watched.empty()) {
            return {-1, 0};
        }
        return {owner.watched.begin()->first, owner.watched.begin()->second};
    }

    ManualClock clock;
    test::TempDir home;
    Session session{clock, home.path()};
    LegacyRecords records;
    FakeOwner owner;
    LegacyTcpRetrieval retrieval{owner, session, records};
};

TEST_F(LegacyTcpSocketTest, ConnectsSaysStartAndReadsWhatTheEncoderSends) {
    std::uint16_t port = 0;
    const int listener = loopbackListener(true, port);
    settings("tcpport=" + std::to_string(port) + "\r\n");
    // A value left from an earlier attempt, to show that connect() resets the records.
    records.general.software = "from an earlier attempt";

    retrieval.connect();
    EXPECT_EQ(records, LegacyRecords{});
    auto [fd, interest] = watched();
    // The connect completes in the background, so the path first watches for writable and, once
    // told the socket is writable, switches to readable.
    EXPECT_EQ(interest, unsigned{LanRetrievalOwner::kWritable});
    ASSERT_TRUE(ready(fd, POLLOUT));
    retrieval.onSocket(LanRetrievalOwner::kWritable);
    EXPECT_EQ(watched().second, unsigned{LanRetrievalOwner::kReadable});

    const int encoder = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(encoder, 0);
    char bytes[16] = {};
    ASSERT_TRUE(ready(encoder, POLLIN));
    // On connecting, the path writes the five bytes "Start".
    EXPECT_EQ(::recv(encoder, bytes, sizeof bytes, 0), 5);
    EXPECT_EQ(std::string(bytes), "Start");

    ASSERT_EQ(::send(encoder, kStatusAnswer.data(), kStatusAnswer.size(), 0),
              static_cast<ssize_t>(kStatusAnswer.size()));
    ASSERT_TRUE(ready(fd, POLLIN));
    retrieval.onSocket(LanRetrievalOwner::kReadable);
    // The status answer read through onSocket is parsed on the next tick.
    EXPECT_EQ(retrieval.onTick(), Tick::Requesting);
    EXPECT_EQ(records.status.identity, "KVX5 LAN Data Encoder");

    // The encoder hangs up: the socket is no longer watched.
    ::close(encoder);
    ASSERT_TRUE(ready(fd, POLLIN));
    retrieval.onSocket(LanRetrievalOwner::kReadable);
    EXPECT_TRUE(owner.watched.empty());
    // abandon() leaves the link with no TCP socket.
    retrieval.abandon();
    EXPECT_EQ(session.link.tcpSocket(), nullptr);
    ::close(listener);
}

TEST_F(LegacyTcpSocketTest, ARefusedConnectionShowsSocketErrorAndTheNextTickGivesUp) {
    std::uint16_t port = 0;
    const int taken = loopbackListener(false, port);
    settings("tcpport=" + std::to_string(port) + "\r\n");

    retrieval.connect();
    // A loopback refusal may come from connect() itself or only after the socket reports writable;
    // this handles both.
    if (owner.lines.empty()) {
        const int fd = watched().first;
        ASSERT_TRUE(ready(fd, POLLOUT));
        retrieval.onSocket(LanRetrievalOwner::kWritable);
    }
    EXPECT_EQ(owner.lines, (std::vector<std::string>{
                               "Socket Error", "Cannot connect to 127.0.0.1:" +
                                                   std::to_string(port) + ": Connection refused"}));
    // After the error lines, the next tick gives up.
    EXPECT_EQ(retrieval.onTick(), Tick::Abandoned);
    EXPECT_EQ(session.link.tcpSocket(), nullptr);
    ::close(taken);
}

// Without the encoder's identity the attempt ends naming the step of the connection that failed
// (connect, login, password or status) after the older configurator's own line.
TEST_F(LegacyTcpSocketTest, AFailedConnectionNamesTheStepThatFailed) {
    // Each case stops the exchange at one step; the expected line names that step, with the
    // address put in for "@".
    struct Case {
        std::string name;
        bool connects;     // the connect completes
        std::string sent;  // by the encoder once connected
        bool hangsUp;      // the encoder then closes the connection
        std::string line;  // the step and why; "@" stands for the address and port
    };
    const std::vector<Case> cases = {
        {"no connection", false, "", false, "Connect: no connection to @ within 16 s"},
        {"silent", true, "", false, "Login: @ sent no login prompt"},
        {"hung up", true, "", true, "Login: @ sent no login prompt, and closed the connection"},
        {"no password prompt", true, "\r\nLogin: ", false,
         "Login: @ asked for no password after the user name"},
        {"password unanswered", true, "\r\nLogin: \r\nPassword: ", false,
         "Password: @ did not answer the password"},
        {"password refused", true, "\r\nLogin: \r\nPassword: \r\nLogin incorrect\r\n", false,
         "Password: @ refused the login (\"Login incorrect\"): check tcpUser and tcpPassword in "
         "varlon.ini"},
        {"no status", true, "\r\nLogin: \r\nPassword: \r\nCongradulations\r\n", false,
         "Status: @ did not answer the status request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t port = 0;
        const int listener = loopbackListener(true, port);
        settings("tcpport=" + std::to_string(port) + "\r\n");
        owner.lines.clear();
        retrieval.connect();
        const int fd = watched().first;
        // The listener's backlog completes the connection even in the "no connection" case, where
        // the path is simply never told the socket became writable.
        const int encoder = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(encoder, 0);
        if (c.connects) {
            ASSERT_TRUE(ready(fd, POLLOUT));
            retrieval.onSocket(LanRetrievalOwner::kWritable);
            if (!c.sent.empty()) {
                ASSERT_EQ(::send(encoder, c.sent.data(), c.sent.size(), 0),
                          static_cast<ssize_t>(c.sent.size()));
            }
            if (c.hangsUp) {
                ::shutdown(encoder, SHUT_WR);
            }
            // Readable is waited for only when something will arrive, since otherwise ready()
            // would block for ten seconds.
            if (!c.sent.empty() || c.hangsUp) {
                ASSERT_TRUE(ready(fd, POLLIN));
                retrieval.onSocket(LanRetrievalOwner::kReadable);
            }
        }
        Tick tick = Tick::Requesting;
        // At most 40 ticks, plenty for any of these steps to time out.
        for (int ticks = 0; ticks < 40 && tick == Tick::Requesting; ++ticks) {
            tick = retrieval.onTick();
        }
        EXPECT_EQ(tick, Tick::Abandoned);
        std::string line = c.line;
        // "@" is replaced with the address and the loopback port of this case.
        line.replace(line.find('@'), 1, "127.0.0.1:" + std::to_string(port));
        EXPECT_EQ(owner.lines,
                  (std::vector<std::string>{"Failed to connect - Check TCP/IP parameters", line}));
        ::close(encoder);
        ::close(listener);
    }
}

TEST_F(LegacyTcpSocketTest, APortSettingThatIsNoPortShowsSocketError) {
    // 70000 is above 65535, so no socket is opened and nothing is watched.
    settings("tcpport=70000\r\n");
    retrieval.connect();
    EXPECT_EQ(
        owner.lines,
        (std::vector<std::string>{
            "Socket Error",
            "Cannot connect to 127.0.0.1:70000: the port setting is no TCP port (1 to 65535)"}));
    EXPECT_TRUE(owner.watched.empty());
    EXPECT_EQ(retrieval.onTick(), Tick::Abandoned);
}

TEST_F(LegacyTcpSocketTest, MissingAddressKeysAndPortBecomeTheirDefaultsAndAreWrittenBack) {
    // "err" is not a number and ip2 and ip4 are missing, so these three become 102, while ip3
    // keeps its 7.
    home.write("varlon.ini", "[varlon]\r\nip1=err\r\nip3=7\r\n");
    // The defaults are also written into varlon.ini.
    EXPECT_EQ(retrieval.readAddressKeys(), (std::array<std::string, 4>{"102", "102", "7", "102"}));
    const std::string ini = test::readFile(home.path() / "varlon.ini");
    EXPECT_NE(ini.find("ip1=102"), std::string::npos);
    EXPECT_NE(ini.find("ip2=102"), std::string::npos);
    EXPECT_NE(ini.find("ip4=102"), std::string::npos);
    EXPECT_TRUE(retrieval.asksForAddress());
    EXPECT_EQ(retrieval.tickPeriodMs(), 800u);

    // The port: only loopback is ever connected to here.
    settings("tcpport=error\r\n");
    retrieval.connect();
    EXPECT_NE(test::readFile(home.path() / "varlon.ini").find("tcpport=1080"), std::string::npos);
    // Drops whatever connection attempt connect() opened.
    retrieval.abandon();
}

}  // namespace
}  // namespace kvx::legacy
