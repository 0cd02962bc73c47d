/*
 * Runs the programs under test as child processes and builds the byte streams, profiles, settings
 * and scripts the end-to-end tests compare against. spawn() starts a child with a merged
 * environment and its output redirected to NAME.out and NAME.err in a directory; finish() polls it
 * under a deadline and then reads those files back, and runVarlon and runKvxsim pair the two.
 * Kvxsim holds a long-running simulator: its constructor waits for a ready file and reads the
 * ports from it, and stop() or the destructor ends it. runScenario chains a simulator, varlon.ini,
 * a script file and one configurator run, then collects the settled transcript before stopping the
 * simulator.
 */
#include "e2e/e2e_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

// The parent's environment, which spawn() copies into each child except for the names that an
// EnvChanges map overrides or removes.
extern char** environ;

namespace kvx::e2e {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

namespace {

// How long the simulator may take to get ready or to stop. It only matters when it does not.
constexpr auto kSimPatience = 10s;
// How long the simulator may take to write down bytes that have already been sent.
constexpr auto kTranscriptPatience = 3s;

// Turns a rusage time into seconds: tv_sec 1 and tv_usec 250000 give 1.25.
double seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

std::string field(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        if (word.rfind(key + "=", 0) == 0) {
            return word.substr(key.size() + 1);
        }
    }
    return {};
}

std::uint16_t portOf(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoul(address.substr(colon + 1)));
}

}  // namespace

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Counts non-overlapping occurrences by resuming each search after the end of the previous match:
// "aaaa" holds "aa" twice, not three times.
std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Builds the child's environment in two passes: inherited entries whose name is a key of env are
// dropped, then each key that has a value is added, so a key mapped to nullopt leaves the variable
// unset. Arguments and environment are copied into local strings because posix_spawn takes
// non-const char pointers, which must stay valid until the call returns.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
            const std::string& name, const EnvChanges& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name is the text before the first '='; an entry without '=' is compared whole.
        if (env.count(entry.substr(0, entry.find('='))) == 0) {
            environment.push_back(entry);
        }
    }
    for (const auto& [key, value] : env) {
        if (value) {
            environment.push_back(key + "=" + *value);
        }
    }
    std::string path = program;
    std::vector<std::string> argStrings = args;
    // argv[0] is the program path itself, and both pointer arrays end with nullptr as posix_spawn
    // requires.
    std::vector<char*> argv{path.data()};
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // The child runs in dir, reads /dev/null as standard input so it never waits on a terminal,
    // and writes into NAME.out and NAME.err, which are truncated on each start; finish() reads
    // them back under the same name.
    const std::string out = (dir / (name + ".out")).string();
    const std::string err = (dir / (name + ".err")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure through its return value; a failure records a non-fatal test
    // failure and returns -1, which finish() turns into a default RunResult.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return -1;
    }
    return pid;
}

