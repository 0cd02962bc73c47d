#include "platform/home_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
    void SetUp() override {
        fs::create_directories(exeDir());
        fs::create_directories(userHome());
    }

    fs::path exeDir() const { return root_ / "opt" / "kvx"; }
    fs::path userHome() const { return root_ / "home" / "operator"; }

    test::TempDir temp_;
    const fs::path root_ = temp_.path();
};

TEST_F(HomeDirTest, CommandLineThenVarlonHomeComeFirst) {
    const std::string home = userHome().string();
    HomeDirInputs inputs;
    inputs.commandLine = root_ / "given";
    inputs.varlonHome = "/srv/varlon";
    inputs.executableDir = exeDir();
    inputs.home = home.c_str();
    EXPECT_EQ(programHome(inputs), root_ / "given");

    inputs.commandLine.reset();
    EXPECT_EQ(programHome(inputs), fs::path("/srv/varlon"));

    inputs.commandLine = fs::path();
    inputs.varlonHome = "";
    EXPECT_EQ(programHome(inputs), exeDir()) << "empty values count as unset";
}

TEST_F(HomeDirTest, WritableExecutableDirectoryServes) {
    HomeDirInputs inputs;
    inputs.executableDir = exeDir();
    EXPECT_EQ(programHome(inputs), exeDir());
}

TEST_F(HomeDirTest, ReadOnlyExecutableDirectoryServesOnlyWithItsSettingsFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "every directory is writable for root";
    }
    const std::string home = userHome().string();
    HomeDirInputs inputs;
    inputs.executableDir = exeDir();
    inputs.home = home.c_str();
    fs::permissions(exeDir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(programHome(inputs), userHome() / ".config" / "varlon");

    fs::permissions(exeDir(), fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(exeDir() / "varlon.ini") << "[varlon]\n";
    fs::permissions(exeDir(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(programHome(inputs), exeDir());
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
        inputs.executableDir = root_ / "no-such-dir";  // neither has varlon.ini nor is writable
        inputs.xdgConfigHome = c.xdgConfigHome;
        inputs.home = c.home;
        EXPECT_EQ(programHome(inputs), c.expected) << c.what;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.what;
        fs::remove_all(c.expected);
    }
}

TEST_F(HomeDirTest, NothingWhenNoCandidateCanBeUsed) {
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
    for (const auto& c : cases) {
        HomeDirInputs inputs;
        inputs.xdgConfigHome = c.xdgConfigHome;
        inputs.home = c.home;
        EXPECT_EQ(programHome(inputs), std::nullopt) << c.what;
    }
}

TEST_F(HomeDirTest, LongPathsAreUsedWhole) {
    fs::path deep = exeDir();
    for (int i = 0; i < 8; ++i) {
        deep /= std::string(40, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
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
    EXPECT_TRUE(fs::exists(*inputs.executableDir / "test_platform"));
}

}  // namespace
}  // namespace kvx
