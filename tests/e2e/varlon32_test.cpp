// End-to-end runs of the varlon32 program: the real binary as a child process, driven by
// automation scripts on the headless host and on the Qt host (offscreen), and its command line.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

using e2e::contains;
using e2e::EnvChanges;
using e2e::readFile;
using e2e::RunResult;
using e2e::runVarlon;
using e2e::scriptEnvironment;
namespace fs = std::filesystem;

const fs::path kScripts = fs::path(KVX_TEST_SOURCES) / "e2e" / "scripts";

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
