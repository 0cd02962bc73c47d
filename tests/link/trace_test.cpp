#include "link/trace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/encoder_link.h"
#include "link/settings.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"
#include "support/trace_reader.h"

namespace kvx {
namespace {

using test::LinkEvent;
using test::readFile;
using test::RecordingSocket;
using test::ScriptedSerialPort;

// What a stream shows when it is passed in the given pieces, and the most it held back after a
// piece.
struct Shown {
    std::string text;
    std::size_t mostHeld = 0;
};

Shown passInPieces(const std::vector<std::string>& secrets, const std::string& stream,
                   const std::vector<std::size_t>& cuts) {
    SecretRedactor redactor;
    Shown shown;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        shown.text += redactor.pass(std::string_view(stream).substr(from, cut - from), secrets);
        shown.mostHeld = std::max(shown.mostHeld, redactor.heldBack());
        from = cut;
    }
    shown.text += redactor.pass(std::string_view(stream).substr(from), secrets);
    shown.mostHeld = std::max(shown.mostHeld, redactor.heldBack());
    shown.text += redactor.flush(secrets);
    return shown;
}

TEST(SecretRedactor, EveryCutOfAStreamShowsTheSameText) {
    struct Case {
        std::vector<std::string> secrets;
        std::string stream;
        std::string shown;
    };
    const Case cases[] = {
        // The serial login, and an encoder that echoes it.
        {{"JQM4OPENUP"},
         "\rlogin\r\rJQM4OPENUP\r\nJQM4OPENUP\r\nLogin ok",
         "\rlogin\r\r<password>\r\n<password>\r\nLogin ok"},
        // Starts of the password that do not go on as the password are shown as they are.
        {{"JQM4OPENUP"}, "JQM4OPENUXJJQM4OPENUPJQM4", "JQM4OPENUXJ<password>JQM4"},
        // The TCP login: a name that starts the password, words run together.
        {{"zuf", "zufmaqet"}, "Loginzufmaqetzuf~zu", "Login<password><password>~zu"},
        // A secret that overlaps itself.
        {{"aab"}, "aaabaab", "a<password><password>"},
        // Binary noise around the secret.
        {{"pw"}, std::string("\0\xffpw\0", 5), std::string("\0\xff<password>\0", 13)},
        {{}, "nothing to hide", "nothing to hide"},
    };
    for (const Case& c : cases) {
        std::size_t longest = 0;
        for (const std::string& secret : c.secrets) {
            longest = std::max(longest, secret.size());
        }
        const std::size_t canHold = longest == 0 ? 0 : longest - 1;
        const std::size_t n = c.stream.size();
        const auto check = [&](const std::vector<std::size_t>& cuts) {
            const Shown shown = passInPieces(c.secrets, c.stream, cuts);
            EXPECT_EQ(shown.text, c.shown) << c.stream << " cut " << ::testing::PrintToString(cuts);
            EXPECT_LE(shown.mostHeld, canHold) << c.stream;
        };
        check({});
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < n; ++i) {
            everyByte.push_back(i);
            for (std::size_t j = i; j < n; ++j) {
                check({i, j});
            }
        }
        check(everyByte);
    }
}

// A trace file in a fresh directory on a manual clock, and a link that traces to it.
class TraceTest : public ::testing::Test {
  protected:
    TraceTest() { link.setTrace(openTrace(file)); }

    std::shared_ptr<Trace> openTrace(const std::filesystem::path& path) {
        std::string error;
        auto trace = Trace::open(
            path, clock, [this](const std::string& text) { complaints.push_back(text); }, error);
        EXPECT_NE(trace, nullptr) << error;
        return trace;
    }

    std::string traceText() const { return readFile(file); }

    test::TempDir dir;
    std::filesystem::path file = dir.path() / "trace.log";
    ManualClock clock{5000};
    std::vector<std::string> complaints;
    std::vector<LinkEvent> events;
    EncoderLink link{clock};
};

TEST_F(TraceTest, SerialPasswordIsHiddenWhateverTheReadsWhileTheWireKeepsIt) {
    auto port = std::make_unique<ScriptedSerialPort>(clock, &events);
    ScriptedSerialPort* scripted = port.get();
    link.attachSerial(std::move(port), kTraceModem);
    link.SendText("\rlogin\r\r");
    link.keepSecret("JQM4OPENUP");
    link.SendText("JQM4OPENUP\r\n");
    // The encoder echoes the password in pieces; the last one ends in what may start it again.
    for (const char* piece : {"JQM4", "OPEN", "UP\r\nLogin ok\r\nJQM"}) {
        scripted->queueAnswer(piece);
        link.ReadAvailable(400);
    }
    clock.advance(100);
    link.closeSerial();

    // Each line is the chunk's time since the trace opened; the pieces of the password show as
    // one "<password>" in the chunk that completed it, and the held "JQM" at the close.
    EXPECT_EQ(traceText(),
              "0 tx modem \"\\rlogin\\r\\r\"\n"
              "0 tx modem \"<password>\\r\\n\"\n"
              "30 rx modem \"<password>\\r\\nLogin ok\\r\\n\"\n"
              "130 rx modem \"JQM\"\n");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1].bytes, "JQM4OPENUP\r\n");
    EXPECT_EQ(link.receiveBuffer().text(), "UP\r\nLogin ok\r\nJQM");
    EXPECT_TRUE(complaints.empty());
}

