// End-to-end runs of the varlon32 program: the real binary as a child process, driven by
// automation scripts on the headless host and on the Qt host (offscreen), and its command line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// A varlon.ini that is no settings file ends the run before anything is shown or sent, with its
// reason told once, and stays as it was: the connection would otherwise go to the built-in
// address as if the operator had set it. Neither a pipe nor /dev/zero holds the program up.
TEST(Varlon32CommandLine, ASettingsFileThatCannotBeReadEndsTheRun) {
    const struct {
        const char* what;
        void (*make)(const fs::path& ini);
        std::string reason;
    } kinds[] = {
        {"directory", [](const fs::path& ini) { fs::create_directory(ini); }, "Is a directory"},
        {"named pipe", [](const fs::path& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); },
         "Is a named pipe (FIFO), not a file"},
        {"link to /dev/zero", [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); },
         "Is a device, not a file (a link to /dev/zero)"},
        {"link to nothing", [](const fs::path& ini) { fs::create_symlink("gone.ini", ini); },
         "No such file or directory (a link to gone.ini)"},
        {"link to itself", [](const fs::path& ini) { fs::create_symlink("varlon.ini", ini); },
         "Too many levels of symbolic links (a link to varlon.ini)"},
        {"binary",
         [](const fs::path& ini) {
             std::ofstream(ini, std::ios::binary) << std::string(
                 "\x7F"
                 "ELF\0\0\0[varlon]\n",
                 16);
         },
         "Holds NUL bytes: a binary file, not a text settings file"},
    };
    const std::string startup = (kScripts / "startup.txt").string();
    for (const auto& kind : kinds) {
        for (const auto configurator : {e2e::Configurator::Varlon32, e2e::Configurator::Oldkvx32}) {
            for (const bool backup : {false, true}) {
                if (backup && configurator == e2e::Configurator::Oldkvx32) {
                    continue;  // it has no configuration files
                }
                SCOPED_TRACE(std::string(kind.what) + (backup ? ", --backup" : ", --headless"));
                const test::TempDir dir;
                const fs::path home = dir.path() / "home";
                fs::create_directory(home);
                kind.make(home / "varlon.ini");
                std::vector<std::string> args = {"--home", home.string()};
                if (backup) {
                    args.insert(args.end(), {"--backup", (dir.path() / "backup.kvx").string()});
                } else {
                    args.insert(args.end(), {"--headless", "--script", startup});
                }
                const RunResult run = runVarlon(dir.path(), args, scriptEnvironment(),
                                                std::chrono::seconds(20), configurator);
                EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
                const std::string message = "Cannot read the settings file " +
                                            (home / "varlon.ini").string() + ": " + kind.reason +
                                            ". ";
                EXPECT_EQ(e2e::countOf(run.err, message), 1u) << run.err;
                EXPECT_TRUE(run.out.empty()) << run.out;
                std::vector<std::string> left;
                for (const auto& entry : fs::directory_iterator(home)) {
                    left.push_back(entry.path().filename().string());
                }
                EXPECT_EQ(left, std::vector<std::string>{"varlon.ini"});
                EXPECT_FALSE(fs::exists(dir.path() / "backup.kvx"));
            }
        }
    }
}

// Without --home and VARLON_HOME, and with no varlon.ini beside the program, the home is the
// user's configuration directory; nothing is made beside the program.
TEST(Varlon32Script, WithoutAHomeTheUserConfigurationDirectoryServes) {
    const fs::path programDir = fs::path(VARLON32_PATH).parent_path();
    if (fs::exists(fs::symlink_status(programDir / "varlon.ini"))) {
        GTEST_SKIP() << "a varlon.ini beside the program makes its directory the home";
    }
    const test::TempDir dir;
    EnvChanges env = scriptEnvironment();
    env["VARLON_HOME"] = std::nullopt;
    env["XDG_CONFIG_HOME"] = (dir.path() / "config").string();
    const RunResult run =
        runVarlon(dir.path(), {"--headless", "--script", (kScripts / "startup.txt").string()}, env);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_directory(dir.path() / "config" / "varlon"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(programDir / "varlon.ini")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(programDir / ".varlon.ini.lock")));
}

}  // namespace
}  // namespace kvx
