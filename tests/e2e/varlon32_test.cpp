// End-to-end runs of the varlon32 program: the real binary as a child process, driven by
// automation scripts on the headless host and on the Qt host (offscreen), and its command line.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace kvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a run may take. It only matters when the program hangs.
constexpr auto kPatience = 60s;

const fs::path kScripts = fs::path(__FILE__).parent_path() / "scripts";

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct RunResult {
    int exitCode = -1;  // -1: killed after the patience ran out, or ended by a signal
    std::string out;
    std::string err;
};

// Environment changes of a run: a value sets the variable, nothing removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// The changes every script run makes: scaled time and windows without a display.
EnvChanges scriptEnvironment() {
    return {{"VARLON_TIME_SCALE", "0.05"}, {"QT_QPA_PLATFORM", "offscreen"}};
}

// Runs varlon32 with `args` in the working directory `dir`, its output kept in files there.
RunResult runVarlon(const fs::path& dir, const std::vector<std::string>& args,
                    const EnvChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (changes.count(entry.substr(0, entry.find('='))) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [key, value] : changes) {
        if (value) {
            env.push_back(key + "=" + *value);
        }
    }
    std::string program = VARLON32_PATH;
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const fs::path out = dir / "varlon32.out";
    const fs::path err = dir / "varlon32.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    RunResult run;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "varlon32 did not end; killed";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

// The lines of a script that start with `command`, as "FILE:LINE" prefixes.
std::vector<std::string> linesOf(const fs::path& script, const std::string& command) {
    std::vector<std::string> found;
    std::istringstream in(readFile(script));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind(command, 0) == 0) {
            found.push_back(script.string() + ":" + std::to_string(number));
        }
    }
    return found;
}

bool isPng(const fs::path& file) {
    const std::string bytes = readFile(file);
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

struct HostCase {
    std::string name;
    std::vector<std::string> args;  // before --script
};

const std::vector<HostCase> kHosts = {
    {"headless", {"--headless"}},
    {"qt", {}},
};

std::vector<std::string> withScript(const HostCase& host, const fs::path& home,
                                    const fs::path& script) {
    std::vector<std::string> args = host.args;
    args.insert(args.end(), {"--home", home.string(), "--script", script.string()});
    return args;
}

// The start-up script: the main window, then the connection dialog, whose close box ends the
// program. The Qt host saves both screenshots; they are kept in screenshots/ of the test's
// working directory for a look.
TEST(Varlon32Script, StartUpRunsUntilTheConnectionDialogIsClosed) {
    const fs::path script = kScripts / "startup.txt";
    const std::vector<std::string> screenshotLines = linesOf(script, "screenshot");
    ASSERT_EQ(screenshotLines.size(), 2u);
    for (const HostCase& host : kHosts) {
        SCOPED_TRACE(host.name);
        const test::TempDir dir;
        const fs::path home = dir.path() / "home";
        fs::create_directory(home);
        const RunResult run =
            runVarlon(dir.path(), withScript(host, home, script), scriptEnvironment());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_FALSE(contains(run.out, "expected")) << run.out;
        const bool headless = host.name == "headless";
        for (const std::string& line : screenshotLines) {
            EXPECT_EQ(contains(run.out, line + ": screenshot skipped (headless)"), headless)
                << run.out;
        }
        for (const char* png : {"main_window.png", "connection.png"}) {
            const fs::path file = dir.path() / png;
            if (headless) {
                EXPECT_FALSE(fs::exists(file)) << png;
                continue;
            }
            ASSERT_TRUE(isPng(file)) << png;
            fs::create_directories("screenshots");
            fs::copy_file(file, fs::path("screenshots") / png,
                          fs::copy_options::overwrite_existing);
        }
        // Nothing was configured, so nothing was written to the home.
        EXPECT_TRUE(fs::is_empty(home));
    }
}

// A script that fails names its file and line: exit 1 for a failed expectation, 2 for a line
// that is not a command (before anything runs).
TEST(Varlon32Script, FailuresNameTheScriptLine) {
    struct Case {
        std::string name;
        std::string text;
        int line;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"expectation",
         "expect dialog \"Varlon32 Version 5.9\"\ntimeout 200\nexpect text \"Encoder Type\" "
         "\"KVX5\"\n",
         3, 1},
        {"syntax", "expect dialog \"Varlon32 Version 5.9\"\n\nfrobnicate \"Stream 1\"\n", 3, 2},
    };
    for (const HostCase& host : kHosts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(host.name + ": " + c.name);
            const test::TempDir dir;
            const fs::path script = dir.write("script.txt", c.text);
            const RunResult run =
                runVarlon(dir.path(), withScript(host, dir.path(), script), scriptEnvironment());
            EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
            EXPECT_TRUE(
                contains(run.out + run.err, script.string() + ":" + std::to_string(c.line) + ": "))
                << run.out << run.err;
        }
    }
}

// Everything that ends before a window would open works without a display: no Qt platform, no
// X or Wayland display.
TEST(Varlon32CommandLine, AnswersWithoutADisplay) {
    struct Case {
        std::vector<std::string> args;
        EnvChanges env;
        int exitCode;
        std::string out;  // expected part of standard output
        std::string err;  // expected part of standard error
    };
    const test::TempDir dir;
    const std::string startup = (kScripts / "startup.txt").string();
    const std::string home = dir.path().string();
    const std::vector<Case> cases = {
        {{"--help"}, {}, 0, "Usage: varlon32 [--home DIR]", ""},
        {{"--version"}, {}, 0, "varlon32 5.9\n", ""},
        {{"--frobnicate"}, {}, 2, "", "unknown argument \"--frobnicate\""},
        {{"--home", home, "extra"}, {}, 2, "", "unknown argument \"extra\""},
        {{"--headless"}, {}, 2, "", "--headless needs --script FILE"},
        {{"--headless", "--script"}, {}, 2, "", "--script needs a file"},
        {{"--home"}, {}, 2, "", "--home needs a directory"},
        {{"--headless", "--home", home, "--script", home + "/missing.txt"},
         {},
         2,
         "",
         home + "/missing.txt: "},
        {{"--headless", "--home", home + "/missing", "--script", startup},
         {},
         2,
         "",
         "the program home " + home + "/missing is not a directory"},
        {{"--headless", "--home", home, "--script", startup},
         {{"VARLON_TIME_SCALE", "fast"}},
         2,
         "",
         "VARLON_TIME_SCALE must be a positive number, not \"fast\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.front() + " ...");
        EnvChanges env = c.env;
        for (const char* key : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env[key] = std::nullopt;
        }
        const RunResult run = runVarlon(dir.path(), c.args, env);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(contains(run.out, c.out)) << run.out;
        EXPECT_TRUE(contains(run.err, c.err)) << run.err;
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
    }
}

}  // namespace
}  // namespace kvx
