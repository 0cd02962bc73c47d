// End-to-end tests of the kvxsim program: the real binary, driven over loopback TCP and its
// pseudo-terminal with plain POSIX calls, as any configurator would reach it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/encoder_state.h"
#include "support/temp_dir.h"
#include "support/transcript_reader.h"

// The test's own environment, passed on to the spawned program apart from the keys the caller
// sets.
extern char** environ;

namespace kvx::sim {
namespace {

using test::readFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a test waits for something that should come. It only matters when it does not.
constexpr auto kPatience = 10s;
// How long a test listens for something that must not come.
constexpr auto kQuietTime = 300ms;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The built-in profile parsed as the program serves it. An unknown name or text that does not
// parse fails the test and gives an empty state.
EncoderState loadBuiltin(std::string_view name = kDefaultProfileName) {
    std::string error;
    auto state = EncoderState::parse(builtinProfile(name).value_or(""), error);
    EXPECT_TRUE(state) << error;
    return state ? std::move(*state) : EncoderState{};
}

// The exact bytes a block answers when asked with the spelling asked. A missing block fails the
// test and gives an empty string.
std::string answerOf(const EncoderState& state, std::string_view name, std::string_view asked) {
    const Block* block = state.find(name);
    EXPECT_NE(block, nullptr) << name;
    return block != nullptr ? block->answer(asked) : std::string();
}

std::vector<test::TranscriptLine> readTranscript(const fs::path& file) {
    return test::parseTranscript(readFile(file));
}

// Everything sent in the transcript, in order.
std::string allSent(const std::vector<test::TranscriptLine>& lines) {
    std::string all;
    for (const test::TranscriptLine& line : lines) {
        if (!line.received) {
            all += line.bytes;
        }
    }
    return all;
}

// Checks done every 5 ms until it holds or kPatience passes; true means it held.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Starts the program with the arguments, stdout and stderr going to files of `dir`, with
// VARLON_TIME_SCALE=0.05 unless `environment` sets it.
pid_t spawnKvxsim(const test::TempDir& dir, const std::string& name,
                  const std::vector<std::string>& args,
                  const std::vector<std::string>& environment) {
    // Key of a NAME=value entry; an entry without "=" is all key.
    const auto keyOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env = environment;
    // Adds the default time scale only when the caller gave none, so a test can set its own.
    if (std::none_of(env.begin(), env.end(),
                     [&](const std::string& e) { return keyOf(e) == "VARLON_TIME_SCALE"; })) {
        env.push_back("VARLON_TIME_SCALE=0.05");
    }
    std::vector<std::string> keep;
    // Inherited entries whose key the caller also sets are dropped, so each key appears once, with
    // the caller's value.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (std::none_of(env.begin(), env.end(),
                         [&](const std::string& mine) { return keyOf(mine) == keyOf(entry); })) {
            keep.push_back(entry);
        }
    }
    keep.insert(keep.end(), env.begin(), env.end());

    // argv and envp point into program, argsCopy and keep, all of which outlive posix_spawn. args
    // is copied because a const string gives no writable char*.
    std::vector<char*> argv;
    std::string program = KVXSIM_PATH;
    argv.push_back(program.data());
    std::vector<std::string> argsCopy = args;
    for (std::string& arg : argsCopy) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : keep) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null, so the program never waits on the test's terminal. stdout and stderr
    // go to name.out and name.err, truncated on open, for the test to read later.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (dir.path() / (name + ".out")).string();
    const std::string err = (dir.path() / (name + ".err")).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << program;
    return rc == 0 ? pid : -1;
}

// The exit status of the process, or -1 when it has not ended within the patience (it is killed
// then).
int waitForExit(pid_t pid) {
    int status = 0;
    // waitpid with WNOHANG returns pid only once the child has ended, and that call also reaps it.
    const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // A death by signal is reported as 128 plus the signal number, so a killed program is told
    // apart from exit 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Result of one run; status stays -1 when the program could not be started.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end (for commands that do not serve).
Finished runKvxsim(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}) {
    // A directory of its own for each run. It is removed when dir goes out of scope on return,
    // after the output files have been read.
    test::TempDir dir;
    Finished result;
    const pid_t pid = spawnKvxsim(dir, "run", args, environment);
    if (pid < 0) {
        return result;
    }
    result.status = waitForExit(pid);
    result.out = readFile(dir.path() / "run.out");
    result.err = readFile(dir.path() / "run.err");
    return result;
}

// A running simulator: started in the constructor, which waits for its ready file; stopped
// with SIGTERM when the test is done with it.
class Kvxsim {
  public:
    Kvxsim(const test::TempDir& dir, std::vector<std::string> args,
           const std::vector<std::string>& environment = {})
        : dir_(dir), name_(unusedName(dir)) {
        // The program writes its ready line to this file once it is serving. The wait ends when
        // the file appears or the program ends early, and waitpid reaps it in that case.
        const fs::path readyFile = dir.path() / (name_ + ".ready");
        args.push_back("--ready-file");
        args.push_back(readyFile.string());
        pid_ = spawnKvxsim(dir, name_, args, environment);
        int status = 0;
        const bool ready =
            pid_ > 0 && waitUntil([&] {
                return fs::exists(readyFile) || ::waitpid(pid_, &status, WNOHANG) == pid_;
            });
        // Checked again because the wait also ends when the program exits without getting ready.
        if (!fs::exists(readyFile)) {
            ADD_FAILURE() << "kvxsim did not get ready (" << (ready ? "it ended" : "time-out")
                          << "): " << errors();
            return;
        }
        readyLine_ = readFile(readyFile);
        // The ready line is also everything the program has written to stdout so far.
        EXPECT_EQ(readFile(dir.path() / (name_ + ".out")), readyLine_);
    }

    ~Kvxsim() {
        if (pid_ > 0) {
            stop();
        }
    }

    const std::string& readyLine() const { return readyLine_; }

    // The port of a field ("feedback" or "config") of the ready line, 0 when it has none.
    std::uint16_t port(const std::string& field) const {
        const std::size_t at = readyLine_.find(" " + field + "=");
        if (at == std::string::npos) {
            return 0;
        }
        const std::size_t colon = readyLine_.find(':', at);
        return static_cast<std::uint16_t>(std::stoi(readyLine_.substr(colon + 1)));
    }

