#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class ProfileFileTest : public ::testing::Test {
  protected:
    void writeFile(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST(ProfileValue, ReadsAsWindowsProfileFilesDo) {
    const struct {
        const char* what;
        std::string text;
        const char* section;
        const char* key;
        const char* fallback;
        std::size_t bufferSize;
        std::string expected;
    } cases[] = {
        {"plain", "[varlon]\nport=com1\n", "varlon", "port", "error", 100, "com1"},
        {"names ignore case", "[VarLon]\nPORT=com1\n", "varlon", "Port", "error", 100, "com1"},
        {"blanks trimmed", "  [ varlon ]  \n\t port \t=\t com1 \t\n", "varlon", "port", "error",
         100, "com1"},
        {"requested names trimmed", "[varlon]\nport=com1\n", " varlon ", "port\t", "error", 100,
         "com1"},
        {"inner blanks kept", "[varlon]\nphoneNumber = 1 800 555 \n", "varlon", "phoneNumber",
         "error", 100, "1 800 555"},
        {"comments skipped", "[varlon]\n;port=com9\n  # port=com8\nport=com1\n", "varlon", "port",
         "error", 100, "com1"},
        {"CR LF line ends", "[varlon]\r\nport=com1\r\nmodem=true\r\n", "varlon", "port", "error",
         100, "com1"},
        {"no final line end", "[varlon]\nport=com1", "varlon", "port", "error", 100, "com1"},
        {"first key wins", "[varlon]\nport=com1\nPORT=com2\n", "varlon", "port", "error", 100,
         "com1"},
        {"first section wins", "[varlon]\nmodem=true\n[VARLON]\nport=com2\n", "varlon", "port",
         "error", 100, "error"},
        {"key of another section", "[other]\nport=com1\n[varlon]\nmodem=true\n", "varlon", "port",
         "error", 100, "error"},
        {"section ends at the next", "[varlon]\nmodem=true\n[other]\nport=com1\n", "varlon", "port",
         "error", 100, "error"},
        {"key before any section", "port=com1\n[varlon]\n", "varlon", "port", "error", 100,
         "error"},
        {"line without = ignored", "[varlon]\nport\nport=com1\n", "varlon", "port", "error", 100,
         "com1"},
        {"header without ] ignored", "[varlon\nport=com1\n", "varlon", "port", "error", 100,
         "error"},
        {"value with =", "[varlon]\nmodemInit=AT&F=1\n", "varlon", "modemInit", "error", 100,
         "AT&F=1"},
        {"empty value is no fallback", "[varlon]\nport=\n", "varlon", "port", "error", 100, ""},
        {"value cut to buffer", "[varlon]\nip1=1020\n", "varlon", "ip1", "102", 4, "102"},
        {"value fits exactly", "[varlon]\nport=com12\n", "varlon", "port", "error", 6, "com12"},
        {"fallback cut to buffer", "[varlon]\n", "varlon", "port", "error", 4, "err"},
        {"buffer of one", "[varlon]\nport=com1\n", "varlon", "port", "error", 1, ""},
        {"buffer of zero", "[varlon]\nport=com1\n", "varlon", "port", "error", 0, ""},
        {"fallback in a buffer of zero", "", "varlon", "port", "error", 0, ""},
        {"empty file", "", "varlon", "port", "error", 100, "error"},
        {"NUL byte kept in value", std::string("[varlon]\nport=co\0m1\n", 20), "varlon", "port",
         "error", 100, std::string("co\0m1", 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profileValue(c.text, c.section, c.key, c.fallback, c.bufferSize), c.expected)
            << c.what;
    }
}

TEST_F(ProfileFileTest, ReadIntTakesTheLeadingDecimalNumber) {
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path,
              "[varlon]\n"
              "plain=1350\n"
              "signed= -12abc\n"
              "plus=+7\n"
              "text=ON\n"
              "empty=\n"
              "spaced=- 5\n"
              "hex=0x10\n"
              "huge=99999999999999999999\n"
              "tiny=-99999999999999999999\n"
              "max=2147483647\n"
              "min=-2147483648\n");
    const ProfileFile file(path);
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"plain", 1350},   {"signed", -12},  {"plus", 7},      {"text", 0},
        {"empty", 0},      {"spaced", 0},    {"hex", 0},       {"huge", INT_MAX},
        {"tiny", INT_MIN}, {"max", INT_MAX}, {"min", INT_MIN}, {"missing", -42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.readInt("VARLON", c.key, -42), c.expected) << c.key;
    }
}

