/*
 * Exercises the encoder's profile model. EncoderState::parse turns CRLF text into named Blocks,
 * and serialize and Block::answer turn those blocks back into text. EncoderMemory keeps a working
 * copy, a saved copy and an optional state file. Parsing is checked on the layouts it tolerates
 * and on each error together with its line number; Block::set and appendLine are checked on what
 * they refuse and on their size limits; the name functions are checked on which names each
 * protocol knows. The EncoderMemory tests run saveTemporarily, savePermanently and loseChanges in
 * sequence, then check the file on disk, its mode, and what remains after a failed write.
 */
#include "sim/encoder_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace kvx::sim {
namespace {

using test::readFile;

namespace fs = std::filesystem;

// Parses text the test expects to be valid, and records a failure carrying the parser's message
// when it is not. In that case it returns an empty EncoderState, so the test can go on without
// dereferencing an empty optional.
EncoderState parseOrFail(std::string_view text) {
    std::string error;
    std::optional<EncoderState> state = EncoderState::parse(text, error);
    EXPECT_TRUE(state.has_value()) << error;
    return state ? std::move(*state) : EncoderState{};
}

// Names of the entries in the directory, sorted because directory_iterator gives them in no set
// order. Tests compare the result with a one-name list to show that a save left nothing beside the
// state file.
std::vector<std::string> filesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Builds count distinct key lines, key0=0 through key(count-1)=(count-1), each ending in CRLF.
// With count = kMaxLines + 1 the surplus line is the 513th, and the error case below expects the
// message to name that line.
std::string linesOf(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    }
    return text;
}

TEST(EncoderStateParse, ReadsBlocksAsTheEncoderSendsThem) {
    // LF-only lines, blank lines between and around blocks, end lines in any case, an empty
    // block, and the maker's and model's text lines.
    const EncoderState state = parseOrFail(
        "\n"
        "Kelvra Corporation VBI Data Encoder\n"
        "KVX5 Multi-Stream VBI Data Encoder\r\n"
        "software=47-319-995\n"
        "modulesEnabled=0x0DFD\n"
        "ENDSTATIC\n"
        "\n"
        "  \t\n"
        "Endndbs\r\n"
        "streamType=0x0001\r\n"
        "fixedHeader=a=b\r\n"
        "EndLan1 \r\n"
        "\r\n");

    // Leading text lines belong to the first block. The blank and whitespace-only lines between
    // ENDSTATIC and Endndbs add nothing, so NDBS has no lines.
    ASSERT_EQ(state.blocks().size(), 3u);
    const Block& staticBlock = state.blocks()[0];
    // The end line's spelling is ignored: ENDSTATIC gives the canonical Static, and EndLan1 gives
    // LAN1 even with the space after it.
    EXPECT_EQ(staticBlock.name(), "Static");
    ASSERT_EQ(staticBlock.lines().size(), 4u);
    // A line without "=" is kept whole as its key, with hasValue false, so the text lines survive
    // serialization unchanged.
    EXPECT_EQ(staticBlock.lines()[0].key, "Kelvra Corporation VBI Data Encoder");
    EXPECT_FALSE(staticBlock.lines()[0].hasValue);
    EXPECT_EQ(staticBlock.lines()[2].key, "software");
    EXPECT_EQ(staticBlock.lines()[2].value, "47-319-995");
    EXPECT_TRUE(staticBlock.lines()[2].hasValue);

    EXPECT_EQ(state.blocks()[1].name(), "NDBS");
    EXPECT_TRUE(state.blocks()[1].lines().empty());

    // find and value compare names without regard to case: "lan1" finds LAN1, and STREAMTYPE finds
    // streamType.
    const Block* lan1 = state.find("lan1");
    ASSERT_NE(lan1, nullptr);
    EXPECT_EQ(lan1->name(), "LAN1");
    EXPECT_EQ(lan1->value("STREAMTYPE"), "0x0001");
    EXPECT_EQ(lan1->value("fixedHeader"), "a=b");  // split at the first "="
    EXPECT_EQ(lan1->value("missing"), std::nullopt);
    EXPECT_EQ(state.modulesEnabled(), 0x0DFDu);

    // Serialization normalizes the text. Every line ends in CRLF, every end line uses the
    // canonical name, and exactly one empty line separates blocks whatever blank lines the input
    // had. An empty block still gets its end line.
    EXPECT_EQ(state.serialize(),
              "Kelvra Corporation VBI Data Encoder\r\n"
              "KVX5 Multi-Stream VBI Data Encoder\r\n"
              "software=47-319-995\r\n"
              "modulesEnabled=0x0DFD\r\n"
              "EndStatic\r\n"
              "\r\n"
              "EndNDBS\r\n"
              "\r\n"
              "streamType=0x0001\r\n"
              "fixedHeader=a=b\r\n"
              "EndLAN1\r\n");
}