TEST_F(TraceTest, TcpShowsEachChunkAsTheSocketTookIt) {
    auto socket = std::make_unique<RecordingSocket>(clock);
    RecordingSocket* recording = socket.get();
    link.attachTcp(std::move(socket), kTraceLanConfig);
    // The connection path finds its own socket behind the trace.
    EXPECT_EQ(link.tcpSocket(), recording);

    recording->acceptAtMost = 3;
    link.SendText("Login\r\n");
    recording->queueChunk("Kelvra\r\n");
    clock.advance(7);
    link.ReadChunk();
    EXPECT_EQ(recording->sent, "Login\r\n");
    link.closeTcp();

    EXPECT_EQ(traceText(),
              "0 tx lan-config \"Log\"\n"
              "0 tx lan-config \"in\\r\"\n"
              "0 tx lan-config \"\\n\"\n"
              "7 rx lan-config \"Kelvra\\r\\n\"\n");
    EXPECT_EQ(link.tcpSocket(), nullptr);
}

TEST_F(TraceTest, EveryConnectionKeepsItsOwnHeldBytes) {
    link.keepSecret("maqet");
    auto first = std::make_unique<RecordingSocket>(clock);
    RecordingSocket* socket = first.get();
    link.attachTcp(std::move(first), kTraceTcp);
    link.SendText("maq");
    EXPECT_EQ(socket->sent, "maq");
    // A new connection replaces the first: the first's held bytes are shown, as they stand.
    link.attachTcp(std::make_unique<RecordingSocket>(clock), kTraceLanFeedback);
    link.SendText("et");

    EXPECT_EQ(traceText(),
              "0 tx tcp \"maq\"\n"
              "0 tx lan-feedback \"et\"\n");
}

TEST_F(TraceTest, AFileThatFailsIsReportedOnceAndTheLinkGoesOn) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full to fill";
    }
    EncoderLink full{clock};
    full.setTrace(openTrace("/dev/full"));
    auto socket = std::make_unique<RecordingSocket>(clock);
    RecordingSocket* recording = socket.get();
    full.attachTcp(std::move(socket), kTraceTcp);

    full.SendText("Start");
    full.SendText("~");

    EXPECT_EQ(recording->sent, "Start~");
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0],
              "cannot write the trace /dev/full: No space left on device; tracing stops");
}

TEST_F(TraceTest, FileIsTheOwnersAloneAndKeepsWhatEarlierRunsWrote) {
    {
        EncoderLink earlier{clock};
        earlier.setTrace(openTrace(file));
        earlier.attachTcp(std::make_unique<RecordingSocket>(clock), kTraceTcp);
        earlier.SendText("first run");
    }
    link.attachTcp(std::make_unique<RecordingSocket>(clock), kTraceTcp);
    link.SendText("second run");

    const auto lines = test::parseTrace(traceText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].bytes, "first run");
    EXPECT_EQ(lines[1].bytes, "second run");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(TraceTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    std::string error;
    const auto trace = Trace::open(dir.path() / "missing" / "trace.log", clock, {}, error);

    EXPECT_EQ(trace, nullptr);
    EXPECT_EQ(error, "cannot open the trace " + (dir.path() / "missing" / "trace.log").string() +
                         ": No such file or directory");
}

// The session thread's serial line and the window thread's socket trace at the same time.
TEST_F(TraceTest, TwoThreadsWriteWholeLines) {
    constexpr int kChunks = 200;
    link.keepSecret("JQM4OPENUP");
    EncoderLink window{clock};
    window.setTrace(openTrace(file));
    link.attachSerial(std::make_unique<ScriptedSerialPort>(clock), kTraceSerial);
    window.attachTcp(std::make_unique<RecordingSocket>(clock), kTraceLanFeedback);
    std::thread session([this] {
        for (int i = 0; i < kChunks; ++i) {
            link.SendText("JQM4OPENUP\r\n");
        }
    });
    for (int i = 0; i < kChunks; ++i) {
        window.SendText("LAN1\r\n");
    }
    session.join();

    const auto lines = test::parseTrace(traceText());
    EXPECT_EQ(lines.size(), 2u * kChunks);
    EXPECT_EQ(test::traced(lines, true, "serial").find("JQM4"), std::string::npos);
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const test::TraceLine& line) {
                                        return line.bytes == "LAN1\r\n" &&
                                               line.connection == "lan-feedback";
                                    }),
              kChunks);
}

TEST(TraceSettings, TheKeyNamesAFileRelativeToTheHome) {
    struct Case {
        std::string ini;
        std::string expected;  // "{HOME}" stands for the home directory
    };
    const Case cases[] = {
        {"[varlon]\ntrace=run.log\n", "{HOME}/run.log"},
        {"[varlon]\ntrace=logs/run.log\n", "{HOME}/logs/run.log"},
        {"[varlon]\ntrace=/var/tmp/run.log\n", "/var/tmp/run.log"},
        {"[varlon]\ntrace=\n", ""},
        {"[varlon]\nport=com1\n", ""},
    };
    for (const Case& c : cases) {
        test::TempDir home;
        home.write("varlon.ini", c.ini);
        std::string expected = c.expected;
        if (expected.starts_with("{HOME}")) {
            expected = home.path().string() + expected.substr(6);
        }
        EXPECT_EQ(Settings(home.path()).traceFile().string(), expected) << c.ini;
    }
}

}  // namespace
}  // namespace kvx
