/*
 * Tests of keeping the password out of transcripts. `redactPassword` replaces a known password
 * only where it stands whole inside one chunk. `LoginLineRedactor` keeps state between chunks so
 * that it hides the line after the login request even when the request or the line is split across
 * chunks. `Transcript` appends one line per recorded chunk to an existing file, gives a new file
 * owner-only permissions, and names the path when it cannot open it.
 */
#include "sim/transcript.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/encoder_protocol.h"
#include "support/temp_dir.h"

namespace kvx::sim {
namespace {

using test::readFile;

TEST(TranscriptRedaction, ReplacesEveryWholeOccurrence) {
    struct Case {
        std::string chunk;
        std::string expected;
    };
    // Back-to-back occurrences are both replaced, a chunk holding only the start of the password
    // is left alone, and an empty chunk stays empty.
    const Case cases[] = {
        {"JQM4OPENUP\r\n", "<password>\r\n"},
        {"\rlogin\r\rJQM4OPENUP\r\nStatus\r\n", "\rlogin\r\r<password>\r\nStatus\r\n"},
        {"JQK6GISYRYIJR2JJYROB", "<password><password>"},
        {"JQM4OPEN", "JQM4OPEN"},  // a part of the password in one chunk is not recognised
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redactPassword(c.chunk, "JQM4OPENUP"), c.expected) << c.chunk;
    }
    EXPECT_EQ(redactPassword("abc", ""), "abc");
}

// The line after the configurator's login request is hidden whatever password it holds, in
// whatever pieces it arrives; the lines the encoder would not take as the password leave the
// next line hidden too.
TEST(TranscriptLoginLine, HidesTheLineAfterTheRequestWhateverItHolds) {
    using Chunks = std::vector<std::string>;
    // One byte longer than the encoder accepts as a line, so the redactor must skip this line and
    // keep the following one hidden.
    const std::string overlong(EncoderProtocol::kMaxLineLength + 1, 'x');
    const struct {
        const char* what;
        Chunks received;
        Chunks shown;
    } cases[] = {
        {"a password of the configurator's own",
         {"\rlogin\r\r", "Other-Pass1\r", "Status\r\n"},
         {"\rlogin\r\r", "<password>\r", "Status\r\n"}},
        {"all in one chunk",
         {"\rlogin\r\rsecret\r\nStatus\r\n"},
         {"\rlogin\r\r<password>\r\nStatus\r\n"}},
        {"LF line ends", {"login\n\nsecret\nStatus\n"}, {"login\n\n<password>\nStatus\n"}},
        {"cut across chunks",
         {"\rlogin\r\rsec", "r", "et\r", "Status\r"},
         {"\rlogin\r\r<password>", "", "\r", "Status\r"}},
        {"the request cut across chunks",
         {"\rlo", "gin\r\r", "secret\r"},
         {"\rlo", "gin\r\r", "<password>\r"}},
        {"a repeated request",
         {"\rlogin\r\r\rlogin\r\r", "secret\r"},
         {"\rlogin\r\r\rlogin\r\r", "<password>\r"}},
        {"a password that starts as the request",
         {"\rlogin\r\rlog\r", "login2\r", "secret\r"},
         {"\rlogin\r\r<password>\r", "login2\r", "secret\r"}},
        {"a chunk that ends in the start of the request",
         {"\rlogin\r\rlo", "gin\r", "secret\r"},
         {"\rlogin\r\r<password>", "\r", "<password>\r"}},
        {"a line of other bytes is passed over",
         {"\rlogin\r\r\x01\xff\r", "secret\r"},
         {"\rlogin\r\r<password>\r", "<password>\r"}},
        {"an overlong line is passed over",
         {"\rlogin\r\r" + overlong + "\r", "secret\r"},
         {"\rlogin\r\r<password>\r", "<password>\r"}},
        {"no request, nothing hidden", {"Status\r\n", "secret\r\n"}, {"Status\r\n", "secret\r\n"}},
    };
    // Each case needs a fresh redactor, because it carries state across chunks; in "cut across
    // chunks" the middle piece "r" comes out as an empty chunk.
    for (const auto& c : cases) {
        LoginLineRedactor redactor;
        Chunks shown;
        for (const std::string& chunk : c.received) {
            shown.push_back(redactor.redact(chunk));
        }
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST(TranscriptFile, AppendsOneQuotedLinePerChunkAndHidesThePassword) {
    test::TempDir dir;
    // The file already holds a line from an earlier run, so opening must append after it rather
    // than truncate.
    const auto file = dir.write("transcript.txt", "12 rx \"earlier run\"\n");
    std::string error;
    {
        // The inner scope ends the transcript before the file is read back.
        auto transcript = Transcript::open(file, {"secret"}, error);
        ASSERT_TRUE(transcript) << error;
        EXPECT_TRUE(transcript->record(0, Direction::Received, "secret\r\n"));
        // Quotes, tabs and backslashes are escaped, and the bytes 0x01 and 0xff are written as \x
        // escapes.
        EXPECT_TRUE(transcript->record(205, Direction::Sent, "a \"b\"\t\\\x01\xff"));
        EXPECT_TRUE(transcript->record(210, Direction::Sent, ""));
        // The password is still replaced when other bytes follow it in the chunk.
        EXPECT_TRUE(transcript->record(211, Direction::Sent, "secret "));
    }
    EXPECT_EQ(readFile(file),
              "12 rx \"earlier run\"\n"
              "0 rx \"<password>\\r\\n\"\n"
              "205 tx \"a \\\"b\\\"\\t\\\\\\x01\\xff\"\n"
              "210 tx \"\"\n"
              "211 tx \"<password> \"\n");
}

// It can hold the configurator's password: a new transcript is readable by its owner only.
TEST(TranscriptFile, NewFileIsReadableByItsOwnerOnly) {
    test::TempDir dir;
    const auto file = dir.path() / "transcript.txt";
    std::string error;
    ASSERT_TRUE(Transcript::open(file, {"x"}, error)) << error;
    // The umask can only be read by setting it, so it is set to zero and then restored at once;
    // the expected mode is 0600 with the umask bits cleared.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
}

TEST(TranscriptFile, OpenFailureNamesTheFile) {
    test::TempDir dir;
    std::string error;
    // The parent directory "missing" does not exist, so opening must fail and the error must hold
    // the path.
    EXPECT_FALSE(Transcript::open(dir.path() / "missing" / "t.txt", {"x"}, error));
    EXPECT_NE(error.find("missing/t.txt"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvx::sim