TEST(EncoderStateParse, EmptyProfileHasNoBlocks) {
    // Input holding only blank lines is not an error; it gives a state with no blocks.
    EXPECT_TRUE(parseOrFail("").blocks().empty());
    EXPECT_TRUE(parseOrFail("\r\n\r\n").blocks().empty());
}

TEST(EncoderStateParse, ErrorsNameTheLine) {
    // "x=" followed by kMaxLineLength - 2 characters fills a line exactly. The overlong cases add
    // one or two characters to go just past the limit, which the messages give as 4096.
    const std::string longest(Block::kMaxLineLength - 2, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // the message must contain this
    };
    const Case cases[] = {
        {"unknown block", "a=1\r\nEndFoo\r\n", "line 2: unknown block \"Foo\""},
        {"end line without a name", "a=1\r\nEnd\r\n", "line 2: unknown block"},
        {"no end line after the last block", "a=1\r\nEndKVX\r\n\r\nsoftware=1\r\nRev=M\r\n",
         "line 4: block beginning \"software=1\""},
        {"no end line at all", "Kelvra\r\n", "has no end line"},
        {"duplicated block", "a=1\r\nEndKVX\r\nb=2\r\nEndkvx\r\n",
         "line 4: block \"KVX\" appears twice"},
        {"overlong line", "a=1\r\nx=" + longest + "b\r\nEndKVX\r\n",
         "line 2: line longer than 4096 characters"},
        {"overlong last line without line end", "x=" + longest + "bc", "line 1: line longer"},
        {"carriage return inside a line", "a=1\rb=2\r\nEndKVX\r\n",
         "line 1: carriage return inside the line"},
        {"too many lines in a block", linesOf(Block::kMaxLines + 1) + "EndNDBS\r\n",
         "line 513: block has more than 512 lines"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(EncoderState::parse(c.text, error).has_value()) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
}

TEST(EncoderStateParse, AcceptsTheLimitsThemselves) {
    // The exact limits are accepted: a line of kMaxLineLength characters and a block of kMaxLines
    // lines. Each is one below the matching error case.
    const std::string longest = "x=" + std::string(Block::kMaxLineLength - 2, 'a');
    const EncoderState state =
        parseOrFail(longest + "\r\nEndKVX\r\n" + linesOf(Block::kMaxLines) + "EndNDBS\r\n");
    EXPECT_EQ(state.find("KVX")->lines().front().value.size(), Block::kMaxLineLength - 2);
    EXPECT_EQ(state.find("NDBS")->lines().size(), Block::kMaxLines);
}

TEST(EncoderStateParse, MessageQuotesOnlyTheStartOfALongLine) {
    std::string error;
    // This 1002-character line is well under the length limit; parsing fails only because no end
    // line follows. The error therefore quotes the block's first line, and the size check shows
    // that the quote is cut to a short prefix.
    EXPECT_FALSE(EncoderState::parse("x=" + std::string(1000, 'a') + "\r\n", error));
    EXPECT_LT(error.size(), 120u) << error;
}

TEST(BlockNames, CanonicalNamesAndModuleBits) {
    // Any case of a known name maps to one canonical spelling; unknown and empty names give
    // nullopt.
    EXPECT_EQ(canonicalBlockName("STATIC"), "Static");
    EXPECT_EQ(canonicalBlockName("wdbs2"), "WDBS2");
    EXPECT_EQ(canonicalBlockName("ttx645"), "TTX645");
    EXPECT_EQ(canonicalBlockName("Setup"), std::nullopt);
    EXPECT_EQ(canonicalBlockName(""), std::nullopt);

    // Each module block owns one bit of the modulesEnabled mask, and blocks that are not modules
    // give 0. The ten listed bits OR together to 0x0DFD (0x000D | 0x00F0 | 0x0D00), which is the
    // mask in the first parse test.
    const std::pair<std::string_view, std::uint32_t> bits[] = {
        {"NDBS", 0x0001}, {"NABRIDGE", 0x0004}, {"JTTX", 0x0008}, {"CAP", 0x0010},
        {"WDBS", 0x0020}, {"BRDL", 0x0040},     {"WINK", 0x0080}, {"WDBS2", 0x0100},
        {"UNI", 0x0400},  {"VITC", 0x0800},     {"Static", 0},    {"KVX", 0},
        {"LAN1", 0},      {"BTEST", 0},
    };
    for (const auto& [name, bit] : bits) {
        EXPECT_EQ(moduleBitOfBlock(name), bit) << name;
    }
}

// The block protocol knows only its blocks, the command protocol only its records; a profile
// holds either.
TEST(BlockNames, EachProtocolKnowsItsOwnNames) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> block, record, profile;
    };
    // Each row holds a name and the result of each lookup: block, record and profile. NDBS and
    // BTEST are known to both protocols and fill all three columns; the profile column is the
    // union of the other two.
    const Case cases[] = {
        {"static", "Static", std::nullopt, "Static"},
        {"status", std::nullopt, "Status", "Status"},
        {"kvx", "KVX", std::nullopt, "KVX"},
        {"kvx3", std::nullopt, "KVX3", "KVX3"},
        {"uni", "UNI", std::nullopt, "UNI"},
        {"uip", std::nullopt, "UIP", "UIP"},
        {"vitc", "VITC", std::nullopt, "VITC"},
        {"ndbs", "NDBS", "NDBS", "NDBS"},
        {"btest", "BTEST", "BTEST", "BTEST"},
        {"Setup", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonicalBlockName(c.name), c.block) << c.name;
        EXPECT_EQ(canonicalRecordName(c.name), c.record) << c.name;
        EXPECT_EQ(canonicalProfileName(c.name), c.profile) << c.name;
    }
}

