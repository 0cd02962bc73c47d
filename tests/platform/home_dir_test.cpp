/*
 * Checks how programHome picks the program's home directory from a HomeDirInputs value. A
 * command-line path comes first, then VARLON_HOME. The executable's directory comes next, but only
 * when varlon.ini is in it. After that comes an absolute XDG_CONFIG_HOME or else HOME, each with
 * .config/varlon or varlon below it, which is created when chosen. The result is nullopt when
 * nothing serves. The inputs are plain values the tests fill in, while processHomeDirInputs fills
 * them from the environment and the running executable.
 */
#include "platform/home_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test with an executable directory and a user's home in it.
class HomeDirTest : public ::testing::Test {
  protected:
    // Each test starts with both directories made under its own temporary root.
    void SetUp() override {
        fs::create_directories(exeDir());
        fs::create_directories(userHome());
    }

    fs::path exeDir() const { return root_ / "opt" / "kvx"; }
    fs::path userHome() const { return root_ / "home" / "operator"; }

    // temp_ is declared before root_, so it is built first and root_ can copy its path: members
    // are initialised in declaration order.
    test::TempDir temp_;
    const fs::path root_ = temp_.path();
};

TEST_F(HomeDirTest, CommandLineThenVarlonHomeComeFirst) {
    const std::string home = userHome().string();
    HomeDirInputs inputs;
    // A command-line path wins over every other input here.
    inputs.commandLine = root_ / "given";
    inputs.varlonHome = "/srv/varlon";
    inputs.executableDir = exeDir();
    inputs.home = home.c_str();
    EXPECT_EQ(programHome(inputs), root_ / "given");

    inputs.commandLine.reset();
    // /srv/varlon is never created, yet it is returned: VARLON_HOME is taken as given.
    EXPECT_EQ(programHome(inputs), fs::path("/srv/varlon"));

    // An engaged but empty path and an empty VARLON_HOME both fall through, so the executable
    // directory serves once varlon.ini is in it.
    inputs.commandLine = fs::path();
    inputs.varlonHome = "";
    std::ofstream(exeDir() / "varlon.ini") << "[varlon]\n";
    EXPECT_EQ(programHome(inputs), exeDir()) << "empty values count as unset";
}

// The executable's directory is the home only when varlon.ini is already there, whatever else
// is true of it (an installed program's directory is writable for the superuser): the program
// never makes its files beside its executable.
TEST_F(HomeDirTest, ExecutableDirectoryServesOnlyWithItsSettingsFile) {
    const std::string home = userHome().string();
    const fs::path userConfig = userHome() / ".config" / "varlon";
    const struct {
        const char* what;
        void (*prepare)(const fs::path& exeDir);
        bool exeDirServes;
    } cases[] = {
        {"writable, no varlon.ini", [](const fs::path&) {}, false},
        {"read-only, no varlon.ini",
         [](const fs::path& d) {
             // Read and search only: the directory can be listed but nothing can be made in it.
             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
         },
         false},
        {"only the lock file of an earlier run",
         [](const fs::path& d) { std::ofstream(d / ".varlon.ini.lock"); }, false},
        {"KVX.CFG but no varlon.ini", [](const fs::path& d) { std::ofstream(d / "KVX.CFG"); },
         false},
        {"varlon.ini", [](const fs::path& d) { std::ofstream(d / "varlon.ini") << "[varlon]\n"; },
         true},
        {"varlon.ini in a read-only directory",
         [](const fs::path& d) {
             std::ofstream(d / "varlon.ini") << "[varlon]\n";
             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
         },
         true},
        // What is wrong with these is told when the program starts, not hidden by a move.
        {"varlon.ini is a directory",
         [](const fs::path& d) { fs::create_directory(d / "varlon.ini"); }, true},
        {"varlon.ini links to nothing",
         [](const fs::path& d) { fs::create_symlink(d / "gone.ini", d / "varlon.ini"); }, true},
    };
    for (const auto& c : cases) {
        // A directory made read-only by the previous case must be made writable again, or
        // remove_all could not delete what is in it.
        fs::permissions(exeDir(), fs::perms::owner_all);
        fs::remove_all(exeDir());
        // The fallback is removed each time so the check below can tell whether programHome made
        // it.
        fs::remove_all(userConfig);
        fs::create_directories(exeDir());
        c.prepare(exeDir());
        HomeDirInputs inputs;
        inputs.executableDir = exeDir();
        inputs.home = home.c_str();
        EXPECT_EQ(programHome(inputs), c.exeDirServes ? exeDir() : userConfig) << c.what;
        // The user's config directory exists afterwards only when it was chosen; a serving
        // executable directory leaves it unmade.
        EXPECT_EQ(fs::exists(userConfig), !c.exeDirServes) << c.what;
    }
    fs::permissions(exeDir(), fs::perms::owner_all);
}