    std::string errors() const { return readFile(dir_.path() / (name_ + ".err")); }

    // Sends the signal and returns the exit status (-1 when the program did not end).
    int stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        const int status = waitForExit(pid_);
        pid_ = -1;
        return status;
    }

  private:
    // Each run of a test keeps its own output files.
    static std::string unusedName(const test::TempDir& dir) {
        // Output files of earlier simulators stay in the directory, so a second Kvxsim in the same
        // test gets the next free number, kvxsim-2 and so on.
        for (int i = 1;; ++i) {
            const std::string name = "kvxsim-" + std::to_string(i);
            if (!fs::exists(dir.path() / (name + ".ready")) &&
                !fs::exists(dir.path() / (name + ".err"))) {
                return name;
            }
        }
    }

    // A reference to the fixture's directory, which must outlive the simulator.
    const test::TempDir& dir_;
    std::string name_;
    pid_t pid_ = -1;
    std::string readyLine_;
};

// The configurator's end of a connection: a TCP socket or the pseudo-terminal's device.
class Peer {
  public:
    // Connects to the loopback address; a failed connect fails the test but still returns a Peer.
    static Peer tcp(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << "connect to port " << port << ": errno " << errno;
        return Peer(fd, true);
    }

    static Peer serial(const fs::path& device) {
        // Opened without becoming the controlling terminal. It is then set raw, so CR, LF and
        // every other byte pass both ways unchanged and without echo.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << "open " << device << ": errno " << errno;
        termios tio{};
        if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        return Peer(fd, false);
    }