TEST(EncoderState, ProtocolOfAProfile) {
    struct Case {
        std::string_view profile;
        std::optional<Protocol> protocol;
    };
    // An empty profile counts as the block protocol. A command-only record such as KVX3 or UIP
    // makes the profile Commands, even beside NDBS, which both protocols know. Status
    // (command-only) beside VITC (block-only) gives nullopt.
    const Case cases[] = {
        {"", Protocol::Blocks},
        {"a=1\r\nEndLAN1\r\n", Protocol::Blocks},
        {"a=1\r\nEndStatic\r\nb=2\r\nEndNDBS\r\n", Protocol::Blocks},
        {"a=1\r\nEndKVX3\r\nb=2\r\nEndNDBS\r\n", Protocol::Commands},
        {"a=1\r\nEndUIP\r\n", Protocol::Commands},
        {"a=1\r\nEndStatus\r\nb=2\r\nEndVITC\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(protocolOf(parseOrFail(c.profile), error), c.protocol) << c.profile;
        // error must be empty exactly when a protocol is returned, and hold a message otherwise.
        EXPECT_EQ(error.empty(), c.protocol.has_value()) << error;
    }
}

TEST(Block, SetReplacesWithoutRegardToCaseAndKeepsTheBlocksSpelling) {
    Block block("NDBS");
    ASSERT_TRUE(block.appendLine("BERTFrames=0X3FFFFFFF"));
    ASSERT_TRUE(block.appendLine("Kelvra text line"));

    // BERTframes differs from BERTFrames only in case, so the value is replaced in place and the
    // line keeps its original spelling.
    EXPECT_TRUE(block.set("BERTframes", "0x00000003"));
    // startTime is new and is added; STARTTIME then replaces it, and the line keeps the spelling
    // it was added with.
    EXPECT_TRUE(block.set("startTime", "30"));
    EXPECT_TRUE(block.set("STARTTIME", "31"));
    // An empty value is allowed and is written as "emptyValue=".
    EXPECT_TRUE(block.set("emptyValue", ""));

    // Keys that were not there go after the other key lines, before the text line.
    EXPECT_EQ(block.answer("NDBS"),
              "BERTFrames=0x00000003\r\n"
              "startTime=31\r\n"
              "emptyValue=\r\n"
              "Kelvra text line\r\n"
              "EndNDBS\r\n");
    EXPECT_EQ(block.value("bertFRAMES"), "0x00000003");
    // A text line has no value.
    EXPECT_EQ(block.value("Kelvra text line"), std::nullopt);
}

TEST(Block, AnAddedKeyGoesBeforeTheLinesAnsweredWithoutEquals) {
    Block block("KVX3");
    for (const std::string_view line : {"Rev=H", "line625=1", "havevideo=1"}) {
        ASSERT_TRUE(block.appendLine(line));
    }
    // set places a new key before the first line whose key is in this list, compared without case
    // (HAVEVIDEO matches havevideo). That puts encoderType between Rev and line625.
    constexpr std::string_view kBare[] = {"line625", "HAVEVIDEO"};
    EXPECT_TRUE(block.set("encoderType", "LAN", kBare));
    // Setting a key that is already there replaces it in place, even when the key is in the list.
    EXPECT_TRUE(block.set("line625", "0", kBare));
    EXPECT_EQ(block.answer("KVX3"),
              "Rev=H\r\nencoderType=LAN\r\nline625=0\r\nhavevideo=1\r\nEndKVX3\r\n");
}

TEST(Block, AnswerEndsWithTheNameAsAsked) {
    Block block("Static");
    ASSERT_TRUE(block.appendLine("Rev=M"));
    // The end line uses the name as asked, STATIC, not the block's own spelling; an empty block
    // answers with its end line alone.
    EXPECT_EQ(block.answer("STATIC"), "Rev=M\r\nEndSTATIC\r\n");
    EXPECT_EQ(Block("UNI").answer("UNI"), "EndUNI\r\n");
}

TEST(Block, RefusesWhatWouldNotReadBackAsOneLine) {
    Block block("KVX");
    ASSERT_TRUE(block.set("ipnum", "10.0.0.1"));
    const std::string before = block.answer("KVX");

    // Each refused call must leave the block untouched, checked by comparing its answer before and
    // after. An empty key, a key holding "=", or a key or value holding a line break would read
    // back as different lines. A blank line, or one that starts with End in any case, would end
    // the block when parsed.
    EXPECT_FALSE(block.set("", "1"));
    EXPECT_FALSE(block.set("a=b", "1"));
    EXPECT_FALSE(block.set("ipnum", "10.0.0.2\r\nEndKVX"));
    EXPECT_FALSE(block.set("ip\nnum", "1"));
    EXPECT_FALSE(block.appendLine(""));
    EXPECT_FALSE(block.appendLine(" \t"));
    EXPECT_FALSE(block.appendLine("EndKVX"));
    EXPECT_FALSE(block.appendLine("endsomething"));
    EXPECT_FALSE(block.appendLine("a=1\rb=2"));
    EXPECT_EQ(block.answer("KVX"), before);

    EXPECT_TRUE(block.appendLine("EndOfDay=1"));  // a key line, not an end line
}

TEST(Block, StaysWithinItsBounds) {
    Block block("NDBS");
    const std::string longestValue(Block::kMaxLineLength - 1, 'v');  // "k=" + value fills a line
    // "k=" plus kMaxLineLength - 2 characters fills a line exactly; the full longestValue is one
    // character over and is refused.
    EXPECT_TRUE(block.set("k", longestValue.substr(1)));
    EXPECT_FALSE(block.set("k", longestValue));
    EXPECT_EQ(block.value("k")->size(), Block::kMaxLineLength - 2);
    // A text line has no "key=" prefix, so it may take the whole length.
    EXPECT_TRUE(block.appendLine(std::string(Block::kMaxLineLength, 't')));
    EXPECT_FALSE(block.appendLine(std::string(Block::kMaxLineLength + 1, 't')));

    // Fills the block up to kMaxLines with distinct keys, counting the lines already there (k and
    // the text line).
    for (std::size_t i = block.lines().size(); i < Block::kMaxLines; ++i) {
        ASSERT_TRUE(block.set("key" + std::to_string(i), "1"));
    }
    EXPECT_FALSE(block.set("oneMore", "1"));
    EXPECT_FALSE(block.appendLine("oneMore=1"));
    EXPECT_EQ(block.lines().size(), Block::kMaxLines);
    // A full block still takes new values for the keys it has.
    EXPECT_TRUE(block.set("KEY10", "2"));
    EXPECT_EQ(block.value("key10"), "2");
}

TEST(EncoderState, FindOrCreateKeepsTheEncodersOrder) {
    EncoderState state = parseOrFail("a=1\r\nEndStatic\r\nb=2\r\nEndLAN1\r\nc=3\r\nEndBTEST\r\n");

    // A created block takes its place in the encoder's fixed order of blocks rather than at the
    // end: NDBS goes between Static and LAN1, and PORTA between LAN1 and BTEST.
    Block* ndbs = state.findOrCreate("ndbs");
    ASSERT_NE(ndbs, nullptr);
    EXPECT_EQ(ndbs->name(), "NDBS");
    EXPECT_TRUE(ndbs->set("startTime", "28"));
    EXPECT_NE(state.findOrCreate("PORTA"), nullptr);
    EXPECT_EQ(state.findOrCreate("Static")->value("a"), "1");  // found, not created again
    // A name that neither protocol knows gives nullptr and creates nothing.
    EXPECT_EQ(state.findOrCreate("Setup"), nullptr);

    std::vector<std::string> names;
    for (const Block& block : state.blocks()) {
        names.push_back(block.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Static", "NDBS", "LAN1", "PORTA", "BTEST"}));
    EXPECT_EQ(state.find("NDBS")->value("startTime"), "28");
}

TEST(EncoderState, ModulesEnabledReadsTheStaticBlock) {
    // The mask is read as hex with a 0x prefix and as decimal without one. A missing key gives 0,
    // and so does a key outside the Static block.
    EXPECT_EQ(parseOrFail("modulesEnabled=0x0831\r\nEndStatic\r\n").modulesEnabled(), 0x0831u);
    EXPECT_EQ(parseOrFail("modulesEnabled=17\r\nEndStatic\r\n").modulesEnabled(), 17u);
    EXPECT_EQ(parseOrFail("Rev=M\r\nEndStatic\r\n").modulesEnabled(), 0u);
    EXPECT_EQ(parseOrFail("modulesEnabled=0x0831\r\nEndKVX\r\n").modulesEnabled(), 0u);
}

// Gives each test a fresh temporary directory for its state files and an initial state whose NDBS
// startTime is 28.
class EncoderMemoryTest : public ::testing::Test {
  protected:
    static EncoderState initial() { return parseOrFail("startTime=28\r\nEndNDBS\r\n"); }

    // Reads NDBS's startTime, or an empty string when the key is absent; the NDBS block itself
    // always exists in initial().
    static std::string startTime(const EncoderState& state) {
        return std::string(state.find("NDBS")->value("startTime").value_or(""));
    }

    test::TempDir dir_;
};

TEST_F(EncoderMemoryTest, LoseChangesReturnsToTheLastSaveOfEitherKind) {
    // No state file, so savePermanently keeps the saved copy in memory only.
    EncoderMemory memory(initial(), std::nullopt);
    memory.working().find("NDBS")->set("startTime", "30");
    memory.loseChanges();
    EXPECT_EQ(startTime(memory.working()), "28");

    memory.working().find("NDBS")->set("startTime", "31");
    // saveTemporarily moves the point that loseChanges returns to, but leaves saved() alone; only
    // savePermanently updates saved().
    memory.saveTemporarily();
    EXPECT_EQ(startTime(memory.saved()), "28");  // not saved for good
    memory.working().find("NDBS")->set("startTime", "32");
    memory.loseChanges();
    EXPECT_EQ(startTime(memory.working()), "31");

    EXPECT_TRUE(memory.savePermanently());  // no state file: nothing to write
    EXPECT_EQ(startTime(memory.saved()), "31");
    memory.working().find("NDBS")->set("startTime", "33");
    memory.loseChanges();
    EXPECT_EQ(startTime(memory.working()), "31");
}

TEST_F(EncoderMemoryTest, SavePermanentlyWritesTheStateFile) {
    const fs::path stateFile = dir_.write("state.profile", "old contents");
    EncoderMemory memory(initial(), stateFile);
    memory.working().findOrCreate("KVX")->set("line625", "1");

    ASSERT_TRUE(memory.savePermanently());
    EXPECT_EQ(readFile(stateFile), memory.saved().serialize());
    // Blocks are written in the encoder's order, so the created KVX comes before NDBS, with one
    // empty line between them.
    EXPECT_EQ(readFile(stateFile), "line625=1\r\nEndKVX\r\n\r\nstartTime=28\r\nEndNDBS\r\n");
    // Only state.profile is left, so any temporary file used for the write is gone.
    EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"state.profile"});

    // The file reads back as the saved state.
    EXPECT_EQ(parseOrFail(readFile(stateFile)).serialize(), memory.saved().serialize());
}

// The state file is the operator's own: a new one is readable by its owner only.
TEST_F(EncoderMemoryTest, NewStateFileIsReadableByItsOwnerOnly) {
    const fs::path stateFile = dir_.path() / "state.profile";
    EncoderMemory memory(initial(), stateFile);
    ASSERT_TRUE(memory.savePermanently());
    // umask can only be read by setting it, so it is set to 0 and put straight back. The expected
    // mode is 0600 less the umask bits.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(stateFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
}

TEST_F(EncoderMemoryTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // The state file's place is taken by a directory: the new file is written, but cannot
    // replace it.
    const fs::path taken = dir_.path() / "state.profile";
    fs::create_directory(taken);
    EncoderMemory memory(initial(), taken);
    memory.working().find("NDBS")->set("startTime", "40");
    // The failure is reported by returning false; the directory stays in the state file's place.
    EXPECT_FALSE(memory.savePermanently());
    EXPECT_TRUE(fs::is_directory(taken));
    // The file written for the replacement was removed after the rename failed.
    EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"state.profile"});
    // The changes stay in force, as the encoder runs them.
    memory.loseChanges();
    EXPECT_EQ(startTime(memory.working()), "40");
}

TEST_F(EncoderMemoryTest, WriteIntoAMissingDirectoryFails) {
    const fs::path missing = dir_.path() / "no-such-dir" / "state.profile";
    EncoderMemory memory(initial(), missing);
    EXPECT_FALSE(memory.savePermanently());
    // The missing directory is not created by the save.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(EncoderMemoryTest, WriteIntoAReadOnlyDirectoryKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "directory permissions do not stop the superuser";
    }
    const fs::path stateFile = dir_.write("state.profile", "old contents");
    // Mode 0500 lets the directory be read and entered, but no file can be created or renamed in
    // it, so the save fails before it touches the old file.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0500), 0);
    EncoderMemory memory(initial(), stateFile);
    EXPECT_FALSE(memory.savePermanently());
    ::chmod(dir_.path().c_str(), 0700);
    // Write permission was given back just above so the directory can be cleaned up. The old
    // contents are intact, and no temporary file remains.
    EXPECT_EQ(readFile(stateFile), "old contents");
    EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"state.profile"});
}

}  // namespace
}  // namespace kvx::sim
