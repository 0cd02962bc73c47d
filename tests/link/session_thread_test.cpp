/*
 * Tests drive the session thread through whole runs against scripted encoder lines on a manual
 * clock. A run logs in directly or through a modem dial, polls the status, then asks for blocks
 * inside a Setup bracket and parses each answer into the session's parameters. Each LineProbe
 * pairs a ScriptedSerialPort that records every write, read and purge with its tick, and a set of
 * hooks. ProbedPort hands that port to the session and calls the hooks first, so a test can read
 * progress, hold the thread with a Gate, or stop it mid-run. The fixture's opener hands out the
 * queued lines in order and writes varlon.ini to a temporary home. A final test runs the encoder
 * simulator on a pseudo-terminal with a scaled steady clock.
 */
#include "link/session_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/session.h"
#include "platform/clock.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

using test::LinkEvent;
using test::ScriptedSerialPort;
using ::testing::ElementsAreArray;

// The run crosses the wrap of the 32-bit tick count a few seconds in.
constexpr std::uint32_t kStart = 0xFFFFF000u;

// The data sources in the order the run asks for them. Answers are queued in this order and the
// k-th answer's pmag is checked against the k-th source's keyword, so this order must match the
// session's requests.
const std::vector<std::string> kDataSources = {"LAN1",  "LAN2",  "LAN3",   "LAN4",  "LAN5",
                                               "LAN6",  "LAN7",  "LAN8",   "PORTA", "PORTB",
                                               "PORTC", "MODEM", "TTX645", "BTEST"};

// ---------------------------------------------------------------------------------------------
// A scripted encoder line the test can watch from inside the session thread

struct LineProbe {
    // events is declared before scripted, so the vector exists before the port that records into
    // it is built.
    explicit LineProbe(Clock& clock) : scripted(clock, &events) {}

    // Raw ticks of every write, read and purge on this line, filled by the scripted port.
    std::vector<LinkEvent> events;
    // Plays the queued answers back one per read and advances the shared clock as the line works.
    ScriptedSerialPort scripted;
    // Called on the session thread before the scripted port acts.
    std::function<void(std::string_view)> onWrite;
    // Runs before each read; a Gate or a stop placed here takes effect around the read the session
    // is about to do.
    std::function<void()> onRead;
    // Runs when the session destroys the port, while everything written so far can still be
    // inspected.
    std::function<void()> onClose;
    // Set when the session lets go of the port; tests use it to tell a closed line from one left
    // open for the editors.
    bool closed = false;
};

// The port object the session owns for one run; every call goes to the probe's hook first and then
// to the scripted port, which keeps the answers and timing unchanged.
class ProbedPort final : public SerialPort {
  public:
    explicit ProbedPort(LineProbe& probe) : probe_(probe) {}
    // The session closes a line by destroying its port, so this is the one place that observes the
    // close.
    ~ProbedPort() override {
        probe_.closed = true;
        if (probe_.onClose) {
            probe_.onClose();
        }
    }
    ProbedPort(const ProbedPort&) = delete;
    ProbedPort& operator=(const ProbedPort&) = delete;

    // The hook sees the write before it is recorded, so a progress value read there is the one
    // current when the session sends this text.
    bool write(std::string_view bytes) override {
        if (probe_.onWrite) {
            probe_.onWrite(bytes);
        }
        return probe_.scripted.write(bytes);
    }
    // The hook runs before the scripted read, so a Gate can hold the session thread here and a
    // stop requested here is seen after this read returns.
    std::size_t read(char* dst, std::size_t max) override {
        if (probe_.onRead) {
            probe_.onRead();
        }
        return probe_.scripted.read(dst, max);
    }
    void purgeInput() override { probe_.scripted.purgeInput(); }
    void clearError() override { probe_.scripted.clearError(); }

  private:
    // The probe is owned by the fixture's lines, which outlive the session's port because the
    // session member is destroyed first.
    LineProbe& probe_;
};

// Holds the session thread inside a read until the test lets it go.
struct Gate {
    // Marks reached before waiting so the test thread can see the session is parked; polls
    // released every millisecond of real time and gives up after ten seconds so a broken test
    // cannot hang.
    void block() {
        reached = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!released && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Returns false if the session thread does not reach block() within ten seconds of real time.
    bool waitUntilReached() const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!reached && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return reached;
    }
    // Both flags are atomics because one thread sets them and another polls them.
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
};

// ---------------------------------------------------------------------------------------------
// What the line saw

struct Sent {
    // Measured from kStart, so values stay small and increasing even after the 32-bit count wraps.
    std::uint32_t tick;  // since the start of the run
    std::string text;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// Writes CR and LF as \r and \n so failure messages and trace labels stay on one line; "a\r\n"
// prints as a\r\n.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

// Found through argument-dependent lookup by the test framework when an expectation on Sent fails;
// nothing here calls it directly.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Sent& sent) {
    return os << sent.tick << " \"" << escaped(sent.text) << "\"";
}

// Only the writes, with ticks relative to kStart; reads and purges are left out.
std::vector<Sent> sent(const LineProbe& line) {
    std::vector<Sent> out;
    for (const LinkEvent& e : test::writesSince(line.events, kStart)) {
        out.push_back({e.tick, e.bytes});
    }
    return out;
}

// Counts writes whose whole text matches, not writes that merely contain it.
int countSent(const LineProbe& line, std::string_view text) {
    const std::vector<Sent> all = sent(line);
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const Sent& s) { return s.text == text; }));
}