// Polls wait4 with WNOHANG every 2 ms so the deadline is checked while the child runs; wait4 also
// fills usage with the child's CPU time. Past started + limit the child gets SIGKILL and a
// blocking wait4 reaps it, so its status then reports that signal.
RunResult finish(pid_t pid, const fs::path& dir, const std::string& name,
                 std::chrono::milliseconds limit, SteadyTime::time_point started) {
    RunResult run;
    if (pid < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    const auto deadline = started + limit;
    while (::wait4(pid, &status, WNOHANG, &usage) != pid) {
        if (SteadyTime::now() > deadline) {
            ADD_FAILURE() << name << " did not end within " << limit.count() << " ms; killed";
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    // Wall time counts from started, which callers take before spawn(), so process start-up is
    // included.
    run.wallSeconds = std::chrono::duration<double>(SteadyTime::now() - started).count();
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // At most one of exitCode and signal is set; a child killed at its limit keeps exitCode -1 and
    // reports SIGKILL.
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.out = readFile(dir / (name + ".out"));
    run.err = readFile(dir / (name + ".err"));
    return run;
}

// The configurator also picks the output file names, so an oldkvx32 run leaves oldkvx32.out and
// oldkvx32.err in dir and a varlon32 run leaves varlon32.out and varlon32.err.
RunResult runVarlon(const fs::path& dir, const std::vector<std::string>& args,
                    const EnvChanges& env, std::chrono::milliseconds limit,
                    Configurator configurator) {
    const bool legacy = configurator == Configurator::Oldkvx32;
    const std::string name = legacy ? "oldkvx32" : "varlon32";
    const auto started = SteadyTime::now();
    const pid_t pid = spawn(legacy ? OLDKVX32_PATH : VARLON32_PATH, args, dir, name, env);
    return finish(pid, dir, name, limit, started);
}

// Uses the name kvxsim-run so its output files do not clash with those of a Kvxsim in the same
// directory, which uses kvxsim; the environment is inherited unchanged.
RunResult runKvxsim(const fs::path& dir, const std::vector<std::string>& args) {
    const auto started = SteadyTime::now();
    const pid_t pid = spawn(KVXSIM_PATH, args, dir, "kvxsim-run", {});
    return finish(pid, dir, "kvxsim-run", kSimPatience, started);
}

// Runs in a temporary directory of its own; a non-zero exit records a failure, but the output is
// still returned.
std::string builtinProfile(const std::string& name) {
    const test::TempDir dir;
    const RunResult run = runKvxsim(dir.path(), {"--dump-profile", "--builtin", name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

namespace {

// Where block `name` stands in `profile`: from the blank line before it to the end of its end line.
std::pair<std::size_t, std::size_t> blockSpan(const std::string& profile, const std::string& name) {
    // The end line carries CR LF on both sides so that it matches a whole line: block "WDBS" is
    // not found at "EndWDBS2", whose name does not end where "\r\n" must follow.
    const std::string endLine = "\r\nEnd" + name + "\r\n";
    const std::size_t end = profile.find(endLine);
    if (end == std::string::npos) {
        ADD_FAILURE() << "the profile has no block " << name;
        // Both ends at the profile's size make blockText return an empty text and make editBlock
        // leave the profile as it was, with editProfile adding a failure for each key.
        return {profile.size(), profile.size()};
    }
    // The block starts just past the last blank line (CR LF CR LF, four bytes) before its end
    // line; when there is none it starts at the beginning of the profile.
    const std::size_t blank = profile.rfind("\r\n\r\n", end);
    const std::size_t start = blank == std::string::npos ? 0 : blank + 4;
    return {start, end + endLine.size()};
}

}  // namespace

std::string blockText(const std::string& profile, const std::string& name) {
    const auto [start, end] = blockSpan(profile, name);
    return profile.substr(start, end - start);
}

// Edits only the span of block name and splices the result back, so a key shared with other blocks
// changes in this block alone; editProfile keeps each line end, and the text outside the span is
// untouched.
std::string editBlock(std::string profile, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& values) {
    const auto [start, end] = blockSpan(profile, name);
    return profile.replace(start, end - start,
                           editProfile(profile.substr(start, end - start), values));
}

std::string editProfile(std::string profile,
                        const std::vector<std::pair<std::string, std::string>>& values,
                        const std::vector<std::pair<std::string, std::string>>& lines) {
    // The profile's lines, each without its line end (CR LF or LF), which is kept apart.
    std::vector<std::pair<std::string, std::string>> text;
    // Splits after each '\n', and a last line without one still becomes an entry. The trailing CR
    // and LF bytes become the line's ending, so "A=1\r\n" gives ("A=1", "\r\n") and the joined
    // output keeps the original line ends, including a missing final one.
    for (std::size_t at = 0; at < profile.size();) {
        std::size_t end = profile.find('\n', at);
        end = end == std::string::npos ? profile.size() : end + 1;
        std::string line = profile.substr(at, end - at);
        std::size_t body = line.size();
        while (body > 0 && (line[body - 1] == '\n' || line[body - 1] == '\r')) {
            --body;
        }
        text.emplace_back(line.substr(0, body), line.substr(body));
        at = end;
    }
    // Replaces only the first matching line, searching from the top each time, so two edits of the
    // same key both land on that line and the later value wins; a miss records a non-fatal failure
    // and changes nothing.
    const auto edit = [&text](const auto& matches, const std::string& replacement,
                              const std::string& what) {
        for (auto& [line, ending] : text) {
            if (matches(line)) {
                line = replacement;
                return;
            }
        }
        ADD_FAILURE() << "the profile has no " << what;
    };
    // All key edits run before any line edit, so a line given in lines must read as it does after
    // the key edits.
    for (const auto& [key, value] : values) {
        // The key must be followed directly by '=' at the start of the line, so key "ip1" leaves
        // "ip10=..." and " ip1=..." alone.
        edit([&key](const std::string& line) { return line.rfind(key + "=", 0) == 0; },
             key + "=" + value, "key " + key);
    }
    for (const auto& [old, replacement] : lines) {
        edit([&old](const std::string& line) { return line == old; }, replacement, "line " + old);
    }
    std::string out;
    for (const auto& [line, ending] : text) {
        out += line + ending;
    }
    return out;
}

// Concatenates the bytes of the lines the simulator received and skips the lines it sent.
std::string received(const std::vector<TranscriptLine>& lines) {
    std::string all;
    for (const TranscriptLine& line : lines) {
        if (line.received) {
            all += line.bytes;
        }
    }
    return all;
}

// Grows the received text one line at a time and returns the ms of the first line after which the
// text holds part at or after offset from. A part split across lines is dated by its last line:
// "Se" at 10 ms and "tup" at 30 ms give 30 for "Setup".
std::optional<std::uint32_t> receivedAt(const std::vector<TranscriptLine>& lines,
                                        std::string_view part, std::size_t from) {
    std::string all;
    for (const TranscriptLine& line : lines) {
        if (!line.received) {
            continue;
        }
        all += line.bytes;
        if (all.size() >= from && all.find(part, from) != std::string::npos) {
            return line.ms;
        }
    }
    return std::nullopt;
}

// Only CR, LF and NUL are escaped; every other byte, quotes and backslashes included, is copied as
// it is.
std::string escaped(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

// The block's name, a "*" line and its end line, each ending in CR LF: "LAN1" gives
// "LAN1\r\n*\r\nEndLAN1\r\n".
std::string request(const std::string& name) {
    return name + "\r\n*\r\nEnd" + name + "\r\n";
}

}  // namespace

std::string lanTableHead() {
    return "Setup\r\nEndSetup\r\nkelvra priority reset NOW\r\nSetup\r\n\r\n";
}

std::string lanTableLan1() {
    return request("LAN1");
}

// The eighteen requests from LAN2 to KVX follow one another with no blank lines; the final
// "EndSetup" closes the bracket that lanTableHead opened.
std::string lanTableRest() {
    std::string rest;
    for (const char* name :
         {"LAN2", "LAN3", "LAN4", "LAN5", "LAN6", "LAN7", "LAN8", "BTEST", "STATIC", "VITC", "NDBS",
          "WDBS", "WDBS2", "WINK", "JTTX", "UNI", "CAP", "KVX"}) {
        rest += request(name);
    }
    return rest + "EndSetup\r\n";
}

// Unlike the table's requests, NABRIDGE and BRDL begin with a blank line and have another before
// their end line; each appears only when its flag is set, in that order, ahead of the five fixed
// requests.
std::string lanFollowUps(bool bridge, bool brandel) {
    std::string requests = "Setup\r\n";
    if (bridge) {
        requests += "\r\nNABRIDGE\r\n*\r\n\r\nEndNABRIDGE\r\n";
    }
    if (brandel) {
        requests += "\r\nBRDL\r\n*\r\n\r\nEndBRDL\r\n";
    }
    for (const char* name : {"PORTA", "PORTB", "PORTC", "MODEM", "TTX645"}) {
        requests += request(name);
    }
    return requests + "EndSetup\r\n";
}

// Loops 1 to 9 and 12 to 21 are the plain LAN1 request; loop 10 adds a "Login" line after it, and
// loop 11 sends a LAN1 bracket with "Login" before and after its "*".
std::string unansweredLan1Loops() {
    const std::string lan1 = lanTableLan1();
    std::string loops;
    for (int loop = 1; loop <= 21; ++loop) {
        if (loop == 10) {
            loops += lan1 + "Login\r\n";
        } else if (loop == 11) {
            loops += "LAN1\r\nLogin\r\n*\r\nLogin\r\nEndLAN1\r\n";
        } else {
            loops += lan1;
        }
    }
    return loops;
}

::testing::AssertionResult isLanRetrieval(const std::string& rx, const std::string& tail) {
    // Consumes rx from the front: the greeting and head must match exactly, then as many whole
    // LAN1 requests as follow, at least one, and the remainder must equal the rest of the table,
    // one follow-up variant and tail, with nothing left over.
    const std::string head = std::string(kLanGreeting) + lanTableHead();
    const std::string lan1 = lanTableLan1();
    const std::string table = lanTableRest();
    std::string_view left = rx;
    if (left.substr(0, head.size()) != head) {
        return ::testing::AssertionFailure()
               << "does not begin with the set-up lines: " << escaped(rx);
    }
    left.remove_prefix(head.size());
    int lan1Requests = 0;
    while (left.substr(0, lan1.size()) == lan1) {
        left.remove_prefix(lan1.size());
        ++lan1Requests;
    }
    if (lan1Requests == 0) {
        return ::testing::AssertionFailure()
               << "no LAN1 request after the set-up lines: " << escaped(rx);
    }
    // Tries all four combinations of the bridge and Brandel blocks; the failure message shows the
    // variant with both, which lanFollowUps() gives by default.
    for (const bool bridge : {true, false}) {
        for (const bool brandel : {true, false}) {
            if (left == table + lanFollowUps(bridge, brandel) + tail) {
                return ::testing::AssertionSuccess();
            }
        }
    }
    return ::testing::AssertionFailure()
           << "after " << lan1Requests << " LAN1 request(s) expected "
           << escaped(table + lanFollowUps() + tail) << "\n  found " << escaped(left);
}

std::string serialRetrieval(std::uint32_t modulesEnabled) {
    // Unlike the LAN table, the serial bracket opens with "Static" in mixed case and KVX, before
    // any module block.
    std::string bytes = "Setup\r\nStatic\r\n*\r\nEndStatic\r\nKVX\r\n*\r\nEndKVX\r\n";
    struct Module {
        const char* name;
        std::uint32_t bits;
    };
    // Bridge, NABTS (also for the bridge alone), WST, VITC, WST IDL A/B, WINK, Brandel,
    // Japanese teletext, Universal, captions.
    static constexpr Module kModules[] = {
        {"NABRIDGE", 0x0004}, {"NDBS", 0x0005}, {"WDBS", 0x0020}, {"VITC", 0x0800},
        {"WDBS2", 0x0100},    {"WINK", 0x0080}, {"BRDL", 0x0040}, {"JTTX", 0x0008},
        {"UNI", 0x0400},      {"CAP", 0x0010},
    };
    // A module is added when its bits overlap the mask, in table order. NDBS's 0x0005 contains
    // NABRIDGE's 0x0004, so a mask of 0x0004 adds both NABRIDGE and NDBS, while 0x0001 adds NDBS
    // alone.
    for (const Module& module : kModules) {
        if ((modulesEnabled & module.bits) != 0) {
            bytes += std::string("\r\n") + module.name + "\r\n*\r\n\r\nEnd" + module.name + "\r\n";
        }
    }
    for (const char* name : {"LAN1", "LAN2", "LAN3", "LAN4", "LAN5", "LAN6", "LAN7", "LAN8",
                             "PORTA", "PORTB", "PORTC", "MODEM", "TTX645", "BTEST"}) {
        bytes += request(name);
    }
    return bytes + "EndSetup\r\n";
}

// Passes 0 for both ports and reads the ports in use back from the ready file, and writes the
// profile text, when given, to dir/profile.txt before the simulator is started with it.
Kvxsim::Kvxsim(const fs::path& dir, const SimSetup& setup) : dir_(dir) {
    std::vector<std::string> args = setup.args;
    args.insert(args.end(), {"--feedback-port", "0", "--config-port", "0", "--transcript",
                             (dir / "transcript.log").string(), "--ready-file",
                             (dir / "kvxsim.ready").string()});
    if (setup.pty) {
        args.insert(args.end(), {"--pty", (dir / "kvx-line").string()});
    }
    if (setup.profile) {
        const fs::path file = dir / "profile.txt";
        std::ofstream(file, std::ios::binary) << *setup.profile;
        args.insert(args.end(), {"--profile", file.string()});
    }
    EnvChanges env = setup.env;
    // Set after setup.env is copied, so setup.scale wins over any VARLON_TIME_SCALE given in env.
    env["VARLON_TIME_SCALE"] = setup.scale;
    pid_ = spawn(KVXSIM_PATH, args, dir, "kvxsim", env);
    if (pid_ < 0) {
        return;
    }
    const fs::path readyFile = dir / "kvxsim.ready";
    const auto deadline = SteadyTime::now() + kSimPatience;
    int status = 0;
    // Checks every 2 ms whether the simulator has already exited; then pid_ is reset so stop()
    // will not signal a reaped process. After kSimPatience the process is left running for stop()
    // to end, and ready_ stays false.
    while (!fs::exists(readyFile)) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            ADD_FAILURE() << "kvxsim ended before it was ready: " << notices();
            return;
        }
        if (SteadyTime::now() > deadline) {
            ADD_FAILURE() << "kvxsim did not get ready: " << notices();
            return;
        }
        std::this_thread::sleep_for(2ms);
    }
    const std::string readyLine = readFile(readyFile);
    feedbackPort_ = portOf(field(readyLine, "feedback"));
    configPort_ = portOf(field(readyLine, "config"));
    ptyPath_ = field(readyLine, "pty");
    // Ready needs both ports parsed as non-zero and, when a pseudo-terminal was asked for, a pty
    // path.
    ready_ = feedbackPort_ != 0 && configPort_ != 0 && (!setup.pty || !ptyPath_.empty());
    EXPECT_TRUE(ready_) << readyLine;
}

Kvxsim::~Kvxsim() {
    stop();
}

// SIGTERM first, then polling every 2 ms for up to kSimPatience, then SIGKILL and a blocking reap.
// pid_ becomes -1 on every path, so a second call, such as the destructor's after an explicit
// stop, returns -1 without sending a signal; a death by signal also returns -1.
int Kvxsim::stop() {
    if (pid_ < 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    const auto deadline = SteadyTime::now() + kSimPatience;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (SteadyTime::now() > deadline) {
            ADD_FAILURE() << "kvxsim did not stop; killed";
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Kvxsim::transcriptText() const {
    return readFile(dir_ / "transcript.log");
}

std::string Kvxsim::notices() const {
    return readFile(dir_ / "kvxsim.err");
}

void writeSettings(const fs::path& home, const std::map<std::string, std::string>& keys) {
    // Rewrites the file from scratch with LF line ends; a std::map writes the keys in sorted
    // order.
    std::ofstream out(home / "varlon.ini", std::ios::binary | std::ios::trunc);
    out << "[varlon]\n";
    for (const auto& [key, value] : keys) {
        out << key << "=" << value << "\n";
    }
}

std::map<std::string, std::string> settingsFor(const Kvxsim& sim) {
    std::map<std::string, std::string> keys = {
        {"modem", "false"},
        {"ip1", "127"},
        {"ip2", "0"},
        {"ip3", "0"},
        {"ip4", "1"},
        {"feedbackport", std::to_string(sim.feedbackPort())},
        {"configport", std::to_string(sim.configPort())},
        {"tcpport", std::to_string(sim.configPort())},
    };
    // Without a pseudo-terminal the "port" key is left out entirely.
    if (!sim.ptyPath().empty()) {
        keys["port"] = sim.ptyPath();
    }
    return keys;
}

// Binding to loopback with port 0 makes the system choose a free port, which getsockname reads
// back. Both sockets stay open until both ports are known, so the two differ; after closing,
// another process can take either before the test uses it. A failed step records a failure and the
// port reads 0.
std::pair<std::uint16_t, std::uint16_t> unusedPorts() {
    std::uint16_t ports[2] = {0, 0};
    int fds[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fds[i] < 0 || ::bind(fds[i], reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "cannot take a loopback port";
        }
        ports[i] = ntohs(address.sin_port);
    }
    for (const int fd : fds) {
        ::close(fd);
    }
    return {ports[0], ports[1]};
}

EnvChanges scriptEnvironment(const std::string& scale) {
    return {{"VARLON_TIME_SCALE", scale}, {"QT_QPA_PLATFORM", "offscreen"}};
}

std::string connectScript(Via via) {
    const bool lan = via == Via::Lan;
    return std::string(
               "timeout 30000\n"
               "expect dialog \"Connection\"\n") +
           (lan ? "answer yes \"Configure using IP: 127.0.0.1 ?\"\nclick \"LAN\"\n"
                : "answer yes \"Configure using Port: \"\nclick \"Serial Port\"\n") +
           "wait closed\n"
           "expect dialog \"Varlon32 Version " KVX_VERSION
           "\"\n"
           "wait 1000\n";
}

std::string connectMessage(Via via, const std::string& ptyPath) {
    return via == Via::Lan ? "message \"Connect\": Configure using IP: 127.0.0.1 ? -> yes"
                           : "message \"Connect\": Configure using Port: " + ptyPath + " ? -> yes";
}

std::string legacyConnectScript(const std::string& button, const std::vector<std::string>& boxes) {
    std::string script =
        "timeout 120000\n"
        "expect dialog \"Connection\"\n"
        "answer yes \"Configure using \"\n";
    // Each box gets its own "answer ok" line, in the order given, ahead of the click.
    for (const std::string& box : boxes) {
        script += "answer ok \"" + box + "\"\n";
    }
    return script + "click \"" + button + "\"\nwait closed\nexpect dialog \"" +
           std::string(kLegacyCaption) + "\"\nwait 1000\n";
}

std::vector<std::string> messageLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    // Keeps only lines that start with `message "`; any other output is dropped.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("message \"", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string okBox(const std::string& caption, const std::string& text) {
    return "message \"" + caption + "\": " + text + " -> ok";
}

std::string saveScript(const std::string& button) {
    // The whole upload takes longer than the connection's limit.
    return "timeout 120000\nclick \"" + button +
           "\"\nexpect busy \"Waiting for the encoder\"\nwait 3600000\n";
}

std::string savedBlock(const std::string& rx, const std::string& name, std::size_t from) {
    // Finds the first Setup bracket at or after from whose first line is name, and cuts through
    // the next "EndSetup" inclusive; without an "EndSetup" it takes the rest of rx.
    const std::size_t begin = rx.find("Setup\r\n" + name + "\r\n", from);
    if (begin == std::string::npos) {
        ADD_FAILURE() << "no " << name << " block after " << from;
        return {};
    }
    const std::string end = "EndSetup\r\n";
    const std::size_t last = rx.find(end, begin);
    return rx.substr(begin,
                     last == std::string::npos ? std::string::npos : last + end.size() - begin);
}

namespace {

std::vector<std::string> headlessArgs(const fs::path& home, const fs::path& script) {
    return {"--headless", "--home", home.string(), "--script", script.string()};
}

// Resumes each search after the inserted value, so a value that contains name is not replaced
// again: "{DIR}/a{DIR}" with "/t" gives "/t/a/t".
std::string substituted(std::string text, const std::string& name, const std::string& value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

// The simulator writes down what arrived a moment after the sender has gone: wait until the
// transcript has stopped growing.
std::string settledTranscript(const Kvxsim& sim) {
    const auto deadline = SteadyTime::now() + kTranscriptPatience;
    std::string last = sim.transcriptText();
    // Rereads the transcript every 50 ms and returns once two reads in a row agree, or the latest
    // read when kTranscriptPatience runs out; even an unchanging transcript costs one 50 ms pause.
    while (SteadyTime::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        std::string now = sim.transcriptText();
        if (now == last) {
            break;
        }
        last = std::move(now);
    }
    return last;
}

}  // namespace

// Scenario settings override the keys of settingsFor after "{PTY}" and "{DIR}" are substituted.
// When the simulator is not ready, only dir is set and run keeps exitCode -1.
Outcome runScenario(const Scenario& scenario) {
    const test::TempDir dir;
    Outcome outcome;
    outcome.dir = dir.path();
    Kvxsim sim(dir.path(), scenario.sim);
    if (!sim.ready()) {
        return outcome;
    }
    outcome.ptyPath = sim.ptyPath();
    const fs::path home = dir.path() / "home";
    fs::create_directory(home);
    std::map<std::string, std::string> keys = settingsFor(sim);
    const auto placed = [&](const std::string& text) {
        return substituted(substituted(text, "{PTY}", sim.ptyPath()), "{DIR}", dir.path().string());
    };
    for (const auto& [key, value] : scenario.settings) {
        keys[key] = placed(value);
    }
    writeSettings(home, keys);
    const std::string script = placed(scenario.script);
    const fs::path scriptFile = dir.write("script.txt", script);
    std::vector<std::string> args = headlessArgs(home, scriptFile);
    if (scenario.qtHost) {
        // Removes "--headless", which headlessArgs puts first, so the Qt host runs;
        // scriptEnvironment still sets QT_QPA_PLATFORM to offscreen.
        args.erase(args.begin());
    }
    outcome.run = runVarlon(dir.path(), args, scriptEnvironment(scenario.sim.scale), scenario.limit,
                            scenario.configurator);
    // The transcript is read and settled while the simulator still runs; stderr and varlon.ini are
    // read only after stop().
    outcome.transcript = parseTranscript(settledTranscript(sim));
    outcome.rx = received(outcome.transcript);
    // A clean SIGTERM stop must give exit status 0; a kill or another status fails the test and
    // shows the simulator's stderr.
    EXPECT_EQ(sim.stop(), 0) << "kvxsim: " << sim.notices();
    outcome.notices = sim.notices();
    outcome.settings = readFile(home / "varlon.ini");
    if (fs::exists(home / "KVX.CFG")) {
        outcome.report = readFile(home / "KVX.CFG");
    }
    if (scenario.qtHost) {
        // Screenshots of the Qt host are kept in screenshots/ of the test's working directory.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".png") {
                // The screenshots directory is relative to the test process's working directory,
                // not to the temporary directory, so it outlives the run.
                fs::create_directories("screenshots");
                fs::copy_file(entry.path(), fs::path("screenshots") / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        }
    }
    return outcome;
}

}  // namespace kvx::e2e