TEST_F(ProfileFileTest, FileThatCannotBeReadReadsAsEmpty) {
    const ProfileFile missing(dir_ / "varlon.ini");
    EXPECT_EQ(missing.readString("varlon", "port", "error", 100), "error");
    EXPECT_EQ(missing.readInt("varlon", "external_modem", 3), 3);

    fs::create_directory(dir_ / "directory.ini");
    const ProfileFile directory(dir_ / "directory.ini");
    EXPECT_EQ(directory.readString("varlon", "port", "error", 100), "error");
    EXPECT_EQ(directory.readInt("varlon", "external_modem", 3), 3);
}

TEST_F(ProfileFileTest, WriteKeepsEveryOtherByteOfTheFile) {
    const struct {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"replace keeps comments, other sections and the key as written",
         "; settings\n[other]\nport=x\n\n[varlon]\n; serial\n  Port = com1\nmodem=true\n", "varlon",
         "port", "com2",
         "; settings\n[other]\nport=x\n\n[varlon]\n; serial\n  Port =com2\nmodem=true\n"},
        {"replace keeps CR LF", "[varlon]\r\nport=com1\r\nmodem=true\r\n", "VARLON", "MODEM",
         "false", "[varlon]\r\nport=com1\r\nmodem=false\r\n"},
        {"replace on a last line without line end", "[varlon]\nport=com1", "varlon", "port", "com3",
         "[varlon]\nport=com3"},
        {"replace with an empty value", "[varlon]\nport=com1\n", "varlon", "port", "",
         "[varlon]\nport=\n"},
        {"add after the section's last key", "[varlon]\nport=com1\n\n; next\n[other]\na=1\n",
         "varlon", "modem", "true", "[varlon]\nport=com1\nmodem=true\n\n; next\n[other]\na=1\n"},
        {"add in CR LF style", "[varlon]\r\nport=com1\r\n", "varlon", "ip1", "102",
         "[varlon]\r\nport=com1\r\nip1=102\r\n"},
        {"add after a last key without line end", "[varlon]\nport=com1", "varlon", "modem", "true",
         "[varlon]\nport=com1\nmodem=true\n"},
        {"add to an empty section", "[varlon]\n[other]\n", "varlon", "port", "com1",
         "[varlon]\nport=com1\n[other]\n"},
        {"add to a header without line end", "[varlon]", "varlon", "port", "com1",
         "[varlon]\nport=com1\n"},
        {"add to the first of two sections", "[varlon]\na=1\n[varlon]\nport=com1\n", "varlon",
         "port", "com2", "[varlon]\na=1\nport=com2\n[varlon]\nport=com1\n"},
        {"new section at the end", "[other]\r\na=1", "varlon", "port", "com1",
         "[other]\r\na=1\r\n[varlon]\r\nport=com1\r\n"},
        {"new section in an empty file", "", "varlon", "port", "com1", "[varlon]\nport=com1\n"},
        {"names written trimmed", "", " varlon ", " port ", "com1", "[varlon]\nport=com1\n"},
    };
    const fs::path path = dir_ / "varlon.ini";
    for (const auto& c : cases) {
        writeFile(path, c.before);
        ProfileFile file(path);
        EXPECT_TRUE(file.writeString(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(test::readFile(path), c.after) << c.what;
        EXPECT_EQ(file.readString(c.section, c.key, "error", 100), c.value) << c.what;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"varlon.ini"}) << "no temporary file left";
}