// The names of the blocks asked for inside the Setup bracket, in order.
std::vector<std::string> requestedBlocks(const LineProbe& line) {
    // Texts before "Setup" (the wake-up, the password, the status poll) are skipped, as are "*"
    // and every text starting with "End", including "EndSetup".
    std::vector<std::string> names;
    bool inSetup = false;
    for (const Sent& s : sent(line)) {
        if (s.text == "Setup\r\n") {
            inSetup = true;
            continue;
        }
        // A request may be one write holding several lines, as "KVX\r\n*\r\nEndKVX\r\n"; only its
        // first name counts.
        std::string_view name = s.text;
        // find_first_not_of gives npos for a text of only CR and LF, and the min keeps
        // remove_prefix within the view by clearing it.
        name.remove_prefix(std::min(name.find_first_not_of("\r\n"), name.size()));
        // "\r\nNABRIDGE\r\n" becomes "NABRIDGE" once the leading CR/LF is dropped and everything
        // from the next CR is cut.
        name = name.substr(0, name.find('\r'));
        if (inSetup && name != "*" && !name.starts_with("End")) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Scans from the end, so it finds the final purge of the run; 0 is returned when there was none,
// which reads the same as a purge at the start.
std::uint32_t lastPurgeTick(const LineProbe& line) {
    for (auto it = line.events.rbegin(); it != line.events.rend(); ++it) {
        if (it->kind == LinkEvent::Kind::Purge) {
            // Unsigned subtraction handles the wrap: a raw tick of 0x00000390 gives 0x390 -
            // 0xFFFFF000 = 0x1390, that is 5008.
            return it->tick - kStart;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The encoder's answers, each short enough to arrive in one read

std::string staticAnswer(std::string_view enabled, bool withRev = true) {
    // Leaving out the Rev= line makes the session ask for Static a second time.
    return "Static\r\n*\r\nKelvra Corporation VBI Data Inserter\r\nKVX5 VBI Data Encoder\r\n"
           "software=47-319-990\r\n" +
           std::string(withRev ? "Rev=P\r\n" : "") +
           "serialNumber=1234\r\nmodulesLoaded=0x0DFD\r\nmodulesEnabled=" + std::string(enabled) +
           "\r\nEndStatic\r\n";
}

// The tests check the line625, ipnum and encType values parsed from this answer.
const std::string kKvxAnswer =
    "KVX\r\nline625=1\r\ndataZeroLevel=0x40\r\ninsertBlock=0x2\r\nipnum=10.1.2.3\r\n"
    "netmask=255.255.0.0\r\ndhcp=OFF\r\nencType=SERIAL\r\nhavevideo=1\r\nEndKVX\r\n";

// Each module answers with its own name as mode, except the bridge and UNI, whose bodies hold
// their own keys; CAP adds its repeats and V-chip code. For "NDBS" this gives
// "\r\nNDBS\r\nmode=NDBS\r\n\r\nEndNDBS\r\n".
std::string moduleAnswer(const std::string& name) {
    std::string body = "mode=" + name + "\r\n";
    if (name == "NABRIDGE") {
        body = "capturePA=0x1F\r\n";
    } else if (name == "UNI") {
        body = "numberwaves=1\r\nwave0=ramp\r\nminstart0=10\r\nmaxstart0=20\r\n";
    } else if (name == "CAP") {
        body += "vchip_code=0x1A\r\nvchip_repeat=30\r\ntsid_repeat=5\r\n";
    }
    return "\r\n" + name + "\r\n" + body + "\r\nEnd" + name + "\r\n";
}

// pmag is set to the block's name so a test can check each answer landed in the record of the
// source that asked for it.
std::string dataSourceAnswer(const std::string& name) {
    return name + "\r\nbaud=9600\r\npmag=" + name + "\r\nEnd" + name + "\r\n";
}

// Three answers for a direct login, taken by successive reads.
void queueDirectLogin(ScriptedSerialPort& line) {
    line.queueAnswer("\rlogin\r\r");  // the echo of our own wake-up: not the prompt
    line.queueAnswer("\r\nKVX Login: ");
    line.queueAnswer("\r\n");  // taken up after the password
}

// The answers in the order the session asks: status, Static, KVX, each enabled module, each data
// source. modules must match what enabled turns on, or every later answer lands on the wrong
// request.
void queueRetrieval(ScriptedSerialPort& line, std::string_view enabled,
                    const std::vector<std::string>& modules) {
    line.queueAnswer("Status\r\nEncoder running\r\nEndStatus\r\n");
    line.queueAnswer(staticAnswer(enabled));
    line.queueAnswer(kKvxAnswer);
    for (const std::string& name : modules) {
        line.queueAnswer(moduleAnswer(name));
    }
    for (const std::string& name : kDataSources) {
        line.queueAnswer(dataSourceAnswer(name));
    }
}

// Takes the first list by value and appends the second to that copy.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------------------------

class SessionThreadTest : public ::testing::Test {
  protected:
    // Records every port name asked for and hands out the lines in addLine order; once they run
    // out it returns null without filling the error.
    SessionThreadTest() {
        // Each run opens a fresh port, so tests that loop over cases add one line per case.
        session.openSerialPort = [this](const std::string& port,
                                        SerialOpenError&) -> std::unique_ptr<SerialPort> {
            portsAskedFor.push_back(port);
            if (nextLine >= lines.size()) {
                return nullptr;
            }
            return std::make_unique<ProbedPort>(*lines[nextLine++]);
        };
    }

    // Each call supplies the file's whole content; later tests rely on earlier keys being gone.
    void settings(std::string_view keys) {
        home.write("varlon.ini", "[varlon]\r\n" + std::string(keys));
    }

    // Held by unique_ptr so the probe's address stays fixed as the vector grows; ProbedPort and
    // the tests keep references to it.
    LineProbe& addLine() {
        lines.push_back(std::make_unique<LineProbe>(clock));
        return *lines.back();
    }

    // Runs one session to its end on a worker thread and returns its result code; tests call it
    // again for each case.
    int run() {
        session.sessionThread.start();
        session.sessionThread.join();
        return session.sessionResult.load();
    }

    // The manual clock moves only as the session waits or reads, so every tick below is exact.
    ManualClock clock{kStart};
    test::TempDir home;
    std::vector<std::unique_ptr<LineProbe>> lines;
    // Index of the next line the opener will hand out.
    std::size_t nextLine = 0;
    // Every port name the session asked the opener for, across all runs.
    std::vector<std::string> portsAskedFor;
    // Declared last: its thread is stopped and joined before the lines go.
    Session session{clock, home.path()};
};

// ---------------------------------------------------------------------------------------------
// A whole run

TEST_F(SessionThreadTest, DirectLoginAndRetrievalSendEveryTextWithItsWaits) {
    // Sets the port and a direct connection; with no loginPassword key the password sent is the
    // one written below.
    settings("port=com1\r\nmodem=false\r\n");
    // A single line: a second open would return null.
    LineProbe& line = addLine();
    queueDirectLogin(line.scripted);
    // The enabled mask here turns on these four modules, in the order they are asked for.
    queueRetrieval(line.scripted, "0x0415", {"NABRIDGE", "NDBS", "UNI", "CAP"});

    // ASSERT so that no timing checks run on a failed session.
    ASSERT_EQ(run(), kSessionDone);

    std::vector<Sent> expected = {
        {0, "\rlogin\r\r"},
        // Two reads a second apart: the echo has only "login", the second read the prompt.
        {2020, "JQM4OPENUP\r\n"},
        // 500 ms, the read of the echo, then 200 ms, purge, 200 ms.
        {2930, "Status\r\n"},
        {2930, "EndStatus\r\n"},
        // 1000 ms and the answer's read, purge, 200 ms.
        {4140, "Setup\r\n"},
        {4340, "Static\r\n"},
        {4340, "*\r\n"},
        {4340, "EndStatic\r\n"},
        {4550, "KVX\r\n*\r\nEndKVX\r\n"},
        // 200 ms before the answer is read; "Rev=" came, so no second Static.
        {4760, "\r\nNABRIDGE\r\n"},
        {4760, "*\r\n"},
        {4760, "\r\nEndNABRIDGE\r\n"},
        {4770, "\r\nNDBS\r\n"},
        {4770, "*\r\n"},
        {4770, "\r\nEndNDBS\r\n"},
        {4780, "\r\nUNI\r\n"},
        {4780, "*\r\n"},
        {4780, "\r\nEndUNI\r\n"},
        // UNI waits 200 ms before its answer is read.
        {4990, "\r\nCAP\r\n"},
        {4990, "*\r\n"},
        {4990, "\r\nEndCAP\r\n"},
    };
    // CAP is written at 4990 and the first data source 10 ms later; each following source comes 10
    // ms after the one before, like the modules without a wait.
    std::uint32_t tick = 5000;
    for (const std::string& name : kDataSources) {
        expected.push_back({tick, name + "\r\n"});
        expected.push_back({tick, "*\r\n"});
        expected.push_back({tick, "End" + name + "\r\n"});
        tick += 10;
    }
    expected.push_back({tick, "EndSetup\r\n"});
    // ElementsAreArray reports the first differing element, which eases reading a timing mismatch.
    EXPECT_THAT(sent(line), ElementsAreArray(expected));
    EXPECT_EQ(portsAskedFor, std::vector<std::string>{"com1"});

    // The port stays open for the editors.
    EXPECT_FALSE(line.closed);
    // The session keeps the serial link after a successful run.
    EXPECT_TRUE(session.link.hasSerial());
    // 27 is the last step, the one the final data source reaches in the next test.
    EXPECT_EQ(session.sessionProgress.load(), 27);

    const Parameters& p = session.params;
    EXPECT_EQ(p.encoder.software, "47-319-990");
    EXPECT_EQ(p.encoder.Rev, 'P');
    EXPECT_EQ(p.encoder.encoderType, "KVX5 VBI Data Encoder");
    EXPECT_EQ(p.encoder.serialNumber, "1234");
    EXPECT_EQ(p.encoder.line625, 1);
    EXPECT_EQ(p.encoder.ipnum, "10.1.2.3");
    // encType=SERIAL in the KVX answer gives 0.
    EXPECT_EQ(p.programEncType, 0);
    EXPECT_EQ(p.bridge.capturePA, "1F");  // the digits, without the encoder's "0x"
    EXPECT_EQ(moduleSettingsFor(p, ModuleKind::NDBS)->mode, "NDBS");
    EXPECT_EQ(moduleSettingsFor(p, ModuleKind::CAP)->mode, "CAP");
    EXPECT_EQ(p.universal.numberwaves, 1);
    EXPECT_EQ(p.universal.entries[0].wave, "ramp");
    EXPECT_EQ(p.universal.entries[0].maxstart, 20);
    // The caption module's repeats and V-chip code go where the main window looks for them.
    EXPECT_EQ(p.captionRepeats.vchip_repeat, 30);
    EXPECT_EQ(p.captionRepeats.tsid_repeat, 5);
    EXPECT_EQ(p.receivedVchipCode, 0x1Au);
    // Every source from LAN1 to BTEST got the pmag and baud from the answer asked for under its
    // own name.
    for (int index = DataSource::LAN1; index <= DataSource::BTEST; ++index) {
        EXPECT_EQ(streamSettingsFor(p, index).pmag, dataSources[index].blockKeyword);
        EXPECT_EQ(streamSettingsFor(p, index).baud, "9600");
    }
}

// Ten enabled modules show where module steps fall between the KVX step and the data sources.
TEST_F(SessionThreadTest, ProgressStepsComeInRequestOrder) {
    settings("port=com1\r\n");
    LineProbe& line = addLine();
    const std::vector<std::string> modules = {"NABRIDGE", "NDBS", "WDBS", "VITC", "WDBS2",
                                              "WINK",     "BRDL", "JTTX", "UNI",  "CAP"};
    queueDirectLogin(line.scripted);
    queueRetrieval(line.scripted, "0x0DFD", modules);
    // The step a write finds is the one reached since the previous write.
    std::vector<int> steps;
    // Runs on the session thread before each write.
    line.onWrite = [&](std::string_view) {
        const int step = session.sessionProgress.load();
        // Only changes are kept, so a step shared by several writes appears once.
        if (steps.empty() || steps.back() != step) {
            steps.push_back(step);
        }
    };

    ASSERT_EQ(run(), kSessionDone);

    // 7 is seen before 6 because the block that reports 7 is asked for before the one that reports
    // 6; from 14 on there is one step per data source up to 27.
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11, 12, 13};
    for (int step = 14; step <= 27; ++step) {
        expected.push_back(step);
    }
    EXPECT_EQ(steps, expected);
    // The blocks asked for match the order of the queued answers exactly.
    EXPECT_EQ(requestedBlocks(line), concat(concat({"Static", "KVX"}, modules), kDataSources));
}

TEST_F(SessionThreadTest, ModuleBlocksAreAskedForOnlyWhenEnabled) {
    struct Case {
        std::string enabled;
        std::vector<std::string> modules;
    };
    // Each mask paired with the modules the session must ask for, in order.
    const Case cases[] = {
        {"0x0004", {"NABRIDGE", "NDBS"}},  // the bridge brings NDBS along
        {"0x0", {}},
        {"0x0001", {"NDBS"}},
        {"0x0410", {"UNI", "CAP"}},
        {"0x0820", {"WDBS", "VITC"}},
        {"0xF000", {}},  // modules this configurator does not know
    };
    settings("port=com1\r\n");
    // The fixture and session are reused; each case gets its own line, and its block list is read
    // from that line only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        LineProbe& line = addLine();
        queueDirectLogin(line.scripted);
        queueRetrieval(line.scripted, c.enabled, c.modules);

        ASSERT_EQ(run(), kSessionDone);

        // Fewer modules than the mask enables would shift every answer by one and fail here as
        // well.
        EXPECT_EQ(requestedBlocks(line),
                  concat(concat({"Static", "KVX"}, c.modules), kDataSources));
    }
}

// A Static answer without Rev= makes the session ask for Static again after KVX.
TEST_F(SessionThreadTest, StaticIsAskedForAgainWhenItHadNoRevision) {
    settings("port=com1\r\n");
    LineProbe& line = addLine();
    queueDirectLogin(line.scripted);
    line.scripted.queueAnswer("Status\r\nEndStatus\r\n");
    line.scripted.queueAnswer(staticAnswer("0x0", false));
    line.scripted.queueAnswer(kKvxAnswer);
    // The second Static answer carries only Rev, so other fields must survive from the first.
    line.scripted.queueAnswer("Static\r\nRev=Q\r\nEndStatic\r\n");
    for (const std::string& name : kDataSources) {
        line.scripted.queueAnswer(dataSourceAnswer(name));
    }
    std::vector<int> stepsAtLan1;
    line.onWrite = [&](std::string_view text) {
        if (text == "LAN1\r\n") {
            stepsAtLan1.push_back(session.sessionProgress.load());
        }
    };

    ASSERT_EQ(run(), kSessionDone);

    const std::vector<Sent> all = sent(line);
    // Enough writes to reach past index 12.
    ASSERT_GE(all.size(), 15u);
    const std::vector<Sent> expected = {
        {4550, "KVX\r\n*\r\nEndKVX\r\n"},
        // The KVX answer 200 ms later, then 200 ms before and after the request.
        {4960, "Static\r\n"},
        {4960, "*\r\n"},
        {4960, "EndStatic\r\n"},
        {5170, "LAN1\r\n"},
    };
    // Writes 0 to 7 are the wake-up, the password, Status, EndStatus, Setup and the first Static
    // with its "*" and end, so index 8 is the KVX request.
    EXPECT_EQ(std::vector<Sent>(all.begin() + 8, all.begin() + 13), expected);
    // The second answer is parsed over the first.
    EXPECT_EQ(session.params.encoder.Rev, 'Q');
    // Fields absent from the second answer keep what the first gave.
    EXPECT_EQ(session.params.encoder.serialNumber, "1234");
    EXPECT_EQ(session.params.encoder.encoderType, "KVX5 VBI Data Encoder");
    // LAN1 is written once, with progress 3 at that moment.
    EXPECT_EQ(stepsAtLan1, std::vector<int>{3});
}

TEST_F(SessionThreadTest, RecordsAreZeroFilledBeforeParsingExceptTtx645AndBtest) {
    settings("port=com1\r\n");
    LineProbe& line = addLine();
    queueDirectLogin(line.scripted);
    queueRetrieval(line.scripted, "0x0415", {"NABRIDGE", "NDBS", "UNI", "CAP"});
    // Records are seeded with non-empty values before the run, so any clearing shows afterwards.
    Parameters& p = session.params;
    p.encoder.auxLinesField2 = "0xFF";
    p.bridge.capturemode = 7;
    moduleSettingsFor(p, ModuleKind::NDBS)->networkID = "77";
    // WINK is not enabled in this mask, so its record is never cleared.
    moduleSettingsFor(p, ModuleKind::WINK)->networkID = "77";
    // numberwaves=1 in the answer alone would leave entry 2 as it was; only a cleared record
    // empties it.
    p.universal.numberwaves = 3;
    p.universal.entries[2].wave = "old";
    // Sources are seeded on both sides of the exceptions to show where the clearing stops.
    for (const int index : {DataSource::LAN1, DataSource::LAN8, DataSource::PORTC,
                            DataSource::MODEM, DataSource::TTX645, DataSource::BTEST}) {
        streamSettingsFor(p, index).echo = "old";
    }

    ASSERT_EQ(run(), kSessionDone);

    EXPECT_EQ(p.encoder.auxLinesField2, "");
    EXPECT_EQ(p.bridge.capturemode, 0u);
    EXPECT_EQ(moduleSettingsFor(p, ModuleKind::NDBS)->networkID, "");
    EXPECT_EQ(p.universal.numberwaves, 1);
    EXPECT_EQ(p.universal.entries[2].wave, "");
    // A module that was not asked for keeps its record.
    EXPECT_EQ(moduleSettingsFor(p, ModuleKind::WINK)->networkID, "77");
    for (const int index :
         {DataSource::LAN1, DataSource::LAN8, DataSource::PORTC, DataSource::MODEM}) {
        EXPECT_EQ(streamSettingsFor(p, index).echo, "") << index;
    }
    // TTX645 and BTEST keep the seeded echo, yet their answers are still parsed over the old
    // record.
    for (const int index : {DataSource::TTX645, DataSource::BTEST}) {
        EXPECT_EQ(streamSettingsFor(p, index).echo, "old") << index;
        EXPECT_EQ(streamSettingsFor(p, index).pmag, dataSources[index].blockKeyword) << index;
    }
}

// ---------------------------------------------------------------------------------------------
// The modem

TEST_F(SessionThreadTest, ModemDialsWaitsForConnectAndLogsInWithoutLookingForThePrompt) {
    // No modemInit: "error" goes to the modem. The password comes from the settings.
    settings("port=com2\r\nmodem=true\r\nphoneNumber=5551234\r\nloginPassword=Secret7\r\n");
    // The dial succeeds on the third poll.
    LineProbe& line = addLine();
    line.scripted.queueAnswer("\r\nRING\r\n");
    line.scripted.queueAnswer("\r\nRING\r\n");
    line.scripted.queueAnswer("\r\nCONNECT 9600\r\n");
    line.scripted.queueAnswer("\r\nPassword ok\r\n");  // read after the password
    line.scripted.queueAnswer("\r\n");                 // read before the status poll
    queueRetrieval(line.scripted, "0x0", {});
    std::vector<int> steps;
    // Every write records the progress, so a step seen any number of times can be counted.
    line.onWrite = [&](std::string_view) { steps.push_back(session.sessionProgress.load()); };

    ASSERT_EQ(run(), kSessionDone);

    const std::vector<Sent> all = sent(line);
    ASSERT_GE(all.size(), 7u);
    // 1000 + 6000 = 7000 ms to the first poll; three polls each with a 10 ms read and 5000 ms
    // between them put the wake-up at 7000 + 3 × 10 + 2 × 5000 = 17030.
    const std::vector<Sent> expected = {
        {0, "error\r"},
        {1000, "ATDT5551234\r"},
        // 6000 ms, then polls 5000 ms apart: RING, RING, CONNECT.
        {17030, "\rlogin\r\r"},
        // 6000 ms and a purge, no prompt looked for.
        {23030, "Secret7\r\n"},
        // The answer's read, 1000 ms, the read before the poll, 200 + 200 ms.
        {24450, "Status\r\n"},
        {24450, "EndStatus\r\n"},
        {25660, "Setup\r\n"},
    };
    EXPECT_EQ(std::vector<Sent>(all.begin(), all.begin() + 7), expected);
    EXPECT_EQ(portsAskedFor, std::vector<std::string>{"com2"});
    // "Logged into Encoder" belongs to direct lines.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1), 0);
    // Mask 0x0 enables no modules.
    EXPECT_EQ(requestedBlocks(line), concat({"Static", "KVX"}, kDataSources));
}

TEST_F(SessionThreadTest, ModemWithoutConnectInFifteenPollsEndsWithMinus3) {
    settings("port=com1\r\nmodem=true\r\nmodemInit=ATZ\r\nphoneNumber=555\r\n");
    LineProbe& line = addLine();
    // Fifteen RINGs fill every poll the dial allows.
    for (int i = 0; i < 15; ++i) {
        line.scripted.queueAnswer("\r\nRING\r\n");
    }
    line.scripted.queueAnswer("\r\nCONNECT 9600\r\n");  // one poll too late

    EXPECT_EQ(run(), kSessionNoLogin);

    EXPECT_EQ(sent(line), (std::vector<Sent>{{0, "ATZ\r"}, {1000, "ATDT555\r"}}));
    // Exactly fifteen reads: the sixteenth answer is never taken.
    EXPECT_EQ(line.scripted.reads, 15);
    // 1000 + 6000 ms, then 15 polls of a read and 5000 ms; the port is purged and closed.
    EXPECT_EQ(lastPurgeTick(line), 7000u + 15u * (10u + 5000u));
    EXPECT_TRUE(line.closed);
    // A failed dial leaves the session without a serial link.
    EXPECT_FALSE(session.link.hasSerial());
}

// ---------------------------------------------------------------------------------------------
// Failures

// A modem that reports the call failed ends the dial at once, with what it answered; so does an
// encoder that refuses the password, directly or over the modem. The port is closed.
TEST_F(SessionThreadTest, FailedDialsAndRefusedPasswordsEndAtOnceSayingWhy) {
    struct Case {
        std::string name;
        std::string keys;
        std::vector<std::string> answers;
        int result;
        std::string answer;
        std::size_t sentCount;  // texts sent before the end
    };
    const std::string modem = "port=com1\r\nmodem=true\r\nmodemInit=ATZ\r\nphoneNumber=555\r\n";
    // The busy case puts the echo of the dial command before BUSY in one read. The modem cases
    // sent the init and the dial; a refusal over the modem also counts the wake-up and the
    // password.
    const std::vector<Case> cases = {
        {"busy",
         modem,
         {"\r\nRING\r\n", "ATDT555\r\r\nBUSY\r\n"},
         kSessionNoLogin,
         "The modem answered BUSY",
         2},
        {"no carrier",
         modem,
         {"\r\nNO CARRIER\r\n"},
         kSessionNoLogin,
         "The modem answered NO CARRIER",
         2},
        {"no dial tone",
         modem,
         {"\r\nNO DIALTONE\r\n"},
         kSessionNoLogin,
         "The modem answered NO DIALTONE",
         2},
        {"refused direct",
         "port=com1\r\n",
         {"\r\nKVX Login: ", "\r\nLogin incorrect\r\n"},
         kSessionLoginRefused,
         "The encoder answered \"Login incorrect\" to the login password (loginPassword in "
         "varlon.ini)",
         2},
        {"refused over the modem",
         modem,
         {"\r\nCONNECT 9600\r\n", "\r\nLogin incorrect\r\n"},
         kSessionLoginRefused,
         "The encoder answered \"Login incorrect\" to the login password (loginPassword in "
         "varlon.ini)",
         4},
        {"refused late over the modem",
         modem,
         {"\r\nCONNECT 9600\r\n", "\r\n", "\r\nLogin incorrect\r\n"},
         kSessionLoginRefused,
         "The encoder answered \"Login incorrect\" to the login password (loginPassword in "
         "varlon.ini)",
         4},
    };
    // The fixture is reused; each case rewrites the settings and takes a fresh line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings(c.keys);
        LineProbe& line = addLine();
        for (const std::string& answer : c.answers) {
            line.scripted.queueAnswer(answer);
        }
        // The clock keeps running across cases, so time is measured from this case's start.
        const std::uint32_t start = clock.tickCount();

        EXPECT_EQ(run(), c.result);

        // failureAnswer holds the text of this run's failure, replaced on each run.
        EXPECT_EQ(session.sessionThread.failureAnswer(), c.answer);
        EXPECT_EQ(sent(line).size(), c.sentCount);
        EXPECT_TRUE(line.closed);
        EXPECT_FALSE(session.link.hasSerial());
        // Not the minute of the polls, nor the status poll's 42 s.
        EXPECT_LT(clock.tickCount() - start, 20000u);
    }
}

TEST_F(SessionThreadTest, NoPortSettingEndsWithMinus2BeforeAnyPortIsOpened) {
    // A missing file, a file without a port key and a port given as "error" must all end the same
    // way.
    const char* files[] = {nullptr, "modem=false\r\n", "port=error\r\n"};
    for (const char* keys : files) {
        SCOPED_TRACE(keys == nullptr ? "no varlon.ini" : keys);
        if (keys != nullptr) {
            settings(keys);
        }
        EXPECT_EQ(run(), kSessionNoPortSetting);
        // portsAskedFor gathers across the three runs, so it stays empty only if none tried to
        // open a port.
        EXPECT_TRUE(portsAskedFor.empty());
        // Without an open attempt there is no open error to report.
        EXPECT_FALSE(session.sessionThread.openError().has_value());
    }
}

TEST_F(SessionThreadTest, APortThatCannotBeOpenedEndsWithMinus1AndTellsWhy) {
    settings("port=/dev/ttyUSB7\r\n");
    // Replaces the fixture's opener: it fills the error as a real opener would and returns no
    // port.
    session.openSerialPort = [](const std::string& port,
                                SerialOpenError& error) -> std::unique_ptr<SerialPort> {
        error = {EACCES, port, "permission denied (add the user to group dialout)"};
        return nullptr;
    };

    EXPECT_EQ(run(), kSessionPortFailed);

    // The session keeps the opener's error for the dialog to show.
    const std::optional<SerialOpenError> error = session.sessionThread.openError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, EACCES);
    EXPECT_EQ(error->device, "/dev/ttyUSB7");
    EXPECT_EQ(error->reason, "permission denied (add the user to group dialout)");

    // The next attempt starts without the old reason.
    settings("modem=false\r\n");
    EXPECT_EQ(run(), kSessionNoPortSetting);
    EXPECT_FALSE(session.sessionThread.openError().has_value());
}

// The real termios opener, with no port; each name must fail with the device it tried and a
// non-zero code.
TEST(TermiosOpener, NamesTheDeviceAndTheReasonWhenThereIsNoDevice) {
    ManualClock clock;
    const SerialPortOpener open = termiosOpener(clock);
    struct Case {
        std::string port;
        std::string device;
    };
    // An empty Com field leaves "com"; a path is tried as it stands.
    const Case cases[] = {
        {"com", "com"}, {"lpt1", "lpt1"}, {"/nonexistent/tty", "/nonexistent/tty"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        SerialOpenError error;
        // A failed open returns null and fills the error out-parameter.
        EXPECT_EQ(open(c.port, error), nullptr);
        EXPECT_EQ(error.device, c.device);
        EXPECT_EQ(error.reason, "no such device");
        EXPECT_NE(error.code, 0);
    }
}

// The real opener reached through a whole run: the error it fills must reach openError.
TEST_F(SessionThreadTest, TheProductionOpenerReportsAnEmptyComField) {
    settings("port=com\r\n");
    // Overrides the fixture's opener, so no line is handed out.
    session.openSerialPort = termiosOpener(clock);

    EXPECT_EQ(run(), kSessionPortFailed);

    const std::optional<SerialOpenError> error = session.sessionThread.openError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->device, "com");
    EXPECT_EQ(error->reason, "no such device");
}

TEST_F(SessionThreadTest, NoLoginPromptInSixReadsEndsWithMinus3) {
    settings("port=com1\r\n");
    // No answers are queued, so every read comes back empty.
    LineProbe& line = addLine();  // silent

    EXPECT_EQ(run(), kSessionNoLogin);

    EXPECT_EQ(sent(line), (std::vector<Sent>{{0, "\rlogin\r\r"}}));
    // The prompt search gives up after the sixth read, which puts the final purge at 6 × 1805 =
    // 10830.
    EXPECT_EQ(line.scripted.reads, 6);
    // Six times a second's wait and a silent read of 400 bytes (2 ms per byte plus 5 ms).
    EXPECT_EQ(lastPurgeTick(line), 6u * (1000u + 805u));
    EXPECT_TRUE(line.closed);
    // "Logged into Encoder" is never reached, so progress stays 0.
    EXPECT_EQ(session.sessionProgress.load(), 0);
}

TEST_F(SessionThreadTest, ThirtySilentStatusTriesEndWithMinus4) {
    settings("port=com1\r\n");
    LineProbe& line = addLine();
    queueDirectLogin(line.scripted);

    EXPECT_EQ(run(), kSessionNoStatus);

    std::vector<Sent> expected = {{0, "\rlogin\r\r"}, {2020, "JQM4OPENUP\r\n"}};
    // Each try: 200 ms, purge, 200 ms, the request, 1000 ms, a silent read.
    for (std::uint32_t attempt = 0; attempt < 30; ++attempt) {
        // Each try is 200 + 200 + 1000 + 805 = 2205 ms, the 805 being a silent 400-byte read as in
        // the prompt test; try 0 starts at 2530, so its request goes out at 2930, as in the full
        // run.
        const std::uint32_t tick = 2530 + attempt * 2205 + 400;
        expected.push_back({tick, "Status\r\n"});
        expected.push_back({tick, "EndStatus\r\n"});
    }
    EXPECT_EQ(sent(line), expected);
    // The purge ends the thirtieth try: 2530 + 30 × 2205 = 68680.
    EXPECT_EQ(lastPurgeTick(line), 2530u + 30u * 2205u);
    EXPECT_TRUE(line.closed);
}

TEST_F(SessionThreadTest, AnExclamationMarkInTheStatusEndsWithMinus5BeforeSetup) {
    settings("port=com1\r\n");
    LineProbe& line = addLine();
    queueDirectLogin(line.scripted);
    // The "!" in the status answer is what ends the run; the Static answer is queued only so there
    // is something left unread.
    line.scripted.queueAnswer("Status\r\nunknown command!\r\n");
    line.scripted.queueAnswer(staticAnswer("0x0"));

    EXPECT_EQ(run(), kSessionOlderSoftware);

    const std::vector<Sent> all = sent(line);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().text, "EndStatus\r\n");
    EXPECT_EQ(countSent(line, "Status\r\n"), 1);
    // The four reads are the echo, the prompt, the read after the password and the status answer.
    EXPECT_EQ(line.scripted.reads, 4);  // the Static answer is never read
    EXPECT_TRUE(line.closed);
    // The step reached before the run ends.
    EXPECT_EQ(session.sessionProgress.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Stopping a run the dialog gave up on

TEST_F(SessionThreadTest, AStopDuringTheStatusPollEndsTheRunAtItsNextWait) {
    settings("port=com1\r\n");
    LineProbe& line = addLine();
    queueDirectLogin(line.scripted);
    int statusRequests = 0;
    Gate gate;
    // Only status requests move the counter; the retries of a silent status poll each add one.
    line.onWrite = [&](std::string_view text) { statusRequests += text == "Status\r\n"; };
    line.onRead = [&] {
        // Blocks only the first read after the third request; the reached check keeps later reads
        // from waiting again.
        if (statusRequests == 3 && !gate.reached) {
            gate.block();
        }
    };

    session.sessionThread.start();
    ASSERT_TRUE(gate.waitUntilReached());
    // Stop is asked while the session thread is inside a read; releasing the gate lets that read
    // finish so the stop can be seen.
    session.sessionThread.stop();
    gate.released = true;
    session.sessionThread.join();

    // No result: the dialog has moved on.
    EXPECT_EQ(session.sessionResult.load(), kSessionRunning);
    EXPECT_EQ(countSent(line, "Status\r\n"), 3);
    EXPECT_EQ(countSent(line, "Setup\r\n"), 0);
    // The port is purged and closed right after the read that was under way.
    ASSERT_GE(line.events.size(), 2u);
    const LinkEvent& last = line.events.back();
    const LinkEvent& before = line.events[line.events.size() - 2];
    EXPECT_EQ(last.kind, LinkEvent::Kind::Purge);
    EXPECT_EQ(before.kind, LinkEvent::Kind::Read);
    // The same tick: the session purges at once after the read, without serving any wait.
    EXPECT_EQ(last.tick, before.tick);
    EXPECT_TRUE(line.closed);
    EXPECT_FALSE(session.link.hasSerial());
}

// A stop during a block's marker reads ends the run without waiting out the rest of them.
TEST_F(SessionThreadTest, AStopDuringABlockEndsTheMarkerReadsEarly) {
    settings("port=com1\r\n");
    LineProbe& line = addLine();
    queueDirectLogin(line.scripted);
    line.scripted.queueAnswer("Status\r\nEndStatus\r\n");
    line.scripted.queueAnswer(staticAnswer("0x0"));
    // The KVX block never comes.
    bool kvxAsked = false;
    int readsForKvx = 0;
    line.onWrite = [&](std::string_view text) { kvxAsked = kvxAsked || text.starts_with("KVX"); };
    // The stop is set in the hook of the third read after the KVX request, before that read; the
    // count must stay at 3, so no further read follows.
    line.onRead = [&] {
        if (kvxAsked && ++readsForKvx == 3) {
            session.sessionThread.stop();
        }
    };

    session.sessionThread.start();
    session.sessionThread.join();

    EXPECT_EQ(readsForKvx, 3);
    EXPECT_EQ(session.sessionResult.load(), kSessionRunning);
    EXPECT_EQ(requestedBlocks(line), (std::vector<std::string>{"Static", "KVX"}));
    // The Static answer parsed before the stop is kept.
    EXPECT_EQ(session.params.encoder.software, "47-319-990");
    EXPECT_TRUE(line.closed);
}

// A run stopped after "Setup" closes the bracket before it lets go of the port, so the encoder
// is not left inside a transaction; a run stopped before "Setup" has no bracket to close.
TEST_F(SessionThreadTest, AStopInsideTheSetupBracketSendsEndSetupBeforeThePortCloses) {
    struct Case {
        std::string stopAfter;  // the run is stopped at the first read after this request
        std::string lastWrite;  // before the port closes
    };
    // The Status case ends before Setup, so its last write is EndStatus and no bracket is closed.
    const Case cases[] = {
        {"Status\r\n", "EndStatus\r\n"},
        {"Static\r\n", "EndSetup\r\n"},
        {"\r\nCAP\r\n", "EndSetup\r\n"},
        {"BTEST\r\n", "EndSetup\r\n"},
    };
    settings("port=com1\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(escaped(c.stopAfter));
        LineProbe& line = addLine();
        queueDirectLogin(line.scripted);
        // The mask enables CAP alone, so the CAP case stops inside a module block.
        queueRetrieval(line.scripted, "0x0010", {"CAP"});
        bool asked = false;
        // asked stays true once the text has been written, so the first read after it stops the
        // run.
        line.onWrite = [&](std::string_view text) { asked = asked || text == c.stopAfter; };
        line.onRead = [&] {
            if (asked) {
                session.sessionThread.stop();
            }
        };
        std::vector<Sent> sentBeforeClose;
        // Taken in the port's destructor, so it holds exactly what was sent before the close.
        line.onClose = [&] { sentBeforeClose = sent(line); };

        session.sessionThread.start();
        session.sessionThread.join();

        EXPECT_EQ(session.sessionResult.load(), kSessionRunning);
        EXPECT_TRUE(line.closed);
        ASSERT_FALSE(sentBeforeClose.empty());
        EXPECT_EQ(sentBeforeClose.back().text, c.lastWrite);
        EXPECT_EQ(countSent(line, "EndSetup\r\n"), c.lastWrite == "EndSetup\r\n" ? 1 : 0);
        // Nothing is written after the port is closed.
        EXPECT_EQ(sent(line), sentBeforeClose);
    }
}

// A second start while a run is still going must stop and join that run before its own run opens a
// port.
TEST_F(SessionThreadTest, StartStopsAndJoinsARunStillGoingBeforeItOpensThePortAgain) {
    settings("port=com1\r\n");
    LineProbe& first = addLine();
    LineProbe& second = addLine();
    // Only the second line gets answers; the first is held at its first read.
    queueDirectLogin(second.scripted);
    queueRetrieval(second.scripted, "0x0", {});
    std::mutex orderMutex;
    std::vector<std::string> order;
    // Called from the session thread and read here after the joins, so every note is taken under
    // the lock.
    const auto note = [&](std::string what) {
        const std::lock_guard lock(orderMutex);
        order.push_back(std::move(what));
    };
    Gate gate;
    first.onWrite = [&](std::string_view) { note("first writes"); };
    // Holds the first run inside its first read.
    first.onRead = [&] { gate.block(); };
    first.onClose = [&] { note("first closed"); };
    second.onWrite = [&](std::string_view) { note("second writes"); };

    session.sessionThread.start();
    ASSERT_TRUE(gate.waitUntilReached());
    // Without a stop the first run would go on reading; without a join both would hold a port.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.released = true;
    });
    session.sessionThread.start();
    release.join();
    session.sessionThread.join();

    EXPECT_EQ(session.sessionResult.load(), kSessionDone);
    // The first run never gets to a second read.
    EXPECT_EQ(first.scripted.reads, 1);
    // The first run closes its port before the second one writes anything.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "first writes");
    EXPECT_EQ(order[1], "first closed");
    EXPECT_EQ(order[2], "second writes");
    // The finished second run keeps its port open.
    EXPECT_FALSE(second.closed);
}