    // A move takes the descriptor and leaves -1 behind, so only one Peer closes it; the vector of
    // Peers in the connection-limit test depends on this.
    Peer(Peer&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)),
          socket_(other.socket_),
          pending_(std::move(other.pending_)) {}
    ~Peer() { close(); }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    void send(std::string_view bytes) { EXPECT_TRUE(trySend(bytes)) << "errno " << errno; }

    // Loops because send and write may take fewer bytes than asked. MSG_NOSIGNAL makes a closed
    // socket return an error rather than raise SIGPIPE, which would end the test process.
    bool trySend(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                socket_ ? ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                        : ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // What has arrived up to and including `marker`; empty when it did not come. What came
    // after the marker stays for the next read.
    std::string readUntil(std::string_view marker) {
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            // Searches the buffer first, so a marker already read along with an earlier answer is
            // found without waiting.
            const std::size_t at = pending_.find(marker);
            if (at != std::string::npos) {
                std::string answer = pending_.substr(0, at + marker.size());
                pending_.erase(0, at + marker.size());
                return answer;
            }
            if (!receive(deadline)) {
                ADD_FAILURE() << "\"" << marker << "\" did not come; got: " << pending_;
                return {};
            }
        }
    }

    // Waits for a first byte, then takes everything until the line stays quiet for a while.
    std::string readAnswer() {
        if (pending_.empty() && !receive(Clock::now() + kPatience)) {
            return {};
        }
        // 100 ms without a byte counts as the end of the answer.
        while (receive(Clock::now() + 100ms)) {
        }
        return std::exchange(pending_, {});
    }

    // Everything that arrives within `time`.
    std::string readFor(std::chrono::milliseconds time) {
        const auto deadline = Clock::now() + time;
        while (receive(deadline)) {
        }
        return std::exchange(pending_, {});
    }

    // True when the other end closes (or hangs up) within the patience.
    bool closes() {
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            // Reads and discards data until read gives 0 or an error, which is how a closed socket
            // or a hung-up terminal shows. Data that arrives before the close does not count as
            // closing.
            pollfd pfd{fd_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                return true;
            }
        }
    }

  private:
    Peer(int fd, bool socket) : fd_(fd), socket_(socket) {}

    // Waits until deadline, then appends one read of up to 4096 bytes to pending_. It returns
    // false on timeout, on an event without POLLIN such as a bare hang-up, on end of file, or on
    // error.
    bool receive(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd pfd{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0 ||
            (pfd.revents & POLLIN) == 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool socket_ = false;
    std::string pending_;
};

class KvxsimTest : public ::testing::Test {
  protected:
    std::vector<std::string> tcpOnly(std::vector<std::string> more = {}) const {
        // Port 0 lets the system pick free ports, which the ready line then reports.
        std::vector<std::string> args = {"--feedback-port", "0", "--config-port", "0"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::vector<std::string> serialOnly(std::vector<std::string> more = {}) const {
        // No TCP listeners, only a pseudo-terminal reached through the link in the test directory.
        std::vector<std::string> args = {"--no-tcp", "--pty", link().string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    fs::path link() const { return dir.path() / "kvx-line"; }
    fs::path transcript() const { return dir.path() / "transcript.txt"; }

    // A TCP connection to the feedback port that has been greeted.
    Peer greeted(Kvxsim& sim) {
        Peer lan = Peer::tcp(sim.port("feedback"));
        lan.send("Setup\r\n");
        const std::string greeting = lan.readAnswer();
        EXPECT_TRUE(contains(greeting, "Kelvra")) << greeting;
        return lan;
    }

    // A serial session past the login.
    Peer loggedIn(const std::string& password = "JQM4OPENUP") {
        // Sends the wake-up sequence, waits for the prompt, then sends the password. readAnswer
        // consumes whatever follows, right or wrong, so the next read starts clean.
        Peer line = Peer::serial(link());
        line.send("\rlogin\r\r");
        EXPECT_TRUE(contains(line.readUntil("Login"), "Login"));
        line.send(password + "\r\n");
        line.readAnswer();
        return line;
    }

    test::TempDir dir;
};

TEST_F(KvxsimTest, HoldsTheWholeLanExchangeOfTheConfigurator) {
    Kvxsim sim(dir, tcpOnly({"--transcript", transcript().string()}));
    EXPECT_TRUE(contains(sim.readyLine(), "kvxsim ready feedback=127.0.0.1:"));
    EXPECT_NE(sim.port("config"), 0);
    EXPECT_FALSE(contains(sim.readyLine(), "pty="));
    const EncoderState profile = loadBuiltin();

    Peer lan = Peer::tcp(sim.port("feedback"));
    lan.send("Setup\r\n");
    EXPECT_TRUE(contains(lan.readUntil("Kelvra"), "Kelvra"));
    // Sent the way the configurator opens a session, before its first request.
    for (const char* line :
         {"EndSetup\r\n", "kelvra priority reset NOW\r\n", "Setup\r\n", "\r\n"}) {
        lan.send(line);
    }
    // Each request is the name, "*", and End plus the name. The answer must hold every line of
    // that block in the built-in profile, with text lines written without "=". STATIC finds Static
    // because find ignores case.
    for (const std::string name :
         {"LAN1", "LAN2", "LAN3", "LAN4", "LAN5", "LAN6", "LAN7", "LAN8", "BTEST", "STATIC", "VITC",
          "NDBS", "WDBS", "WDBS2", "WINK", "JTTX", "UNI", "CAP", "KVX"}) {
        lan.send(name + "\r\n");
        lan.send("*\r\n");
        lan.send("End" + name + "\r\n");
        const std::string answer = lan.readUntil("End" + name + "\r\n");
        const Block* block = profile.find(name);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_FALSE(block->lines().empty()) << name;
        for (const BlockLine& line : block->lines()) {
            const std::string text = line.hasValue ? line.key + "=" + line.value : line.key;
            EXPECT_TRUE(contains(answer, text + "\r\n")) << name << " lacks " << text;
        }
    }
    lan.send("EndSetup\r\n");
    lan.close();
    EXPECT_EQ(sim.stop(), 0);

    // The transcript lists chunks in order, marked as received or sent: first the Setup the test
    // sent, then the greeting.
    const auto lines = readTranscript(transcript());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0].received);
    EXPECT_EQ(lines[0].bytes, "Setup\r\n");
    EXPECT_FALSE(lines[1].received);
    EXPECT_TRUE(contains(lines[1].bytes, "Kelvra"));
    // In the file, each received chunk is written escaped and quoted after " rx ".
    EXPECT_TRUE(contains(readFile(transcript()), " rx \"Setup\\r\\n\"\n"));
    // The Static block as answered to STATIC, its end line spelled as asked, must be somewhere in
    // what was sent.
    EXPECT_TRUE(contains(allSent(lines), answerOf(profile, "Static", "STATIC")));
}

TEST_F(KvxsimTest, ConfigurationPortGreetsOnLogin) {
    Kvxsim sim(dir, tcpOnly());
    Peer config = Peer::tcp(sim.port("config"));
    config.send("Login\r\n");
    EXPECT_TRUE(contains(config.readUntil("Kelvra"), "Kelvra"));
}

TEST_F(KvxsimTest, SerialLineLogsInAndServesStatusAndStatic) {
    // The password comes from the environment; the transcript must record the login but not the
    // password itself.
    Kvxsim sim(dir, serialOnly({"--transcript", transcript().string()}),
               {"KVXSIM_PASSWORD=Sesame42"});
    EXPECT_TRUE(contains(sim.readyLine(), " pty=" + link().string()));
    EXPECT_FALSE(contains(sim.readyLine(), "feedback="));
    ASSERT_TRUE(fs::is_symlink(link()));

    Peer line = loggedIn("Sesame42");
    line.send("Status\r\n");
    line.send("EndStatus\r\n");
    const std::string status = line.readAnswer();
    EXPECT_FALSE(status.empty());
    // No "!" in this status; the older-software test expects one there.
    EXPECT_FALSE(contains(status, "!")) << status;

    line.send("Static\r\n*\r\nEndStatic\r\n");
    const std::string answer = line.readUntil("EndStatic\r\n");
    // Over the serial line the answer is the block exactly, ending in the name as asked.
    EXPECT_EQ(answer, answerOf(loadBuiltin(), "Static", "Static"));
    line.close();
    EXPECT_EQ(sim.stop(), 0);

    const std::string text = readFile(transcript());
    // CRs are escaped in the transcript, and the password line is written as <password>.
    EXPECT_TRUE(contains(text, " rx \"\\rlogin\\r\\r\"\n")) << text;
    EXPECT_TRUE(contains(text, " rx \"<password>\\r\\n\"\n")) << text;
    EXPECT_FALSE(contains(text, "Sesame42"));
}

TEST_F(KvxsimTest, SerialLineRefusesAWrongPassword) {
    Kvxsim sim(dir, serialOnly({"--transcript", transcript().string()}));
    Peer line = loggedIn("WRONG");
    line.send("Static\r\n*\r\nEndStatic\r\n");
    // A rejected login leaves requests unanswered for the whole quiet time.
    EXPECT_FALSE(contains(line.readFor(kQuietTime), "EndStatic"));
    line.close();
    EXPECT_EQ(sim.stop(), 0);

    // The configurator's password is hidden too, though it is not the simulator's.
    const std::string text = readFile(transcript());
    EXPECT_TRUE(contains(text, "<password>")) << text;
    EXPECT_FALSE(contains(text, "WRONG")) << text;
}

TEST_F(KvxsimTest, ModemAnswersInitAndDialThenPassesTheLineOn) {
    Kvxsim sim(dir, serialOnly({"--modem"}));
    Peer line = Peer::serial(link());
    // An init of "error" is answered ERROR, and the modem carries on taking commands.
    line.send("error\r");
    EXPECT_TRUE(contains(line.readUntil("ERROR\r\n"), "ERROR"));
    line.send("AT\r");
    EXPECT_TRUE(contains(line.readUntil("OK\r\n"), "OK"));
    line.send("ATDT5551234\r");
    EXPECT_TRUE(contains(line.readUntil("CONNECT 9600\r\n"), "CONNECT 9600"));
    line.send("\rlogin\r\r");
    EXPECT_TRUE(contains(line.readUntil("Login"), "Login"));
    line.send("JQM4OPENUP\r\n");
    line.readAnswer();
    // Blank lines around and inside the request are ignored; the answer is the VITC block exactly.
    line.send("\r\nVITC\r\n*\r\n\r\nEndVITC\r\n");
    EXPECT_EQ(line.readUntil("EndVITC\r\n"), answerOf(loadBuiltin(), "VITC", "VITC"));

    // Closing the line hangs the modem up: the next session finds it in command mode.
    line.close();
    // After the close, AT gets OK from the modem instead of reaching the encoder.
    Peer next = Peer::serial(link());
    next.send("AT\r");
    EXPECT_TRUE(contains(next.readUntil("OK\r\n"), "OK"));
}

TEST_F(KvxsimTest, ModemFaultsReportAFailedCall) {
    // A fresh simulator for each fault. The dial fails, the modem stays in command mode, and the
    // login sequence brings no prompt.
    for (const std::string fault : {"busy", "no-carrier"}) {
        SCOPED_TRACE(fault);
        Kvxsim sim(dir, serialOnly({"--modem", "--fault", fault}));
        Peer line = Peer::serial(link());
        line.send("ATDT5551234\r");
        const std::string answer = line.readAnswer();
        EXPECT_EQ(answer, fault == "busy" ? "\r\nBUSY\r\n" : "\r\nNO CARRIER\r\n");
        line.send("\rlogin\r\r");
        EXPECT_FALSE(contains(line.readFor(kQuietTime), "Login"));
    }
}

TEST_F(KvxsimTest, UploadChangesWhatTheNextRequestReturns) {
    Kvxsim sim(dir, tcpOnly());
    Peer lan = greeted(sim);
    lan.send("LAN2\r\nfield1Lines=0X00004000\r\nEndLAN2\r\nEndSetup\r\n");
    // A live editor's value line ends in LF CR.
    lan.send("Setup\r\nKVX\r\nline625=1\n\rEndKVX\r\nEndSetup\r\n");
    // Both uploads are served back; LAN2 keeps the mask as it was sent, 0X00004000.
    lan.send("Setup\r\nLAN2\r\n*\r\nEndLAN2\r\nKVX\r\n*\r\nEndKVX\r\n");
    EXPECT_TRUE(contains(lan.readUntil("EndLAN2\r\n"), "\r\nfield1Lines=0X00004000\r\n"));
    EXPECT_TRUE(contains(lan.readUntil("EndKVX\r\n"), "line625=1\r\n"));

    // Another connection sees the same encoder.
    Peer other = greeted(sim);
    other.send("LAN2\r\n*\r\nEndLAN2\r\n");
    EXPECT_TRUE(contains(other.readUntil("EndLAN2\r\n"), "\r\nfield1Lines=0X00004000\r\n"));
}

TEST_F(KvxsimTest, SavePermanentlyWritesTheStateThatARestartServes) {
    EncoderState edited = loadBuiltin();
    ASSERT_TRUE(edited.find("LAN3")->set("field2Lines", "0X00000777"));
    // The profile file holds a change the built-in lacks, so the restart shows that the profile
    // was loaded. The state file takes the profile's name with .state added.
    const fs::path profile = dir.write("encoder.txt", edited.serialize());
    const fs::path state = dir.path() / "encoder.txt.state";
    {
        Kvxsim sim(dir, tcpOnly({"--profile", profile.string()}));
        Peer lan = greeted(sim);
        lan.send("LAN3\r\n*\r\nEndLAN3\r\n");
        EXPECT_TRUE(contains(lan.readUntil("EndLAN3\r\n"), "field2Lines=0X00000777\r\n"));
        // The encoder keeps the mask in its own notation ("0x0000").
        lan.send("LAN3\r\nfield1Lines=0X00000100\r\nEndLAN3\r\nEndSetup\r\n");
        // An upload alone writes nothing to disk.
        EXPECT_FALSE(fs::exists(state));
        lan.send("Reset\r\nSaveChangesPerm\r\nEndReset\r\n");
        // The file is written after the command has been taken, so the test polls for it.
        EXPECT_TRUE(waitUntil([&] { return contains(readFile(state), "=0x0100\r\n"); }));
        EXPECT_EQ(sim.stop(), 0);
    }
    // On restart the saved state is served over the profile: field1Lines comes from the save and
    // field2Lines from the profile, and stderr says the state was loaded.
    Kvxsim again(dir, tcpOnly({"--profile", profile.string()}));
    Peer lan = greeted(again);
    lan.send("LAN3\r\n*\r\nEndLAN3\r\n");
    const std::string answer = lan.readUntil("EndLAN3\r\n");
    EXPECT_TRUE(contains(answer, "field1Lines=0x0100\r\n")) << answer;
    EXPECT_TRUE(contains(answer, "field2Lines=0X00000777\r\n")) << answer;
    EXPECT_TRUE(contains(again.errors(), "loading the saved state"));
}

TEST_F(KvxsimTest, SaveTemporarilyThenLoseChangesKeepsTheTemporarySave) {
    const fs::path state = dir.path() / "kept.state";
    Kvxsim sim(dir, tcpOnly({"--state", state.string()}));
    Peer lan = greeted(sim);
    // An upload inside its own Setup exchange, leaving the session between exchanges.
    const auto upload = [&](const std::string& mask) {
        lan.send("Setup\r\nLAN4\r\nfield1Lines=" + mask + "\r\nEndLAN4\r\nEndSetup\r\n");
    };
    const auto current = [&] {
        lan.send("Setup\r\nLAN4\r\n*\r\nEndLAN4\r\nEndSetup\r\n");
        return lan.readUntil("EndLAN4\r\n");
    };
    // Taken before any change, to compare with after the restart.
    const std::string original = current();

    upload("0x0100");
    lan.send("Reset\r\nSaveChangesTemp\r\nEndReset\r\n");
    upload("0x0200");
    EXPECT_TRUE(contains(current(), "field1Lines=0x0200\r\n"));
    lan.send("Reset\r\nLoseChanges\r\nEndReset\r\n");
    EXPECT_TRUE(contains(current(), "field1Lines=0x0100\r\n"));
    EXPECT_FALSE(fs::exists(state)) << "a temporary save writes no state file";
    EXPECT_EQ(sim.stop(), 0);

    // The temporary save does not survive a restart.
    Kvxsim again(dir, tcpOnly({"--state", state.string()}));
    Peer fresh = greeted(again);
    fresh.send("LAN4\r\n*\r\nEndLAN4\r\n");
    EXPECT_EQ(fresh.readUntil("EndLAN4\r\n"), original);
}

TEST_F(KvxsimTest, LoseChangesDropsWhatWasNotSaved) {
    Kvxsim sim(dir, tcpOnly());
    Peer lan = greeted(sim);
    lan.send("LAN5\r\n*\r\nEndLAN5\r\n");
    const std::string original = lan.readUntil("EndLAN5\r\n");
    lan.send("LAN5\r\nfield1Lines=0X00000300\r\nEndLAN5\r\nEndSetup\r\n");
    // Nothing was saved, so LoseChanges returns to the profile as loaded.
    lan.send("Reset\r\nLoseChanges\r\nEndReset\r\n");
    lan.send("Setup\r\nLAN5\r\n*\r\nEndLAN5\r\n");
    EXPECT_EQ(lan.readUntil("EndLAN5\r\n"), original);
}

TEST_F(KvxsimTest, OlderSoftwareAsksForALoginAndMarksTheStatus) {
    Kvxsim sim(dir, {"--feedback-port", "0", "--config-port", "0", "--pty", link().string(),
                     "--older-software"});
    Peer config = Peer::tcp(sim.port("config"));
    config.send("Login\r\n");
    const std::string prompt = config.readUntil("Login");
    // The config port prompts for a login instead of greeting.
    EXPECT_FALSE(contains(prompt, "Kelvra")) << prompt;

    Peer line = loggedIn();
    line.send("Status\r\nEndStatus\r\n");
    // Under older software the status carries a "!" mark.
    EXPECT_TRUE(contains(line.readAnswer(), "!"));
}

TEST_F(KvxsimTest, OlderSoftwareServesTheLegacyConfiguratorOverTcp) {
    Kvxsim sim(dir,
               tcpOnly({"--older-software", "--builtin", "kvx5-lan-legacy", "--transcript",
                        transcript().string()}),
               {"KVXSIM_TCP_USER=opr", "KVXSIM_TCP_PASSWORD=Hidden7"});
    Peer config = Peer::tcp(sim.port("config"));
    // One bare word at a time, as the legacy configurator sends them on its timer.
    const auto say = [&config](std::string_view word, std::string_view until) {
        config.send(word);
        return config.readUntil(until);
    };
    config.send("Start");
    EXPECT_TRUE(contains(say("Login", "Login: "), "Login"));
    EXPECT_TRUE(contains(say("opr", "Password: "), "Password"));
    EXPECT_TRUE(contains(say("Hidden7", "logged in\r\n"), "Congrad"));
    // In the command protocol, "~" asks for the status and "?NAME" for a record; each answer ends
    // in a "NAME>" prompt line.
    const std::string status = say("~", "Status>\r\n");
    EXPECT_TRUE(contains(status, "Kelvra Corporation KVX5 LAN")) << status;
    EXPECT_TRUE(contains(say("?LAN1", "LAN1>\r\n"), "\r\nipnum=192.168.1.60\r\n"));
    // "&" gives the record with key and value separated by a space instead of "=".
    EXPECT_TRUE(contains(say("&KVX3", "KVX3>\r\n"), "\r\nline625 0\r\n"));

    // An upload over TCP leaves its record with "EXIT", without a line end.
    config.send("%LAN4\r\n");
    config.send("priority=7\n\r");
    config.send("EXIT");
    EXPECT_TRUE(contains(say("?LAN4", "LAN4>\r\n"), "\r\npriority=7\r\n"));
    config.close();
    EXPECT_EQ(sim.stop(), 0);

    // Everything received, joined: the user name and password appear as <user> and <password>, and
    // all other bytes are kept exactly.
    std::string received;
    for (const test::TranscriptLine& line : readTranscript(transcript())) {
        received += line.received ? line.bytes : "";
    }
    EXPECT_EQ(received, "StartLogin<user><password>~?LAN1&KVX3%LAN4\r\npriority=7\n\rEXIT?LAN4");
    const std::string text = readFile(transcript());
    EXPECT_FALSE(contains(text, "opr")) << text;
    EXPECT_FALSE(contains(text, "Hidden7")) << text;
}

TEST_F(KvxsimTest, OlderSoftwareBehindTheModemKeepsWhatWasStoredAcrossARestart) {
    // The legacy serial profile is written to a file, so the state file named after it lands in
    // the test directory.
    const fs::path profile = dir.write("legacy.kvx", builtinProfile("kvx3-legacy").value_or(""));
    const fs::path state = dir.path() / "legacy.kvx.state";
    // A command-protocol profile makes the encoder one of older software by itself.
    const std::vector<std::string> args = serialOnly({"--modem", "--profile", profile.string()});
    const auto dialAndLogIn = [this] {
        Peer line = Peer::serial(link());
        line.send("ATDT5551234\r");
        EXPECT_TRUE(contains(line.readUntil("CONNECT 9600\r\n"), "CONNECT"));
        line.send("\rlogin\r\r");
        EXPECT_TRUE(contains(line.readUntil("Login"), "Login"));
        line.send("JQM4OPENUP\r\n");
        line.readAnswer();
        return line;
    };
    {
        Kvxsim sim(dir, args);
        Peer line = dialAndLogIn();
        line.send("\r\n~\r\n");
        EXPECT_TRUE(contains(line.readUntil("Status>\r\n"), "Kelvra Corporation KVX3"));
        // The lines after the value line end the upload and store it, as the wait for the state
        // file below shows.
        line.send("%LAN3\r\n");
        line.send("field1Lines=0x00000100\n\r");
        line.send("\n\r");
        line.send(">\n\r");
        line.send("$\n\r");
        EXPECT_TRUE(waitUntil([&] { return contains(readFile(state), "=0x00000100\r\n"); }));
        // Served at once, but not stored.
        line.send("%LAN3\r\nfield2Lines=0x00000200\n\r\n\r?LAN3\r\n");
        EXPECT_TRUE(contains(line.readUntil("LAN3>\r\n"), "\r\nfield2Lines=0x00000200\r\n"));
        line.send("*\n\r");
        line.close();
        EXPECT_EQ(sim.stop(), 0);
    }
    Kvxsim again(dir, args);
    Peer line = dialAndLogIn();
    line.send("?LAN3\r\n");
    const std::string answer = line.readUntil("LAN3>\r\n");
    EXPECT_TRUE(contains(answer, "\r\nfield1Lines=0x00000100\r\n")) << answer;
    // field2Lines is back to the profile's value, so the second upload was not stored.
    EXPECT_TRUE(contains(answer, "\r\nfield2Lines=0x00000000\r\n")) << answer;
    EXPECT_TRUE(contains(again.errors(), "loading the saved state"));
}

// Faults shape the command protocol's answers as they shape blocks.
TEST_F(KvxsimTest, OlderSoftwareAnswerFaults) {
    struct Case {
        std::string fault;
        std::function<void(const std::string& received, const std::string& clean)> check;
    };
    const Case cases[] = {
        // Past the legacy configurator's buffer of 2000 bytes, the prompt beyond it.
        {"oversize",
         [](const std::string& received, const std::string& clean) {
             // Past 2000 bytes, the record's lines must still come first, with the prompt beyond
             // the 2000th byte.
             EXPECT_GT(received.size(), 2000u);
             EXPECT_GT(received.find("LAN1>"), 2000u);
             EXPECT_EQ(received.find(clean.substr(0, clean.find("LAN1>"))), 0u);
         }},
        {"nul",
         [](const std::string& received, const std::string& clean) {
             // Exactly two NUL bytes are added, and removing them gives the clean answer.
             EXPECT_EQ(std::count(received.begin(), received.end(), '\0'), 2);
             std::string without = received;
             std::erase(without, '\0');
             EXPECT_EQ(without, clean);
         }},
    };
    // Starts a fresh simulator for each call, logs in on the config port and asks for LAN1; more
    // selects the fault.
    const auto lan1 = [this](const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--older-software"};
        args.insert(args.end(), more.begin(), more.end());
        Kvxsim sim(dir, tcpOnly(args));
        Peer config = Peer::tcp(sim.port("config"));
        for (const char* word : {"Login", "zuf", "maqet"}) {
            config.send(word);
            config.readAnswer();
        }
        config.send("?LAN1");
        return config.readUntil("LAN1>\r\n");
    };
    const std::string clean = lan1({});
    // Makes sure the clean answer really is the LAN1 record before the faults are compared with
    // it.
    ASSERT_TRUE(contains(clean, "comAddr=")) << clean;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        c.check(lan1({"--fault", c.fault}), clean);
    }
}

// The chunks sent after the request for LAN1 arrived.
std::vector<test::TranscriptLine> sentAfterRequest(const std::vector<test::TranscriptLine>& lines) {
    std::vector<test::TranscriptLine> sent;
    bool asked = false;
    for (const test::TranscriptLine& line : lines) {
        // asked stays true from the first received chunk naming LAN1 onward, so only chunks sent
        // after the request are kept.
        asked = asked || (line.received && contains(line.bytes, "LAN1"));
        if (asked && !line.received) {
            sent.push_back(line);
        }
    }
    return sent;
}

// Faults that shape one answer, checked on the bytes that arrive and on the transcript.
TEST_F(KvxsimTest, AnswerShapingFaults) {
    const std::string expected = answerOf(loadBuiltin(), "LAN1", "LAN1");
    struct Case {
        std::string fault;
        std::function<void(const std::string& received, const std::vector<test::TranscriptLine>&)>
            check;
    };
    const Case cases[] = {
        {"split:7",
         [&](const std::string& received, const std::vector<test::TranscriptLine>& lines) {
             EXPECT_EQ(received, expected);
             const auto pieces = sentAfterRequest(lines);
             for (const test::TranscriptLine& piece : pieces) {
                 EXPECT_LE(piece.bytes.size(), 7u) << piece.bytes;
             }
             // One piece for each 7 bytes, rounded up: a 50-byte answer gives (50 + 6) / 7 = 8
             // pieces.
             EXPECT_EQ(pieces.size(), (expected.size() + 6) / 7);
         }},
        {"nul",
         [&](const std::string& received, const std::vector<test::TranscriptLine>&) {
             EXPECT_EQ(std::count(received.begin(), received.end(), '\0'), 2);
             std::string clean = received;
             std::erase(clean, '\0');
             EXPECT_EQ(clean, expected);
         }},
        {"oversize",
         [&](const std::string& received, const std::vector<test::TranscriptLine>&) {
             EXPECT_GT(received.size(), 2000u);
             EXPECT_GT(received.find("EndLAN1"), 1999u);
             // received starts with the block's lines up to its end line, so the extra bytes come
             // before EndLAN1.
             EXPECT_EQ(received.find(expected.substr(0, expected.rfind("EndLAN1"))), 0u);
         }},
        {"slow",
         [&](const std::string& received, const std::vector<test::TranscriptLine>& lines) {
             EXPECT_EQ(received, expected);
             const auto pieces = sentAfterRequest(lines);
             ASSERT_GE(pieces.size(), 2u);
             // About 1.04 ms per byte at 9600 baud; the last piece's own time is not counted.
             EXPECT_GE(pieces.back().ms - pieces.front().ms, expected.size() * 9 / 10 - 20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case starts a new transcript, so sentAfterRequest sees only this run.
        fs::remove(transcript());
        {
            Kvxsim sim(dir, tcpOnly({"--fault", c.fault, "--transcript", transcript().string()}));
            Peer lan = greeted(sim);
            lan.send("LAN1\r\n*\r\nEndLAN1\r\n");
            const std::string received = lan.readUntil("EndLAN1\r\n");
            // Stopped before the transcript is read, so the file is read only after the program
            // has ended.
            EXPECT_EQ(sim.stop(), 0);
            c.check(received, readTranscript(transcript()));
        }
    }
}

TEST_F(KvxsimTest, MergeSendsAnEndLineWithTheNextAnswer) {
    Kvxsim sim(dir, tcpOnly({"--fault", "merge", "--transcript", transcript().string()}));
    Peer lan = greeted(sim);
    lan.send("LAN1\r\n*\r\nEndLAN1\r\nLAN2\r\n*\r\nEndLAN2\r\n");
    const EncoderState profile = loadBuiltin();
    const std::string lan1 = answerOf(profile, "LAN1", "LAN1");
    const std::string lan2 = answerOf(profile, "LAN2", "LAN2");
    // The bytes that arrive are the two answers in order; only the chunking differs.
    EXPECT_EQ(lan.readUntil("EndLAN2\r\n"), lan1 + lan2);
    EXPECT_EQ(sim.stop(), 0);
    bool merged = false;
    for (const test::TranscriptLine& line : readTranscript(transcript())) {
        merged = merged ||
                 (!line.received && line.bytes.starts_with("EndLAN1\r\n") && line.bytes.size() > 9);
    }
    EXPECT_TRUE(merged);
}

TEST_F(KvxsimTest, GarbageArrivesBetweenAnswers) {
    // A fixed seed makes the garbage the same on every run.
    Kvxsim sim(dir, tcpOnly({"--fault", "garbage", "--seed", "7"}));
    Peer lan = greeted(sim);
    lan.send("LAN1\r\n*\r\nEndLAN1\r\nLAN2\r\n*\r\nEndLAN2\r\n");
    const EncoderState profile = loadBuiltin();
    const std::string lan1 = answerOf(profile, "LAN1", "LAN1");
    const std::string lan2 = answerOf(profile, "LAN2", "LAN2");
    const std::string received = lan.readUntil("EndLAN2\r\n");
    ASSERT_TRUE(received.ends_with(lan2));
    const std::size_t lan1At = received.find(lan1);
    ASSERT_NE(lan1At, std::string::npos);
    EXPECT_GT(lan1At, 0u) << "noise before the first block";
    const std::string between =
        received.substr(lan1At + lan1.size(), received.size() - lan2.size() - lan1At - lan1.size());
    EXPECT_FALSE(between.empty());
    // The noise holds no "=", CR or LF, so it cannot read as a key line or a line end.
    EXPECT_EQ(between.find_first_of("=\r\n"), std::string::npos) << between;
}

TEST_F(KvxsimTest, SilentNeverAnswers) {
    Kvxsim sim(dir, tcpOnly({"--fault", "silent"}));
    Peer lan = Peer::tcp(sim.port("feedback"));
    lan.send("Setup\r\nLAN1\r\n*\r\nEndLAN1\r\n");
    // Not even the greeting comes.
    EXPECT_EQ(lan.readFor(kQuietTime), "");
}

TEST_F(KvxsimTest, NoLoginGivesNoPrompt) {
    Kvxsim sim(dir, serialOnly({"--fault", "no-login"}));
    Peer line = Peer::serial(link());
    line.send("\rlogin\r\r");
    EXPECT_FALSE(contains(line.readFor(kQuietTime), "Login"));
}

TEST_F(KvxsimTest, DropAfterClosesTheConnection) {
    // "Setup\r\nLAN1\r\n" is 13 bytes, more than the 10 the fault allows, so the connection is
    // closed.
    Kvxsim sim(dir, tcpOnly({"--fault", "drop-after:10"}));
    Peer lan = Peer::tcp(sim.port("feedback"));
    lan.send("Setup\r\nLAN1\r\n");
    EXPECT_TRUE(lan.closes());
    // Each connection counts its own bytes.
    Peer next = Peer::tcp(sim.port("feedback"));
    next.send("Setup\r\n");
    EXPECT_TRUE(contains(next.readUntil("Kelvra"), "Kelvra"));
}

TEST_F(KvxsimTest, DropAfterHangsUpThePseudoTerminal) {
    // "\rlogin\r\r" is 9 bytes, one more than the fault allows.
    Kvxsim sim(dir, serialOnly({"--fault", "drop-after:8"}));
    const fs::path before = fs::read_symlink(link());
    Peer line = Peer::serial(link());
    line.send("\rlogin\r\r");
    EXPECT_TRUE(line.closes());
    // The program opens a new pseudo-terminal and points the link at it.
    EXPECT_TRUE(waitUntil([&] { return fs::read_symlink(link()) != before; }));

    // The link leads to a fresh line that works.
    Peer next = Peer::serial(link());
    next.send("\rlogin\r");  // fewer bytes than the fault lets through
    EXPECT_TRUE(contains(next.readUntil("Login"), "Login"));
}

TEST_F(KvxsimTest, BinaryAndOverlongInputIsRecordedAndIgnored) {
    Kvxsim sim(dir, tcpOnly({"--transcript", transcript().string()}));
    Peer lan = greeted(sim);
    std::string junk;
    // 200000 bytes that run through every byte value, with 0xFF at every seventh, then 100000 "k"s
    // without a line end.
    for (int i = 0; i < 200000; ++i) {
        junk += static_cast<char>(i % 7 == 0 ? 0xFF : i % 256);
    }
    junk += std::string(100000, 'k');  // one overlong line
    lan.send(junk);
    // The CRLF ends the overlong line; the request after it must get the normal answer.
    lan.send("\r\nLAN1\r\n*\r\nEndLAN1\r\n");
    EXPECT_EQ(lan.readUntil("EndLAN1\r\n"), answerOf(loadBuiltin(), "LAN1", "LAN1"));
    EXPECT_EQ(sim.stop(), 0);
    std::string received;
    for (const test::TranscriptLine& line : readTranscript(transcript())) {
        if (line.received) {
            received += line.bytes;
        }
    }
    // The transcript keeps every received byte, junk included.
    EXPECT_EQ(received, "Setup\r\n" + junk + "\r\nLAN1\r\n*\r\nEndLAN1\r\n");
    // Bytes that are not printable are written as \xNN. junk starts 0xFF, 1, 2, 3 because i = 0 is
    // a multiple of 7.
    EXPECT_TRUE(contains(readFile(transcript()), "\\xff\\x01\\x02\\x03"));
}

TEST_F(KvxsimTest, RefusesConnectionsBeyondItsLimit) {
    Kvxsim sim(dir, tcpOnly());
    std::vector<Peer> open;
    // 16 greeted connections reach the limit; one more is accepted and then closed.
    for (int i = 0; i < 16; ++i) {
        open.push_back(greeted(sim));
    }
    Peer extra = Peer::tcp(sim.port("feedback"));
    EXPECT_TRUE(extra.closes());
    // Once one goes, there is room again.
    open.pop_back();
    // The freed slot may take a moment to show, so the test retries, this time on the config port,
    // which counts against the same limit.
    EXPECT_TRUE(waitUntil([&] {
        Peer again = Peer::tcp(sim.port("config"));
        return again.trySend("Login\r\n") && contains(again.readFor(kQuietTime), "Kelvra");
    }));
}

TEST_F(KvxsimTest, StopSignalsEndCleanlyAndRemoveTheLink) {
    // Both signals end with status 0, and the link is removed even while a session holds the line
    // open.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Kvxsim sim(dir, serialOnly({"--modem"}));
        ASSERT_TRUE(fs::is_symlink(link()));
        Peer line = Peer::serial(link());
        EXPECT_EQ(sim.stop(signal), 0);
        // symlink_status reports a dangling link as existing, so this checks that the link itself
        // is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
    }
}

TEST_F(KvxsimTest, ReplacesAStaleLinkButNoOtherFile) {
    // A dangling link is replaced. A regular file in its place is refused with status 1 and left
    // as it was.
    fs::create_symlink("/nonexistent/old-device", link());
    {
        Kvxsim sim(dir, serialOnly());
        EXPECT_TRUE(fs::read_symlink(link()).string().starts_with("/dev/pts/"));
    }
    const fs::path file = dir.write("kvx-line", "keep me");
    const Finished run = runKvxsim(serialOnly());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "refusing to replace")) << run.err;
    EXPECT_EQ(readFile(file), "keep me");
}

TEST(KvxsimCommandLine, InformationCommandsExitZero) {
    const Finished help = runKvxsim({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kvxsim")) << help.out;

    const Finished version = runKvxsim({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kvxsim ") + KVX_VERSION + "\n");

    for (const std::string name : {"kvx5-lan", "kvx3-serial"}) {
        const Finished dump = runKvxsim({"--dump-profile", "--builtin", name});
        EXPECT_EQ(dump.status, 0);
        EXPECT_EQ(dump.out, builtinProfile(name).value_or("?")) << name;
    }
    // Without --builtin, the dump is the default profile.
    EXPECT_EQ(runKvxsim({"--dump-profile"}).out, builtinProfile(kDefaultProfileName));
}

TEST(KvxsimCommandLine, DumpPrintsEachProfileFileByteForByte) {
    // The .kvx files in the source tree's profile folder must match the built-in list by name, in
    // sorted order, and each dump must equal its file byte for byte.
    const fs::path folder = fs::path(KVX_TEST_SOURCES).parent_path() / "src" / "sim" / "profiles";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".kvx") {
            files.push_back(entry.path().stem().string());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> builtins;
    for (const BuiltinProfile& profile : builtinProfiles()) {
        builtins.emplace_back(profile.name);
    }
    EXPECT_EQ(builtins, files);
    for (const std::string& name : files) {
        const Finished dump = runKvxsim({"--dump-profile", "--builtin", name});
        EXPECT_EQ(dump.status, 0) << name;
        EXPECT_EQ(dump.out, readFile(folder / (name + ".kvx"))) << name;
    }
    // Older software has a profile of its own.
    EXPECT_EQ(runKvxsim({"--dump-profile", "--older-software"}).out,
              readFile(folder / "kvx3-legacy.kvx"));
}

TEST(KvxsimCommandLine, BadStartsSayWhyAndExitNonZero) {
    test::TempDir dir;
    const fs::path badProfile =
        dir.write("bad.txt", "Kelvra\r\nsoftware=1\r\nEndStatic\r\nKVX\r\nline625=0\r\n");
    // Block-protocol KVX beside command-protocol KVX3.
    const fs::path mixed = dir.write("mixed.txt", "line625=0\r\nEndKVX\r\nRev=H\r\nEndKVX3\r\n");
    const fs::path badState = dir.write("bad.state", "NOSUCHBLOCK\r\nEndNOSUCHBLOCK\r\n");

    // A port that is taken.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string takenPort = std::to_string(ntohs(address.sin_port));

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        int status;
        std::string message;
    };
    // Bad usage exits 2 and a port that cannot be opened exits 1. In every case the reason goes to
    // stderr and nothing goes to stdout.
    const Case cases[] = {
        {{"--frobnicate"}, {}, 2, "kvxsim: unknown option \"--frobnicate\""},
        {{"--fault", "explode"}, {}, 2, "unknown fault"},
        {{"--feedback-port", "http"}, {}, 2, "port number"},
        {{"--config-port", "0", "--feedback-port", "0"},
         {"VARLON_TIME_SCALE=fast"},
         2,
         "VARLON_TIME_SCALE must be a positive number"},
        {{"--config-port", "0", "--feedback-port", "0"},
         {"KVXSIM_PASSWORD=two\nlines"},
         2,
         "KVXSIM_PASSWORD"},
        {{"--profile", badProfile.string(), "--feedback-port", "0", "--config-port", "0"},
         {},
         2,
         "bad.txt: line "},
        {{"--profile", (dir.path() / "missing.txt").string()}, {}, 2, "missing.txt"},
        {{"--state", badState.string(), "--feedback-port", "0", "--config-port", "0"},
         {},
         2,
         "bad.state: line "},
        {{"--feedback-port", takenPort, "--config-port", "0"}, {}, 1, "cannot listen on"},
        {{"--older-software", "--builtin", "kvx5-lan", "--feedback-port", "0", "--config-port",
          "0"},
         {},
         2,
         "built-in profile kvx5-lan: --older-software needs a profile of command-protocol"},
        {{"--profile", mixed.string(), "--feedback-port", "0", "--config-port", "0"},
         {},
         2,
         "mixed.txt: the profile mixes the block protocol's block \"KVX\" with the command "
         "protocol's record \"KVX3\""},
        {{"--config-port", "0", "--feedback-port", "0"},
         {"KVXSIM_TCP_PASSWORD=bell\a"},
         2,
         "KVXSIM_TCP_PASSWORD may hold printable characters only"},
    };
    for (const Case& c : cases) {
        const Finished run = runKvxsim(c.args, c.environment);
        EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(run.out, "");
    }
    ::close(taken);
}

}  // namespace
}  // namespace kvx::sim
