#include "legacy/legacy_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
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

using test::LinkEvent;
using test::ScriptedSerialPort;
using ::testing::ElementsAreArray;

// The run crosses the wrap of the 32-bit tick count a few seconds in.
constexpr std::uint32_t kStart = 0xFFFFF000u;

// The scripted line of one run; the session owns a port that forwards to it and marks it closed.
struct Line {
    explicit Line(Clock& clock) : scripted(clock, &events) {}
    std::vector<LinkEvent> events;
    ScriptedSerialPort scripted;
    std::function<void(std::string_view)> onWrite;  // on the session thread, before the write
    bool closed = false;
};

class ForwardingPort final : public SerialPort {
  public:
    explicit ForwardingPort(Line& line) : line_(line) {}
    ~ForwardingPort() override { line_.closed = true; }
    ForwardingPort(const ForwardingPort&) = delete;
    ForwardingPort& operator=(const ForwardingPort&) = delete;

    bool write(std::string_view bytes) override {
        if (line_.onWrite) {
            line_.onWrite(bytes);
        }
        return line_.scripted.write(bytes);
    }
    std::size_t read(char* dst, std::size_t max) override { return line_.scripted.read(dst, max); }
    std::size_t readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) override {
        return line_.scripted.readArrived(dst, max, firstByteMs);
    }
    void purgeInput() override { line_.scripted.purgeInput(); }
    void clearError() override { line_.scripted.clearError(); }

  private:
    Line& line_;
};

struct Sent {
    std::uint32_t tick;  // since the start of the run
    std::string text;
    friend bool operator==(const Sent&, const Sent&) = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Sent& sent) {
    os << sent.tick << " \"";
    for (const char c : sent.text) {
        os << (c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c));
    }
    return os << "\"";
}

std::vector<Sent> sent(const Line& line) {
    std::vector<Sent> out;
    for (const LinkEvent& e : test::writesSince(line.events, kStart)) {
        out.push_back({e.tick, e.bytes});
    }
    return out;
}

std::vector<std::string> texts(const Line& line) {
    std::vector<std::string> out;
    for (const Sent& s : sent(line)) {
        out.push_back(s.text);
    }
    return out;
}

