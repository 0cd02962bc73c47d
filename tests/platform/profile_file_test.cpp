/*
 * Checks ProfileFile, which reads and writes a varlon.ini-style settings file, along with the free
 * functions profileValue and replaceFileAtomically. Reading follows the Windows profile rules:
 * names match without regard to case, the first match wins, and values are cut to a buffer. A
 * write changes only the line of its key, or adds one in the file's line-end style. It replaces
 * the file as a whole, keeps mode and owner, follows links, and leaves a .varlon.ini.lock beside
 * it. Paths that are not a regular text file are named by problem() and are never written;
 * writeError gives the errno of a failed write.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class ProfileFileTest : public ::testing::Test {
  protected:
    // Binary mode, so CR LF, lone CR and NUL bytes reach the file exactly as given.
    void writeFile(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // The names in the directory, sorted.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        // Dot files are listed too, so lock and temporary files left by a write show up.
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no set order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat st {};
        // lstat examines a link itself rather than what it leads to.
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
        return st.st_mode & 07777;
    }
    // What a new file gets: 0600 less the umask.
    static mode_t newFileMode() {
        // umask can only be read by setting it, so it is set back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // For example, a mask of 022 leaves 0600, and a mask of 0277 gives 0400.
        return 0600 & ~mask;
    }

    test::TempDir temp_;
    // Declared after temp_, so temp_ already exists when its path is copied.
    const fs::path dir_ = temp_.path();
};

TEST(ProfileValue, ReadsAsWindowsProfileFilesDo) {
    // Each row is one file text and one lookup. Only the first section with a matching name is
    // searched, so the port under the second [VARLON] is never seen. A byte-order mark counts only
    // as the file's first bytes. A line ends at LF, CR LF or a lone CR.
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
        {"lone CR line ends", "[varlon]\rport=com1\rmodem=true\r", "varlon", "modem", "error", 100,
         "true"},
        {"lone CR ends a line among CR LF", "[varlon]\r\nport=/dev/x\rmodem=false\r\n", "varlon",
         "port", "error", 100, "/dev/x"},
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
        {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF[varlon]\r\nport=com1\r\n", "varlon", "port",
         "error", 100, "com1"},
        {"byte-order mark only at the start", "[other]\n\xEF\xBB\xBF[varlon]\nport=com1\n",
         "varlon", "port", "error", 100, "error"},
        {"NUL byte kept in value", std::string("[varlon]\nport=co\0m1\n", 20), "varlon", "port",
         "error", 100, std::string("co\0m1", 5)},
    };
    // bufferSize counts room for a closing NUL, as in the Windows call, so at most bufferSize
    // minus one bytes come back. A size of 4 cuts 1020 to 102, a size of 6 holds com12 exactly,
    // and 1 or 0 give an empty string. The fallback is cut the same way, so error in 4 gives err.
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
    // The section is asked for as VARLON. A number is read after leading blanks with one optional
    // sign: "- 5", ON and 0x10 give 0, and -12abc gives -12. Numbers beyond int are clamped to
    // INT_MAX or INT_MIN. An empty value gives 0; only a missing key gets the fallback.
    for (const auto& c : cases) {
        EXPECT_EQ(file.readInt("VARLON", c.key, -42), c.expected) << c.key;
    }
}

// What is at the path of the settings file when it is none. Each is named, reads as empty
// (without blocking on a pipe or reading /dev/zero without end), and is left exactly as it was
// by a write: no value appended, nothing renamed over it, not even a lock file beside it.
TEST_F(ProfileFileTest, WhatIsNoSettingsFileIsNamedReadAsEmptyAndNeverWritten) {
    const fs::path path = dir_ / "varlon.ini";
    const std::string other = (dir_ / "other.ini").string();
    const struct {
        const char* what;
        void (*make)(const fs::path& path, const fs::path& dir);
        std::string problem;
        int error;
    } cases[] = {
        {"directory", [](const fs::path& p, const fs::path&) { fs::create_directory(p); },
         "Is a directory", EISDIR},
        {"named pipe",
         [](const fs::path& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "Is a named pipe (FIFO), not a file", EINVAL},
        {"link to /dev/zero",
         [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/zero", p); },
         "Is a device, not a file (a link to /dev/zero)", EINVAL},
        {"links in a circle",
         [](const fs::path& p, const fs::path& d) {
             fs::create_symlink(d / "other.ini", p);
             // Each link leads to the other, so following them fails with ELOOP, and the problem
             // names where the link at the path leads.
             fs::create_symlink(p, d / "other.ini");
         },
         "Too many levels of symbolic links (a link to " + other + ")", ELOOP},
        {"NUL bytes",
         [](const fs::path& p, const fs::path&) {
             std::ofstream(p, std::ios::binary)
                 << std::string("[varlon]\nport=com1\n\0\x01\x02", 22);
         },
         "Holds NUL bytes: a binary file, not a text settings file", EILSEQ},
        {"UTF-16 text",
         [](const fs::path& p, const fs::path&) {
             std::ofstream(p, std::ios::binary) << std::string("\xFF\xFE[\0v\0]\0", 8);
         },
         "Is saved as UTF-16 text: save it as plain text (UTF-8)", EILSEQ},
        {"larger than the limit",
         [](const fs::path& p, const fs::path&) {
             std::ofstream(p, std::ios::binary) << "[varlon]\nport=com1\n";
             // One byte past kMaxProfileFileBytes, which the message gives as 1048576; the extra
             // length reads as zero bytes.
             fs::resize_file(p, kMaxProfileFileBytes + 1);
         },
         "File too large (over 1048576 bytes): not a settings file", EFBIG},
    };
    for (const auto& c : cases) {
        // The whole directory is rebuilt, so links or a lock left by the previous case cannot
        // change what entries() sees.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        c.make(path, dir_);
        const std::vector<std::string> before = entries();
        const fs::file_type type = fs::symlink_status(path).type();
        // Only a regular file is read for the snapshot: reading the pipe would block, and
        // /dev/zero would never end.
        const std::string bytes = type == fs::file_type::regular ? test::readFile(path) : "";

        // problem() is expected to name the fault right after construction. Reads then give their
        // fallbacks, and a write fails, with writeFailure giving the same text and writeError the
        // errno.
        ProfileFile file(path);
        EXPECT_EQ(file.problem(), c.problem) << c.what;
        EXPECT_EQ(file.readString("varlon", "port", "error", 100), "error") << c.what;
        EXPECT_EQ(file.readInt("varlon", "external_modem", 3), 3) << c.what;
        EXPECT_FALSE(file.writeString("varlon", "port", "com2")) << c.what;
        EXPECT_EQ(file.writeError(), c.error) << c.what;
        EXPECT_EQ(file.writeFailure(), c.problem) << c.what;

        // Names, the path's own type and any bytes must match the snapshot: the failed write made
        // no lock or temporary file and replaced nothing.
        EXPECT_EQ(entries(), before) << c.what;
        EXPECT_EQ(fs::symlink_status(path).type(), type) << c.what;
        if (!bytes.empty()) {
            EXPECT_EQ(test::readFile(path), bytes) << c.what;
        }
    }
}

// The atomic replacement itself never renames a file over what is not one: the name would then
// lead to a file where a pipe, a device or a directory was.
TEST_F(ProfileFileTest, AtomicReplacementLeavesWhatIsNoFile) {
    const fs::path pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir_ / "directory");
    // A pipe is refused with EINVAL and a directory with EISDIR, and each stays what it was.
    EXPECT_FALSE(replaceFileAtomically(pipe, "[varlon]\n"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_FALSE(replaceFileAtomically(dir_ / "directory", "[varlon]\n"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(dir_ / "directory"));
    // Only the two names remain, so neither refusal left a temporary file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"directory", "pipe"}));
}

// Whatever a text editor leaves is still a settings file: odd lines are skipped as Windows skips
// them. A link that leads nowhere reads as empty and is named, as the settings kept where it
// leads are not there; a missing file is no problem.
TEST_F(ProfileFileTest, ProblemNamesOnlyWhatCannotServe) {
    const fs::path path = dir_ / "varlon.ini";
    // A missing file is no problem, unlike a link that leads nowhere.
    EXPECT_EQ(ProfileFile(path).problem(), std::nullopt) << "missing";
    // A byte-order mark with CR LF, Latin-1 and control bytes, and an empty file all still count
    // as settings files.
    for (const std::string& text : {
             std::string("[varlon]\nport=com1\n"),
             std::string("\xEF\xBB\xBF[varlon]\r\nport=com1\r\n"),
             std::string("[varlon]\n\xE9t\xE9 ; Latin-1\n\x01\x7F garbage\nport=com1\n"),
             std::string(""),
         }) {
        writeFile(path, text);
        EXPECT_EQ(ProfileFile(path).problem(), std::nullopt) << text;
    }
    fs::remove(path);
    fs::create_symlink(dir_ / "gone.ini", path);
    // The problem of a dangling link names where it leads, and reads of it give fallbacks.
    const ProfileFile dangling(path);
    EXPECT_EQ(dangling.problem(),
              "No such file or directory (a link to " + (dir_ / "gone.ini").string() + ")");
    EXPECT_EQ(dangling.readString("varlon", "port", "error", 100), "error");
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
        // A last line that ends in a lone CR (its LF lost) gets its LF before a line follows it.
        {"add after a last key ending in a lone CR", "[varlon]\r\nport=/dev/x\r", "varlon", "modem",
         "false", "[varlon]\r\nport=/dev/x\r\nmodem=false\r\n"},
        {"lone CR before the next section", "[varlon]\nport=com1\r[other]\na=1\n", "varlon",
         "modem", "true", "[varlon]\nport=com1\r\nmodem=true\n[other]\na=1\n"},
        {"new section after a lone CR", "[other]\r\na=1\r", "varlon", "port", "com1",
         "[other]\r\na=1\r\n[varlon]\r\nport=com1\r\n"},
        {"replace in a CR-only file", "[varlon]\rport=com1\rmodem=true\r", "varlon", "port", "com2",
         "[varlon]\rport=com2\rmodem=true\r"},
        {"add in a CR-only file", "[varlon]\rport=com1\r[other]\ra=1", "varlon", "modem", "true",
         "[varlon]\rport=com1\rmodem=true\r[other]\ra=1"},
        {"names written trimmed", "", " varlon ", " port ", "com1", "[varlon]\nport=com1\n"},
        // The mark some editors put first stays first, and the section after it is found.
        {"replace after a byte-order mark", "\xEF\xBB\xBF[varlon]\r\nport=com1\r\n", "varlon",
         "port", "com2", "\xEF\xBB\xBF[varlon]\r\nport=com2\r\n"},
        {"add after a byte-order mark", "\xEF\xBB\xBF[varlon]\nport=com1\n", "varlon", "modem",
         "true", "\xEF\xBB\xBF[varlon]\nport=com1\nmodem=true\n"},
        {"new section after a lone byte-order mark", "\xEF\xBB\xBF", "varlon", "port", "com1",
         "\xEF\xBB\xBF[varlon]\nport=com1\n"},
    };
    const fs::path path = dir_ / "varlon.ini";
    // Everything but the value after = is kept, so "  Port = com1" becomes "  Port =com2". A new
    // key goes after the last key line of the first matching section, before blank and comment
    // lines, in the file's line-end style; a file with none uses LF.
    for (const auto& c : cases) {
        writeFile(path, c.before);
        ProfileFile file(path);
        // Each write is also read back through readString, so the new value must be the first
        // match.
        EXPECT_TRUE(file.writeString(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(test::readFile(path), c.after) << c.what;
        EXPECT_EQ(file.readString(c.section, c.key, "error", 100), c.value) << c.what;
    }
    // After more than twenty writes, only the lock file is left beside varlon.ini.
    EXPECT_EQ(entries(), (std::vector<std::string>{".varlon.ini.lock", "varlon.ini"}))
        << "no temporary file left";
}

TEST_F(ProfileFileTest, WriteCreatesAMissingFile) {
    const fs::path path = dir_ / "varlon.ini";
    ProfileFile file(path);
    // The first write makes the file with its section, and the second is added after it, with LF
    // line ends.
    EXPECT_TRUE(file.writeString("varlon", "port", "com1"));
    EXPECT_TRUE(file.writeString("varlon", "modem", "false"));
    EXPECT_EQ(test::readFile(path), "[varlon]\nport=com1\nmodem=false\n");
    // It can hold the login password: only its owner may read it.
    EXPECT_EQ(modeOf(path), newFileMode());
}

TEST_F(ProfileFileTest, WriteKeepsThePermissionsOfTheOldFile) {
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path, "[varlon]\nport=com1\n");
    // 0640 is kept through the replacement, where a new file would get newFileMode.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ProfileFile file(path);
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    EXPECT_EQ(modeOf(path), 0640u);
}

TEST_F(ProfileFileTest, WriteGoesThroughASymbolicLink) {
    fs::create_directory(dir_ / "real");
    writeFile(dir_ / "real" / "varlon.ini", "[varlon]\nport=com1\n");
    fs::create_symlink(dir_ / "real" / "varlon.ini", dir_ / "varlon.ini");
    ProfileFile file(dir_ / "varlon.ini");
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    // The link stays a link, and only its target's bytes change.
    EXPECT_TRUE(fs::is_symlink(dir_ / "varlon.ini"));
    EXPECT_EQ(test::readFile(dir_ / "real" / "varlon.ini"), "[varlon]\nport=com2\n");
}

// A link that leads nowhere yet is kept: the file is made where it leads, when that directory
// exists. Links are followed as the system follows them: relative to the link's directory,
// through chains of links.
TEST_F(ProfileFileTest, WriteThroughADanglingLinkCreatesWhereItLeads) {
    fs::create_directory(dir_ / "real");
    const struct {
        const char* what;
        fs::path linkTarget;
        fs::path created;
    } cases[] = {
        {"absolute", dir_ / "real" / "a.ini", dir_ / "real" / "a.ini"},
        {"relative", "real/b.ini", dir_ / "real" / "b.ini"},
        {"chain", "c-link.ini", dir_ / "real" / "c.ini"},
    };
    // A relative link inside dir_, so the chain case goes through two links before it reaches
    // real/c.ini.
    fs::create_symlink("real/c.ini", dir_ / "c-link.ini");
    for (const auto& c : cases) {
        const fs::path link = dir_ / (std::string(c.what) + ".ini");
        // Relative targets are resolved from the link's directory, dir_, not from the working
        // directory.
        fs::create_symlink(c.linkTarget, link);
        ProfileFile file(link);
        EXPECT_TRUE(file.writeString("varlon", "port", "com1")) << c.what;
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
        EXPECT_EQ(test::readFile(c.created), "[varlon]\nport=com1\n") << c.what;
        EXPECT_EQ(file.readString("varlon", "port", "error", 100), "com1") << c.what;
        // A file made through a link gets the same mode as any new file.
        EXPECT_EQ(modeOf(c.created), newFileMode()) << c.what;
    }
}

TEST_F(ProfileFileTest, WriteThroughALinkThatCannotLeadToAFileIsRefused) {
    const struct {
        const char* what;
        fs::path link;
        fs::path linkTarget;
        int error;
    } cases[] = {
        {"directory missing", dir_ / "a.ini", dir_ / "missing" / "varlon.ini", ENOENT},
        {"links in a circle", dir_ / "b.ini", dir_ / "c.ini", ELOOP},
    };
    // c.ini leads to b.ini; the second case makes b.ini lead to c.ini, closing the loop.
    fs::create_symlink(dir_ / "b.ini", dir_ / "c.ini");
    for (const auto& c : cases) {
        fs::create_symlink(c.linkTarget, c.link);
        ProfileFile file(c.link);
        EXPECT_FALSE(file.writeString("varlon", "port", "com1")) << c.what;
        EXPECT_EQ(file.writeError(), c.error) << c.what;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
    }
    // Only the three links exist afterwards: neither refusal made a lock file or a missing
    // directory.
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.ini", "b.ini", "c.ini"}));
}

// A file made read-only is left as it is, although its directory would let the rename replace
// it. The test holds for the superuser too, whom access() lets write anything.
TEST_F(ProfileFileTest, WriteRefusesAReadOnlyFile) {
    const fs::path path = dir_ / "varlon.ini";
    // None of these modes lets the owner write.
    for (const mode_t mode : {0444, 0400, 0440}) {
        writeFile(path, "[varlon]\r\nport=com1\r\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ProfileFile file(path);
        EXPECT_FALSE(file.writeString("varlon", "port", "com2")) << std::oct << mode;
        EXPECT_EQ(file.writeError(), EACCES) << std::oct << mode;
        // The refusal comes from the mode bits, so the file and its mode are left as they were,
        // and the error is EACCES.
        EXPECT_EQ(test::readFile(path), "[varlon]\r\nport=com1\r\n") << std::oct << mode;
        EXPECT_EQ(modeOf(path), mode);
        // Write permission is given back so the file can be removed before the next mode.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        fs::remove(path);
    }
    // The lock file stays after varlon.ini is removed.
    EXPECT_EQ(entries(), std::vector<std::string>{".varlon.ini.lock"});
}

// The superuser rewriting a user's file leaves it the user's, with its permissions.
TEST_F(ProfileFileTest, WriteByTheSuperuserKeepsTheOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to someone else";
    }
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path, "[varlon]\nport=com1\n");
    // These ids need not name real accounts; the superuser can give a file to any uid and gid.
    constexpr uid_t kUser = 4321;
    constexpr gid_t kGroup = 4322;
    ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ProfileFile file(path);
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement keeps the old file's owner, group and mode, not those of the process that
    // wrote it.
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(test::readFile(path), "[varlon]\nport=com2\n");
}

// Two programs (here two threads, each with its own file object) that write different keys at
// the same time: every key of both is in the file in the end.
TEST_F(ProfileFileTest, WritesAtTheSameTimeLoseNoKey) {
    const fs::path path = dir_ / "varlon.ini";
    // Sixty keys each give the two threads many chances to interleave. Any write based on a copy
    // of the file made before the other thread's write would lose that thread's keys, which the
    // count below would catch.
    constexpr int kKeys = 60;
    const auto writeKeys = [&path](char prefix) {
        ProfileFile file(path);
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_TRUE(file.writeString("varlon", prefix + std::to_string(i), "v"));
        }
    };
    std::thread first(writeKeys, 'a');
    std::thread second(writeKeys, 'b');
    first.join();
    second.join();
    const ProfileFile file(path);
    int missing = 0;
    for (int i = 0; i < kKeys; ++i) {
        for (const char prefix : {'a', 'b'}) {
            // A missing key reads as the empty fallback and is counted; "v" fits easily in a
            // buffer of 10.
            missing += file.readString("varlon", prefix + std::to_string(i), "", 10) != "v";
        }
    }
    EXPECT_EQ(missing, 0);
}

// A writer killed between making its temporary file and renaming it leaves ".varlon.ini.XXXXXX"
// behind. The next write removes such files once they are old enough to belong to no write under
// way, and nothing else.
TEST_F(ProfileFileTest, WriteRemovesTemporaryFilesAKilledWriterLeft) {
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path, "[varlon]\nport=com1\n");
    // Two minutes old; .varlon.ini.fresh1 keeps its new time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (const char* name :
         {".varlon.ini.Ab3xY9", ".varlon.ini.000000", ".varlon.ini.fresh1", ".varlon.ini.short",
          ".varlon.ini.toolong", ".varlon.ini.ab-cd1", ".other.ini.Ab3xY9", "varlon.ini.Ab3xY9"}) {
        writeFile(dir_ / name, "[varlon]\n");
        if (std::string_view(name) != ".varlon.ini.fresh1") {
            fs::last_write_time(dir_ / name, old);
        }
    }
    fs::create_directory(dir_ / ".varlon.ini.dir123");
    fs::last_write_time(dir_ / ".varlon.ini.dir123", old);

    ProfileFile file(path);
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    // Only the old regular files named ".varlon.ini." plus six letters or digits are gone: Ab3xY9
    // and 000000. A fresh one, a name that is too short, too long, holds a dash, has another
    // prefix or no dot, and a directory all stay.
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             ".other.ini.Ab3xY9", ".varlon.ini.ab-cd1", ".varlon.ini.dir123",
                             ".varlon.ini.fresh1", ".varlon.ini.lock", ".varlon.ini.short",
                             ".varlon.ini.toolong", "varlon.ini", "varlon.ini.Ab3xY9"}));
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
    // Nothing beside the file, not even the lock, so these are refused before anything is touched.
    EXPECT_EQ(entries(), std::vector<std::string>{"varlon.ini"}) << "refused before the lock";
    // A write that succeeds leaves no reason behind.
    EXPECT_TRUE(file.writeString("varlon", "port", "com2"));
    // A write that works clears the errno of the earlier refusals.
    EXPECT_EQ(file.writeError(), 0);
}

TEST_F(ProfileFileTest, WriteWhereNoFileCanBeMadeFailsAndLeavesNothing) {
    ProfileFile inMissingDir(dir_ / "missing" / "varlon.ini");
    EXPECT_FALSE(inMissingDir.writeString("varlon", "port", "com1"));
    EXPECT_EQ(inMissingDir.writeError(), ENOENT);
    // The missing directory is not created to make room for the file.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    fs::create_directory(dir_ / "varlon.ini");
    ProfileFile onDirectory(dir_ / "varlon.ini");
    EXPECT_FALSE(onDirectory.writeString("varlon", "port", "com1"));
    EXPECT_EQ(onDirectory.writeError(), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir_ / "varlon.ini"));
    // No lock file is made beside a path that is a directory.
    EXPECT_EQ(entries(), std::vector<std::string>{"varlon.ini"});
}

TEST_F(ProfileFileTest, WriteInAReadOnlyDirectoryKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories";
    }
    const fs::path path = dir_ / "varlon.ini";
    writeFile(path, "[varlon]\nport=com1\n");
    // Read and search only: no temporary or lock file can be made, so the old file stays whole and
    // the error is EACCES.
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
    // Write-only: the old keys cannot be read, so a rewrite would lose them, and the write is
    // refused with EACCES instead.
    fs::permissions(path, fs::perms::owner_write);
    ProfileFile file(path);
    EXPECT_FALSE(file.writeString("varlon", "port", "com2"));
    EXPECT_EQ(file.writeError(), EACCES);
    // Read permission is given back so the unchanged bytes can be checked.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFile(path), "[varlon]\nport=com1\n");
}

}  // namespace
}  // namespace kvx