TEST_F(HomeDirTest, UserConfigDirectoryIsTheFallbackAndIsCreated) {
    const std::string home = userHome().string();
    const std::string xdg = (root_ / "xdg").string();
    const struct {
        const char* what;
        const char* xdgConfigHome;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"absolute XDG", xdg.c_str(), home.c_str(), root_ / "xdg" / "varlon"},
        {"relative XDG ignored", "relative/config", home.c_str(),
         userHome() / ".config" / "varlon"},
        {"empty XDG ignored", "", home.c_str(), userHome() / ".config" / "varlon"},
        {"no XDG", nullptr, home.c_str(), userHome() / ".config" / "varlon"},
    };
    for (const auto& c : cases) {
        HomeDirInputs inputs;
        // A missing executable directory cannot serve, so the fallback is always taken.
        inputs.executableDir = root_ / "no-such-dir";
        inputs.xdgConfigHome = c.xdgConfigHome;
        inputs.home = c.home;
        EXPECT_EQ(programHome(inputs), c.expected) << c.what;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.what;
        // Three cases expect the same path, so it is removed for the next case to prove it is
        // created again.
        fs::remove_all(c.expected);
    }
}

TEST_F(HomeDirTest, NothingWhenNoCandidateCanBeUsed) {
    // A regular file, so no directory can be made below it.
    std::ofstream(root_ / "file") << "not a directory";
    const std::string underFile = (root_ / "file").string();
    const struct {
        const char* what;
        const char* xdgConfigHome;
        const char* home;
    } cases[] = {
        {"no XDG, no HOME", nullptr, nullptr},
        {"relative HOME", nullptr, "operator"},
        {"cannot be created", underFile.c_str(), underFile.c_str()},
    };
    // A relative HOME is refused like a missing one. In the last case both candidates lie under a
    // file and cannot be created, so the result is nullopt rather than a path that does not exist.
    for (const auto& c : cases) {
        HomeDirInputs inputs;
        inputs.xdgConfigHome = c.xdgConfigHome;
        inputs.home = c.home;
        EXPECT_EQ(programHome(inputs), std::nullopt) << c.what;
    }
}

TEST_F(HomeDirTest, LongPathsAreUsedWhole) {
    fs::path deep = exeDir();
    // Eight components of 40 letters each make the path over 320 bytes longer than exeDir, and it
    // must come back unshortened.
    for (int i = 0; i < 8; ++i) {
        deep /= std::string(40, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    std::ofstream(deep / "varlon.ini") << "[varlon]\n";
    HomeDirInputs inputs;
    inputs.executableDir = deep;
    EXPECT_EQ(programHome(inputs), deep);
}

TEST(ProcessHomeDirInputs, ReadsTheEnvironmentAndTheExecutable) {
    const HomeDirInputs inputs = processHomeDirInputs(fs::path("/given"));
    EXPECT_EQ(inputs.commandLine, fs::path("/given"));
    EXPECT_EQ(inputs.varlonHome, std::getenv("VARLON_HOME"));
    EXPECT_EQ(inputs.xdgConfigHome, std::getenv("XDG_CONFIG_HOME"));
    EXPECT_EQ(inputs.home, std::getenv("HOME"));
    ASSERT_TRUE(inputs.executableDir.has_value());
    // test_platform is the running program, so the executable directory must hold it.
    EXPECT_TRUE(fs::exists(*inputs.executableDir / "test_platform"));
}

}  // namespace
}  // namespace kvx