TEST_F(ProfileFileTest, WriteCreatesAMissingFile) {
    const fs::path path = dir_ / "varlon.ini";
    ProfileFile file(path);
    EXPECT_TRUE(file.writeString("varlon", "port", "com1"));
    EXPECT_TRUE(file.writeString("varlon", "modem", "false"));
    EXPECT_EQ(test::readFile(path), "[varlon]\nport=com1\nmodem=false\n");
    // A new file gets the permissions the user's umask allows, not those of a temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ProfileFileTest, WriteKeepsThePermissionsOfTheOldFile) {
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path, "[varlon]\nport=com1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ProfileFile file(path);
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileFileTest, WriteGoesThroughASymbolicLink) {
    fs::create_directory(dir_ / "real");
    writeFile(dir_ / "real" / "varlon.ini", "[varlon]\nport=com1\n");
    fs::create_symlink(dir_ / "real" / "varlon.ini", dir_ / "varlon.ini");
    ProfileFile file(dir_ / "varlon.ini");
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "varlon.ini"));
    EXPECT_EQ(test::readFile(dir_ / "real" / "varlon.ini"), "[varlon]\nport=com2\n");
}

TEST_F(ProfileFileTest, WriteRefusesWhatWouldNotReadBack) {
    const fs::path path = dir_ / "varlon.ini";
    const std::string before = "[varlon]\nport=com1\n";
    writeFile(path, before);
    ProfileFile file(path);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"varlon", "port", "com1\r\n[evil]"},
        {"varlon", "port", "com1\n"},
        {"varlon", "port\n", "com1"},
        {"varlon", "po=rt", "com1"},
        {"varlon", "[port", "com1"},
        {"varlon", ";port", "com1"},
        {"varlon", "#port", "com1"},
        {"varlon", "", "com1"},
        {"varlon", "  ", "com1"},
        {"var]lon", "port", "com1"},
        {"var\rlon", "port", "com1"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(file.writeString(c.section, c.key, c.value)) << c.key << "=" << c.value;
        EXPECT_EQ(file.writeError(), EINVAL) << c.key << "=" << c.value;
    }
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"varlon.ini"});
    // A write that succeeds leaves no reason behind.
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    EXPECT_EQ(file.writeError(), 0);
}

TEST_F(ProfileFileTest, WriteWhereNoFileCanBeMadeFailsAndLeavesNothing) {
    ProfileFile inMissingDir(dir_ / "missing" / "varlon.ini");
    EXPECT_FALSE(inMissingDir.writeString("varlon", "port", "com1"));
    EXPECT_EQ(inMissingDir.writeError(), ENOENT);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    fs::create_directory(dir_ / "varlon.ini");
    ProfileFile onDirectory(dir_ / "varlon.ini");
    EXPECT_FALSE(onDirectory.writeString("varlon", "port", "com1"));
    EXPECT_EQ(onDirectory.writeError(), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir_ / "varlon.ini"));
    EXPECT_EQ(entries(), std::vector<std::string>{"varlon.ini"});
}

TEST_F(ProfileFileTest, WriteInAReadOnlyDirectoryKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories";
    }
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path, "[varlon]\nport=com1\n");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    ProfileFile file(path);
    EXPECT_FALSE(file.writeString("varlon", "port", "com2"));
    EXPECT_EQ(file.writeError(), EACCES);
    EXPECT_EQ(test::readFile(path), "[varlon]\nport=com1\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"varlon.ini"});
}

TEST_F(ProfileFileTest, WriteOfAnUnreadableFileFailsRatherThanLoseIt) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path, "[varlon]\nport=com1\n");
    fs::permissions(path, fs::perms::owner_write);
    ProfileFile file(path);
    EXPECT_FALSE(file.writeString("varlon", "port", "com2"));
    EXPECT_EQ(file.writeError(), EACCES);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFile(path), "[varlon]\nport=com1\n");
}

}  // namespace
}  // namespace kvx