// The last purge, on the clock of a run that began at `start`.
std::uint32_t lastPurgeTick(const Line& line, std::uint32_t start) {
    for (auto it = line.events.rbegin(); it != line.events.rend(); ++it) {
        if (it->kind == LinkEvent::Kind::Purge) {
            return it->tick - start;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The encoder's answers: each ends with its prompt, so one read takes it whole

std::string statusAnswer(std::string_view enabled) {
    return "\r\n~\r\nKelvra Corporation\r\nKVX3 Data Encoder\r\nNumber=40117\r\n"
           "modulesLoaded=0x01FF\r\nmodulesEnabled=" +
           std::string(enabled) + "\r\nNDBSstreams=4\r\nCCstreams=2\r\n>";
}

std::string generalAnswer(std::string_view software = "47-318-004") {
    return "\r\n&KVX3\r\nsoftware=" + std::string(software) +
           "\r\nRev=G\r\nline625 1\r\ninsertBlock=2\r\nauxLinesField1=0x0300\r\n>";
}

std::string moduleAnswer(const std::string& keyword) {
    if (keyword == "NABRIDGE") {
        return "\r\n&NABRIDGE\r\ncapturePA=0x1F4\r\ncaptureMode=3\r\n>";
    }
    return "\r\n&" + keyword + "\r\nmode=" + keyword + "\r\nstartTime=12\r\n>";
}

std::string portAnswer(std::string_view name) {
    return "\r\n?" + std::string(name) + "\r\nstreamType=0x0001\r\nbaud=" + std::string(name) +
           "\r\n>";
}

void queueDirectLogin(ScriptedSerialPort& line) {
    line.queueAnswer("\rlogin\r\r");  // the echo of our own wake-up: not the prompt
    line.queueAnswer("\r\nKVX Login: ");
    line.queueAnswer("\r\n");  // read after the password
}

// An answer that ends with its prompt: the read that brings it ends the answer.
void queueWholeAnswer(ScriptedSerialPort& line, std::string answer) {
    line.queueAnswer(std::move(answer));
}

// The status poll's answer, then status, general, the modules and the ports.
void queueRetrieval(ScriptedSerialPort& line, std::string_view enabled,
                    const std::vector<std::string>& modules) {
    line.queueAnswer("\r\n>");
    queueWholeAnswer(line, statusAnswer(enabled));
    queueWholeAnswer(line, generalAnswer());
    for (const std::string& keyword : modules) {
        queueWholeAnswer(line, moduleAnswer(keyword));
    }
    for (const std::string_view name : portNames) {
        queueWholeAnswer(line, portAnswer(name));
    }
}

std::vector<std::string> portRequests() {
    std::vector<std::string> out;
    for (const std::string_view name : portNames) {
        out.push_back("?" + std::string(name) + "\r\n");
    }
    return out;
}

class LegacySessionTest : public ::testing::Test {
  protected:
    LegacySessionTest() {
        session.openSerialPort = [this](const std::string& port,
                                        SerialOpenError&) -> std::unique_ptr<SerialPort> {
            portsAskedFor.push_back(port);
            return std::make_unique<ForwardingPort>(line);
        };
    }

    void settings(std::string_view keys) {
        home.write("varlon.ini", "[varlon]\r\n" + std::string(keys));
    }

    int run() {
        thread.start();
        thread.join();
        return session.sessionResult.load();
    }

    // The requests after the login, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        bool loggedIn = false;
        for (const std::string& text : texts(line)) {
            if (loggedIn) {
                out.push_back(text);
            }
            loggedIn = loggedIn || text == "JQM4OPENUP\r\n";
        }
        return out;
    }

    ManualClock clock{kStart};
    test::TempDir home;
    Line line{clock};
    std::vector<std::string> portsAskedFor;
    Session session{clock, home.path()};
    LegacyRecords records;
    // Declared last: its thread is stopped and joined before what it uses goes.
    LegacySessionThread thread{session, records};
};

// ---------------------------------------------------------------------------------------------
// A whole run

TEST_F(LegacySessionTest, DirectLoginRetrievesEveryRecordWithTheEncodersWaits) {
    settings("port=com1\r\nmodem=false\r\n");
    queueDirectLogin(line.scripted);
    queueRetrieval(line.scripted, "0x0004", {"NABRIDGE", "NDBS"});

    ASSERT_EQ(run(), kSessionDone);

    std::vector<Sent> expected = {
        {0, "\rlogin\r\r"},
        // Two reads a second apart: the echo has only "login", the second read the prompt.
        {2020, "JQM4OPENUP\r\n"},
        // 500 ms and the read of the echo, purge, 200 ms.
        {2730, "\r\n~\r\n"},
        // 1000 ms and the poll's answer with its prompt, purge, 200 ms; the answer's read and
        // 50 ms, purge, 200 ms. A read that finds its answer arrived returns at once.
        {3930, "\r\n~\r\n"},
        {4180, "\r\n&KVX3\r\n"},
        // No pause before the module and port requests, only a purge: each comes 50 ms after
        // the read that brought the prompt of the answer before.
        {4230, "\r\n&NABRIDGE\r\n"},
        {4280, "\r\n&NDBS\r\n"},
    };
    std::uint32_t tick = 4330;
    for (const std::string& request : portRequests()) {
        expected.push_back({tick, request});
        tick += 50;
    }
    EXPECT_THAT(sent(line), ElementsAreArray(expected));
    EXPECT_EQ(portsAskedFor, std::vector<std::string>{"com1"});
    // The port stays open for the uploads.
    EXPECT_FALSE(line.closed);
    EXPECT_TRUE(session.link.hasSerial());
    EXPECT_EQ(session.sessionProgress.load(), kLastLegacyStep);

    EXPECT_EQ(records.status.identity, "KVX3 Data Encoder");
    EXPECT_EQ(records.status.encoderType, EncoderModel::KVX3);
    EXPECT_EQ(records.status.NDBSstreams, 4);
    EXPECT_EQ(records.status.BRIDGEstreams, 1);
    EXPECT_EQ(records.general.software, "47-318-004");
    EXPECT_EQ(records.general.rev, 'G');
    EXPECT_EQ(records.general.line625, 1);
    EXPECT_EQ(records.bridge.capturePA, "0x1F4");
    EXPECT_EQ(records.bridge.captureMode, 3u);
    EXPECT_EQ(records.module(LegacyModule::NDBS).mode, "NDBS");
    EXPECT_TRUE(session.retrieval.complete()) << session.retrieval.describe();
    EXPECT_EQ(records.module(LegacyModule::WDBS).mode, "");
    for (std::size_t i = 0; i < kPortCount; ++i) {
        EXPECT_EQ(records.ports[i].baud, portNames[i]);
        EXPECT_EQ(records.ports[i].streamType, 1u);
    }
}

TEST_F(LegacySessionTest, ModulesAreAskedForWhenEnabledAndReportTheirSteps) {
    const struct {
        const char* enabled;
        std::vector<std::string> modules;
        std::vector<int> moduleSteps;
    } cases[] = {
        {"0x01FF",
         {"NABRIDGE", "NDBS", "WDBS", "WDBS2", "WINK", "BRDL", "JTTX", "UIP", "CAP"},
         {4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"0x0004", {"NABRIDGE", "NDBS"}, {4, 5}},
        {"0x0001", {"NDBS"}, {5}},
        {"272", {"WDBS2", "CAP"}, {7, 12}},  // decimal: 0x110
        {"0x0", {}, {}},
        {"0xFE00", {}, {}},  // modules this configurator cannot set up
    };
    settings("port=com1\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enabled);
        line.events.clear();
        session.sessionProgress = 0;
        queueDirectLogin(line.scripted);
        queueRetrieval(line.scripted, c.enabled, c.modules);
        // The step a write finds is the one reached since the previous write.
        std::vector<int> steps;
        line.onWrite = [&](std::string_view) {
            const int step = session.sessionProgress.load();
            if (steps.empty() || steps.back() != step) {
                steps.push_back(step);
            }
        };

        ASSERT_EQ(run(), kSessionDone);

        std::vector<std::string> expected = {"\r\n~\r\n", "\r\n~\r\n", "\r\n&KVX3\r\n"};
        for (const std::string& keyword : c.modules) {
            expected.push_back("\r\n&" + keyword + "\r\n");
        }
        for (const std::string& request : portRequests()) {
            expected.push_back(request);
        }
        EXPECT_EQ(requests(), expected);

        std::vector<int> expectedSteps = {0, 1, 2, 3};
        expectedSteps.insert(expectedSteps.end(), c.moduleSteps.begin(), c.moduleSteps.end());
        for (int step = 13; step < kLastLegacyStep; ++step) {
            expectedSteps.push_back(step);
        }
        EXPECT_EQ(steps, expectedSteps);
        EXPECT_EQ(session.sessionProgress.load(), kLastLegacyStep);
    }
}

TEST_F(LegacySessionTest, TheGeneralParametersAreAskedForOnceMoreWithoutAPartNumber) {
    settings("port=com1\r\n");
    queueDirectLogin(line.scripted);
    line.scripted.queueAnswer("\r\n>");
    queueWholeAnswer(line.scripted, statusAnswer("0x0"));
    queueWholeAnswer(line.scripted, generalAnswer(""));
    queueWholeAnswer(line.scripted, generalAnswer("47-318-009"));
    for (const std::string_view name : portNames) {
        queueWholeAnswer(line.scripted, portAnswer(name));
    }

    ASSERT_EQ(run(), kSessionDone);

    const std::vector<std::string> asked = requests();
    ASSERT_GE(asked.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(asked.begin(), asked.begin() + 4),
        (std::vector<std::string>{"\r\n~\r\n", "\r\n~\r\n", "\r\n&KVX3\r\n", "\r\n&KVX3\r\n"}));
    EXPECT_EQ(records.general.software, "47-318-009");
}

// A record whose answer brings no key line is not the encoder's: the retrieval says so, and the
// records that follow still get their own answers, whole.
TEST_F(LegacySessionTest, ARecordWithoutItsAnswerMakesTheRetrievalIncomplete) {
    settings("port=com1\r\n");
    queueDirectLogin(line.scripted);
    line.scripted.queueAnswer("\r\n>");
    queueWholeAnswer(line.scripted, statusAnswer("0x0"));
    queueWholeAnswer(line.scripted, generalAnswer());
    for (const std::string_view name : portNames) {
        if (name == "PORTB") {
            queueWholeAnswer(line.scripted, "\r\n?PORTB\r\n>");
        } else if (name == "PORTC") {
            // A NUL the line delivered in the middle of the answer hides nothing after it.
            queueWholeAnswer(line.scripted, "\r\n?PORTC\r\n\0baud=PORTC\r\n>"s);
        } else {
            queueWholeAnswer(line.scripted, portAnswer(name));
        }
    }

    ASSERT_EQ(run(), kSessionDone);

    EXPECT_FALSE(session.retrieval.complete());
    EXPECT_FALSE(session.retrieval.received("PORTB"));
    EXPECT_TRUE(session.retrieval.received("PORTC"));
    EXPECT_EQ(records.ports[kPortA + 2].baud, "PORTC");
}

// On a line that trickles, what is read after a request can be the rest of an earlier answer.
// An answer whose lines name another record is no one's: nothing is parsed from it, and the
// record asked for counts as cut short. A general answer without the part number is never all of
// it: no verdict on the encoder's software may rest on it.
TEST_F(LegacySessionTest, AnAnswerNamingAnotherRecordIsNotTakenForTheOneAskedFor) {
    settings("port=com1\r\n");
    queueDirectLogin(line.scripted);
    // The poll's answer comes in two reads; its rest must not be taken for the status.
    line.scripted.queueAnswer("\r\nKelvra Corporation\r\nNumber=1");
    line.scripted.queueAnswer("7\r\n>");
    queueWholeAnswer(line.scripted, statusAnswer("0x0001"));
    // Twice the rest of the status answer where the general parameters were asked for.
    queueWholeAnswer(line.scripted, "Kelvra Corporation\r\nCCstreams=2\r\n>");
    queueWholeAnswer(line.scripted, "Kelvra Corporation\r\nCCstreams=2\r\n>");
    queueWholeAnswer(line.scripted, moduleAnswer("NDBS"));
    for (const std::string_view name : portNames) {
        if (name == "LAN3") {
            queueWholeAnswer(line.scripted, "\r\nbaud=LAN2\r\nLAN2>");
        } else if (name == "LAN4") {
            queueWholeAnswer(line.scripted, "\r\nbaud=LAN3\r\nLAN3>\r\nbaud=LAN4\r\nLAN4>");
        } else {
            queueWholeAnswer(line.scripted, portAnswer(name));
        }
    }

    ASSERT_EQ(run(), kSessionDone);

    EXPECT_EQ(records.status.number, "40117");
    EXPECT_TRUE(session.retrieval.received(RetrievalReport::kIdentity));
    EXPECT_EQ(records.general, LegacyGeneral{});
    EXPECT_EQ(session.retrieval.describe(), "KVX3 (cut short), LAN3 (cut short), LAN4 (cut short)");
    EXPECT_EQ(records.ports[2], PortRecord{});
    EXPECT_EQ(records.ports[3], PortRecord{});
    EXPECT_EQ(records.ports[4].baud, "LAN5");
    EXPECT_TRUE(session.retrieval.received("NDBS"));

    // Answered whole, but without the part number.
    line.events.clear();
    queueDirectLogin(line.scripted);
    line.scripted.queueAnswer("\r\n>");
    queueWholeAnswer(line.scripted, statusAnswer("0x0"));
    queueWholeAnswer(line.scripted, "\r\n&KVX3\r\nRev=G\r\nKVX3>");
    queueWholeAnswer(line.scripted, "\r\n&KVX3\r\nRev=G\r\nKVX3>");
    for (const std::string_view name : portNames) {
        queueWholeAnswer(line.scripted, portAnswer(name));
    }
    ASSERT_EQ(run(), kSessionDone);
    EXPECT_EQ(records.general.rev, 'G');
    EXPECT_EQ(session.retrieval.describe(), "KVX3 (cut short)");
}

// An answer without a prompt line is read eleven times, 50 ms apart, before the next request.
TEST_F(LegacySessionTest, AnAnswerWithoutItsPromptIsReadElevenTimes) {
    settings("port=com1\r\n");
    queueDirectLogin(line.scripted);
    line.scripted.queueAnswer("\r\n>");
    queueWholeAnswer(line.scripted, "Kelvra KVX3\r\nmodulesEnabled=0x0\r\n>");
    line.scripted.queueAnswer("software=47-318-004\r\nRev=G\r\n");  // no prompt

    std::uint32_t generalAsked = 0;
    std::uint32_t lan1Asked = 0;
    line.onWrite = [&](std::string_view text) {
        if (text == "\r\n&KVX3\r\n") {
            generalAsked = clock.tickCount() - kStart;
        } else if (text == "?LAN1\r\n") {
            lan1Asked = clock.tickCount() - kStart;
        }
    };
    ASSERT_EQ(run(), kSessionDone);

    // One read brings the answer at once, ten reads of 500 bytes wait 1005 ms each for a first
    // byte that never comes, and each of the eleven is followed by 50 ms.
    EXPECT_EQ(lan1Asked - generalAsked, 10u * 1005u + 11u * 50u);
    EXPECT_EQ(records.general.software, "47-318-004");
}

TEST_F(LegacySessionTest, ModemDialsWaitsForConnectAndLogsInWithoutLookingForThePrompt) {
    // No modemInit: "error" goes to the modem. The password comes from the settings.
    settings("port=com2\r\nmodem=true\r\nphoneNumber=5551234\r\nloginPassword=Secret7\r\n");
    line.scripted.queueAnswer("\r\nRING\r\n");
    line.scripted.queueAnswer("\r\nCONNECT 9600\r\n");
    line.scripted.queueAnswer("\r\nPassword ok\r\n");  // read after the password
    line.scripted.queueAnswer("\r\n");                 // read after the first wait
    queueRetrieval(line.scripted, "0x0", {});
    std::vector<int> steps;
    line.onWrite = [&](std::string_view) { steps.push_back(session.sessionProgress.load()); };

    ASSERT_EQ(run(), kSessionDone);

    const std::vector<Sent> all = sent(line);
    ASSERT_GE(all.size(), 5u);
    const std::vector<Sent> expected = {
        {0, "error\r"},
        {1000, "ATDT5551234\r"},
        // 2000 ms, then polls 5000 ms apart: RING, CONNECT.
        {8020, "\rlogin\r\r"},
        // 6000 ms and a purge, no prompt looked for.
        {14020, "Secret7\r\n"},
        // The answer's read, 1000 ms, the read after it, purge, 200 ms.
        {15240, "\r\n~\r\n"},
    };
    EXPECT_EQ(std::vector<Sent>(all.begin(), all.begin() + 5), expected);
    EXPECT_EQ(portsAskedFor, std::vector<std::string>{"com2"});
    // "Logged into Encoder" belongs to direct lines.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1), 0);
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(LegacySessionTest, EachFailureEndsWithItsResultAndClosesAnOpenedPort) {
    const struct {
        const char* what;
        const char* keys;
        std::vector<std::string> answers;
        int result;
        bool portOpened;
        std::uint32_t closedAt;  // the purge before the close
    } cases[] = {
        {"no varlon.ini entry", "modem=false\r\n", {}, kSessionNoPortSetting, false, 0},
        {"port=error", "port=error\r\n", {}, kSessionNoPortSetting, false, 0},
        // Six times a second's wait and a silent read of 400 bytes (2 ms per byte plus 5 ms).
        {"no login prompt",
         "port=com1\r\n",
         {"\rlogin\r\r"},
         kSessionNoLogin,
         true,
         1010 + 5 * (1000 + 805)},
        // 1000 + 2000 ms, then 15 polls of a silent read and 5000 ms.
        {"no CONNECT",
         "port=com1\r\nmodem=true\r\n",
         {},
         kSessionNoLogin,
         true,
         3000 + 15 * (805 + 5000)},
        // 500 ms and a read after the login; each try: purge, 200 ms, request, 1000 ms, read.
        {"no status answer",
         "port=com1\r\n",
         {"\rlogin\r\r", "Login:", "\r\n"},
         kSessionNoStatus,
         true,
         2530 + 30 * (200 + 1000 + 805)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line.events.clear();
        line.closed = false;
        portsAskedFor.clear();
        settings(c.keys);
        const std::uint32_t start = clock.tickCount();
        for (const std::string& answer : c.answers) {
            line.scripted.queueAnswer(answer);
        }

        EXPECT_EQ(run(), c.result);

        EXPECT_EQ(portsAskedFor.size(), c.portOpened ? 1u : 0u);
        EXPECT_EQ(line.closed, c.portOpened);
        EXPECT_FALSE(session.link.hasSerial());
        if (c.portOpened) {
            EXPECT_EQ(lastPurgeTick(line, start), c.closedAt);
        }
        EXPECT_FALSE(thread.openError().has_value());
    }
}

TEST_F(LegacySessionTest, APortThatCannotBeOpenedEndsWithMinus1AndTellsWhy) {
    settings("port=/dev/ttyUSB7\r\n");
    session.openSerialPort = [](const std::string& port,
                                SerialOpenError& error) -> std::unique_ptr<SerialPort> {
        error = {EACCES, port, "permission denied (add the user to group dialout)"};
        return nullptr;
    };

    EXPECT_EQ(run(), kSessionPortFailed);

    const std::optional<SerialOpenError> error = thread.openError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->device, "/dev/ttyUSB7");
    EXPECT_EQ(error->reason, "permission denied (add the user to group dialout)");
}

TEST_F(LegacySessionTest, AStopEndsTheRunAtItsNextWaitAndClosesThePort) {
    settings("port=com1\r\n");
    queueDirectLogin(line.scripted);
    queueRetrieval(line.scripted, "0x0", {});
    line.onWrite = [&](std::string_view text) {
        if (text == "?LAN3\r\n") {
            thread.stop();
        }
    };

    thread.start();
    thread.join();

    // No result: the dialog has moved on.
    EXPECT_EQ(session.sessionResult.load(), kSessionRunning);
    EXPECT_EQ(texts(line).back(), "?LAN3\r\n");
    EXPECT_TRUE(line.closed);
    EXPECT_FALSE(session.link.hasSerial());
}

// ---------------------------------------------------------------------------------------------
// The progress list

TEST(LegacyStepLine, NamesTheStepsTheListShows) {
    const struct {
        int step;
        const char* line;
    } cases[] = {
        {1, "Logged into Encoder"},
        {2, "Downloading Parameters"},
        {3, "KVX Parameters"},
        {4, "Bridge Parameters"},
        {5, "NABTS Module"},
        {6, "WST Module"},
        {7, "WST IDL Format A / IDL Format B Module"},
        {8, "WINK Module"},
        {9, "BRDL Module"},
        {10, "Japanese Teletext Module"},
        {11, "UIP Module"},
        {12, "CAP Module"},
        {13, "LAN Streams"},
        {21, "Serial Port Streams"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(legacyStepLine(c.step), c.line);
    }
    for (const int step : {0, 14, 20, 22, 26, 27, -1}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(legacyStepLine(step), std::nullopt);
    }
}

}  // namespace
}  // namespace kvx::legacy