// ---------------------------------------------------------------------------------------------
// Against the encoder simulator on a pseudo-terminal

// The simulator runs at the same scale as the session's clock.
constexpr double kTimeScale = 0.05;
// The whole environment given to the simulator process.
constexpr const char* kTimeScaleSetting = "VARLON_TIME_SCALE=0.05";

// kvxsim serving a KVX3 serial line, optionally behind its Hayes modem, at the test's time scale.
class SimulatedLine {
  public:
    // Spawns the simulator on a pseudo-terminal at link_ and waits, for up to ten seconds of real
    // time, for it to create the ready file.
    SimulatedLine(const test::TempDir& dir, bool modem)
        : link_(dir.path() / "line"),
          transcript_(dir.path() / "transcript.log"),
          ready_(dir.path() / "ready") {
        std::vector<std::string> args = {KVXSIM_PATH,    "--no-tcp",           "--pty",
                                         link_.string(), "--builtin",          "kvx3-serial",
                                         "--transcript", transcript_.string(), "--ready-file",
                                         ready_.string()};
        if (modem) {
            args.push_back("--modem");
        }
        // Passed as the child's only environment entry.
        std::string environment = kTimeScaleSetting;
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp = {environment.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The simulator's standard output and error go to /dev/null so they stay out of the test
        // output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // A failed spawn leaves pid_ at -1, so ready() reports false and the destructor signals
        // nothing.
        if (posix_spawn(&pid_, KVXSIM_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && !std::filesystem::exists(ready_) &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Terminates the simulator and reaps it with waitpid so no zombie is left.
    ~SimulatedLine() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    // True only once the process was spawned and has written its ready file.
    bool ready() const { return pid_ > 0 && std::filesystem::exists(ready_); }
    const std::filesystem::path& device() const { return link_; }

    // What the encoder received, chunk after chunk, as the transcript writes it, once `last`
    // has come (the simulator writes a chunk to its transcript after it has taken it).
    std::string receivedUpTo(std::string_view last) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string all = received();
        while (all.find(last) == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            all = received();
        }
        return all;
    }

  private:
    // Keeps only lines with " rx " and a quoted text, joining what lies between the first and the
    // last quote.
    std::string received() const {
        std::ifstream in(transcript_);
        std::string line;
        std::string all;
        while (std::getline(in, line)) {
            const std::size_t open = line.find('"');
            if (line.find(" rx ") != std::string::npos && open != std::string::npos) {
                all += line.substr(open + 1, line.rfind('"') - open - 1);
            }
        }
        return all;
    }

    std::filesystem::path link_;
    std::filesystem::path transcript_;
    std::filesystem::path ready_;
    pid_t pid_ = -1;
};

// The same retrieval, once directly and once behind the simulator's modem, against a simulated
// encoder.
TEST(SessionThreadSimulator, RetrievesAKvx3OverThePseudoTerminal) {
    for (const bool modem : {false, true}) {
        SCOPED_TRACE(modem ? "modem" : "direct");
        test::TempDir dir;
        SimulatedLine line(dir, modem);
        ASSERT_TRUE(line.ready());
        // Runs at the same scale as the simulator, so the session's waits and the simulator's
        // timing agree.
        SteadyClock clock(kTimeScale);
        Session session(clock, dir.path());
        // Written after the session is built; the settings are read only when the run starts.
        dir.write("varlon.ini", "[varlon]\r\nport=" + line.device().string() +
                                    "\r\nmodem=" + (modem ? "true" : "false") +
                                    "\r\nmodemInit=ATZ\r\nphoneNumber=5551234\r\n");

        session.sessionThread.start();
        session.sessionThread.join();

        // Stops this pass if the run failed, before checking what the encoder received.
        ASSERT_EQ(session.sessionResult.load(), kSessionDone);
        EXPECT_EQ(session.params.encoder.encoderType, "KVX3 VBI Data Encoder");
        EXPECT_EQ(session.params.encoder.Rev, 'H');
        EXPECT_EQ(session.params.encoder.modulesEnabled, "0x0831");
        EXPECT_TRUE(session.link.hasSerial());

        // Every request in order (the transcript writes CR and LF as \r and \n), and the
        // modules the encoder has enabled only.
        const std::string received = line.receivedUpTo("EndSetup");
        // The transcript must hold this literal text at the point where the password was taken.
        std::vector<std::string> expected = {"\\rlogin\\r\\r",
                                             "<password>",
                                             "Status\\r\\nEndStatus\\r\\n",
                                             "Setup\\r\\n",
                                             "Static\\r\\n*\\r\\nEndStatic\\r\\n",
                                             "KVX\\r\\n*\\r\\nEndKVX\\r\\n",
                                             "\\r\\nNDBS\\r\\n",
                                             "\\r\\nWDBS\\r\\n",
                                             "\\r\\nVITC\\r\\n",
                                             "\\r\\nCAP\\r\\n"};
        for (const std::string& name : kDataSources) {
            expected.push_back(name + "\\r\\n*\\r\\nEnd" + name + "\\r\\n");
        }
        expected.push_back("EndSetup\\r\\n");
        // Each request is searched for after the end of the previous match, so the list must
        // appear in this order.
        std::size_t at = 0;
        for (const std::string& request : expected) {
            const std::size_t found = received.find(request, at);
            EXPECT_NE(found, std::string::npos) << request << " after position " << at;
            // On a miss the position stays put, so the remaining requests are still checked.
            at = found == std::string::npos ? at : found + request.size();
        }
        // The bridge is not enabled on this encoder and must never be requested.
        EXPECT_EQ(received.find("NABRIDGE"), std::string::npos);
    }
}

}  // namespace
}  // namespace kvx
