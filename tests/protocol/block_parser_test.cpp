/*
 * Tests for the parser that turns encoder answer texts into settings records: the generic key
 * lookup, then the Static, General, module-wide, Bridge, Universal and data-source blocks. Each
 * test builds an answer, either inline or read from a fixture by loadFixture, passes it as text to
 * a parse function together with an existing record, and checks the fields afterwards. Many
 * records are first filled with sentinel values such as 7, 9, 'X' or "unchanged", so a check can
 * tell a field the parser set apart from one it left alone. A key missing from the answer leaves
 * its field as it was, and that is what lets a second parse of a partial answer add to the first.
 */
#include "protocol/block_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace kvx {
namespace {

// A whole encoder answer as collected from the line; the fixtures keep the encoder's CR LF.
std::string loadFixture(const std::string& name) {
    // Binary mode keeps each CR LF intact; a text-mode read could turn them into bare LF on some
    // platforms, and nearly every parse rule here depends on the CR.
    std::ifstream in(std::string(KVX_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    // A file that failed to open adds nothing, so the answer comes back empty and the check below
    // reports it.
    text << in.rdbuf();
    const std::string answer = text.str();
    // ADD_FAILURE does not stop the test, so the field checks that follow still run and show what
    // went wrong.
    if (answer.find("\r\n") == std::string::npos) {
        ADD_FAILURE() << name << " is missing or has lost its CR LF line ends";
    }
    return answer;
}

// ---------------------------------------------------------------------------------------------
// Generic lookup

TEST(FindValue, LooksUpTheFirstOccurrenceUpToItsCr) {
    // An expected nullopt means the lookup found no usable value; an empty string_view means it
    // found a key with nothing before the CR.
    struct Case {
        const char* what;
        std::string_view text;
        std::string_view key;
        std::optional<std::string_view> expected;
    };
    // The lookup is a plain substring search that is not tied to line starts: "start=" matches
    // inside "xstart=5" first, and the key "Loaded" finds its value after the next "=". The value
    // ends only at a CR, so a bare LF stays inside it, while a value with no CR after it, or an
    // "=" that comes only after the next CR, counts as absent.
    const Case cases[] = {
        {"plain line", "a=1\r\nb=2\r\n", "b=", "2"},
        {"empty value", "a=\r\n", "a=", ""},
        {"value holds an =", "k=a=b\r\n", "k=", "a=b"},
        {"first occurrence wins", "a=1\r\na=2\r\n", "a=", "1"},
        {"inside a longer word", "xstart=5\r\nstart=6\r\n", "start=", "5"},
        {"key without =", "modulesLoaded=0x3\r\n", "Loaded", "0x3"},
        {"case-sensitive", "Start=1\r\nstart=2\r\n", "start=", "2"},
        {"LF alone ends nothing", "k=1\nm=2\r\n", "k=", "1\nm=2"},
        {"key absent", "a=1\r\n", "b=", std::nullopt},
        {"last line without CR", "a=1\r\nb=2", "b=", std::nullopt},
        {"no = after the key", "a=1\r\nb\r\n", "b", std::nullopt},
        {"CR before the =", "b\r\n=2\r\n", "b", std::nullopt},
        {"empty text", "", "a=", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findValue(c.text, c.key), c.expected);
    }
}

// The answer is a view up to the buffer's first NUL; what lies behind it is not part of it.
TEST(FindValue, NeverLooksBeyondTheText) {
    // Worked cuts: 8 characters give "a=1\r\nb=2", where b has no CR; 6 give "a=1\r\nb", which has
    // no "b=" at all; 4 give "a=1\r", whose CR ends the value "1".
    constexpr std::string_view buffer = "a=1\r\nb=2\r\n";
    EXPECT_EQ(findValue(buffer.substr(0, 8), "b="), std::nullopt);
    EXPECT_EQ(findValue(buffer.substr(0, 6), "b="), std::nullopt);
    EXPECT_EQ(findValue(buffer.substr(0, 4), "a="), "1");
}

// ---------------------------------------------------------------------------------------------
// Static block

TEST(StaticBlock, Kvx5LanEncoder) {
    EncoderSettings e;
    // The fixture is a full Static answer from a LAN unit; the checks below cover every field the
    // parser fills from it.
    parseStaticBlock(loadFixture("static_kvx5_lan.txt"), e);

    EXPECT_EQ(e.isKvx5, 1);
    EXPECT_EQ(e.encoderType, "KVX5 Multi-Stream VBI Encoder (LAN)");
    EXPECT_EQ(e.software, "47-319-995");
    // Rev is a single character, not a string.
    EXPECT_EQ(e.Rev, 'H');
    EXPECT_EQ(e.serialNumber, "10472");
    // The module masks are kept as the text the encoder sent, with prefix and case unchanged.
    EXPECT_EQ(e.modulesLoaded, "0x0FFF");
    EXPECT_EQ(e.modulesEnabled, "0x0CB5");
    EXPECT_EQ(e.NDBSstreams, 8);
    EXPECT_EQ(e.WDBSstreams, 8);
    EXPECT_EQ(e.CCstreams, 2);
    EXPECT_EQ(e.JTTXstreams, 0);
    EXPECT_EQ(e.WINKstreams, 4);
    EXPECT_EQ(e.WDBS2streams, 0);
    EXPECT_EQ(e.BRDLstreams, 0);
    EXPECT_EQ(e.UNIstreams, 8);
    EXPECT_EQ(e.VITCstreams, 1);
    // Bit 0x0004 is enabled and the answer names no bridge count.
    EXPECT_EQ(e.BRIDGEstreams, 1);
}

TEST(StaticBlock, Kvx3SerialEncoder) {
    EncoderSettings e;
    // isKvx5 is preset to 1 so the check below shows that parsing this answer sets it back to 0.
    e.isKvx5 = 1;
    parseStaticBlock(loadFixture("static_kvx3_serial.txt"), e);

    EXPECT_EQ(e.isKvx5, 0);
    EXPECT_EQ(e.encoderType, "KVX3 VBI Data Encoder");
    EXPECT_EQ(e.software, "47-319-981");
    EXPECT_EQ(e.Rev, 'D');
    EXPECT_EQ(e.serialNumber, "65535");
    EXPECT_EQ(e.NDBSstreams, 4);
    EXPECT_EQ(e.CCstreams, 1);
    // The mask's bridge bit gives 1, which the answer's own count then replaces.
    EXPECT_EQ(e.BRIDGEstreams, 2);
}

TEST(StaticBlock, WithoutTheMakersNameIsKvx5StaysAsItWas) {
    constexpr std::string_view answer = "Static\r\nKVX5 VBI Encoder\r\nsoftware=47-319-995\r\n";
    // The same answer runs over a record that starts at 0 and then at 1; isKvx5 must come out as
    // it went in both times, while encoderType is still filled.
    for (int before : {0, 1}) {
        EncoderSettings e;
        e.isKvx5 = before;
        parseStaticBlock(answer, e);
        EXPECT_EQ(e.isKvx5, before);
        EXPECT_EQ(e.encoderType, "KVX5 VBI Encoder");
    }
}

TEST(StaticBlock, BridgeCountComesFromTheEnableBit) {
    struct Case {
        std::string_view answer;
        int expected;
    };
    // 0x0011 leaves bit 0x0004 clear, so the count is 0; 0x0004 and a plain 4 both set it, giving
    // 1. An explicit BRIDGEstreams key then replaces whatever the bit gave, even with 0.
    const Case cases[] = {
        {"modulesEnabled=0x0011\r\n", 0},
        {"modulesEnabled=0x0004\r\n", 1},
        {"modulesEnabled=4\r\n", 1},
        {"modulesEnabled=0x0004\r\nBRIDGEstreams=0\r\n", 0},
        {"modulesEnabled=0x0001\r\nBRIDGEstreams=3\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EncoderSettings e;
        parseStaticBlock(c.answer, e);
        EXPECT_EQ(e.BRIDGEstreams, c.expected);
    }
}

TEST(StaticBlock, EncoderTypeLine) {
    struct Case {
        const char* what;
        std::string_view answer;
        std::string_view expected;
    };
    // The type runs from the first "KVX" to the end of its line, with or without a CR LF, a lone
    // CR or a line end at all. Worked limit: the last case gives "KVX5 " plus 44 digits, 49
    // characters in all.
    const Case cases[] = {
        {"CR LF line", "x\r\nKVX5 Encoder\r\nsoftware=1\r\n", "KVX5 Encoder"},
        {"LF-only line keeps its last character", "KVX5 Encoder\nsoftware=1\n", "KVX5 Encoder"},
        {"last line ending in CR", "a=1\r\nKVX3 Encoder\r", "KVX3 Encoder"},
        {"last line without line end", "a=1\r\nKVX3 Encoder", "KVX3 Encoder"},
        {"from the KVX inside a line", "Model: KVX5 (LAN)\r\n", "KVX5 (LAN)"},
        {"bare KVX line", "KVX\r\n", "KVX"},
        {"no KVX at all", "software=1\r\n", "unchanged"},
        {"cut to 49 characters",
         "KVX5 0123456789012345678901234567890123456789012345678901234567890\r\n",
         "KVX5 01234567890123456789012345678901234567890123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncoderSettings e;
        // With no "KVX" in the answer this sentinel must survive.
        e.encoderType = "unchanged";
        parseStaticBlock(c.answer, e);
        EXPECT_EQ(e.encoderType, c.expected);
    }
}

TEST(StaticBlock, RevisionIsTheFirstCharacterAfterItsEquals) {
    struct Case {
        const char* what;
        std::string_view answer;
        char expected;
    };
    // Only the first character after "Rev=" is stored, so "OB" gives 'O'; with no key, or nothing
    // after the "=", the preset 'X' stays.
    const Case cases[] = {
        {"letter", "Rev=G\r\n", 'G'},
        {"first of several", "Rev=OB\r\n", 'O'},
        {"no Rev key", "software=47-319-995\r\n", 'X'},
        {"nothing after the =", "software=47-319-995\r\nRev=", 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncoderSettings e;
        e.Rev = 'X';
        parseStaticBlock(c.answer, e);
        EXPECT_EQ(e.Rev, c.expected);
    }
}

// The retrieval parses a second Static answer over the first when the revision was missing.
TEST(StaticBlock, SecondAnswerOnlyAddsWhatItHolds) {
    EncoderSettings e;
    parseStaticBlock("Kelvra\r\nKVX5 Encoder\r\nsoftware=47-319-995\r\n", e);
    // A record that has not been given a revision holds 0 here.
    EXPECT_EQ(e.Rev, 0);
    // The second answer holds only Rev, so software and isKvx5 from the first parse must still be
    // there.
    parseStaticBlock("Rev=H\r\n", e);
    EXPECT_EQ(e.Rev, 'H');
    EXPECT_EQ(e.software, "47-319-995");
    EXPECT_EQ(e.isKvx5, 1);
}

// ---------------------------------------------------------------------------------------------
// General (KVX) block

TEST(GeneralBlock, LanEncoderIn625LineMode) {
    EncoderSettings e;
    int programEncType = 0;
    // The encoder type is written to two places: the record's encType and the caller's
    // programEncType.
    parseGeneralBlock(loadFixture("kvx_general.txt"), e, programEncType);

    EXPECT_EQ(e.encType, 1);
    EXPECT_EQ(programEncType, 1);
    EXPECT_EQ(e.line625, 1);
    EXPECT_EQ(e.dataZeroLevel, 1);
    EXPECT_EQ(e.insertBlock, "0X0002");
    EXPECT_EQ(e.auxLinesField1, "0X00000003");
    EXPECT_EQ(e.auxLinesField2, "0X00030000");
    EXPECT_EQ(e.ipnum, "192.168.10.31");
    EXPECT_EQ(e.netmask, "255.255.255.0");
    EXPECT_EQ(e.dhcp, "OFF");
    EXPECT_EQ(e.havevideo, 1);
}

TEST(GeneralBlock, EncoderTypeFromSerialOrLan) {
    struct Case {
        std::string_view answer;
        int expected;
    };
    // The type depends on which word appears anywhere in the answer, not only in the encType line:
    // SERIAL → 0, LAN → 1, and when both appear, as in the third case, SERIAL wins. With neither
    // word, both preset 7s stay.
    const Case cases[] = {
        {"encType=SERIAL\r\n", 0},
        {"encType=LAN\r\n", 1},
        {"encType=LAN\r\nport=SERIAL\r\n", 0},
        {"line625=0\r\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EncoderSettings e;
        e.encType = 7;
        int programEncType = 7;
        parseGeneralBlock(c.answer, e, programEncType);
        EXPECT_EQ(e.encType, c.expected);
        EXPECT_EQ(programEncType, c.expected);
    }
}

TEST(GeneralBlock, OneDigitValuesBeforeTheCr) {
    struct Case {
        std::string_view answer;
        int line625;
        int havevideo;
    };
    // The third case shows a space after the "=" still reads as 1 and a non-digit as 0. In the
    // last two, the final key has no CR after it, so only that field keeps its preset 9.
    const Case cases[] = {
        {"line625=1\r\nhavevideo=1\r\n", 1, 1},
        {"line625=0\r\nhavevideo=0\r\n", 0, 0},
        {"line625= 1\r\nhavevideo=x\r\n", 1, 0},
        // Without a CR after the key the fields keep their values.
        {"havevideo=0\r\nline625=0", 9, 0},
        {"line625=0\r\nhavevideo=0", 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EncoderSettings e;
        e.line625 = 9;
        e.havevideo = 9;
        int programEncType = 0;
        parseGeneralBlock(c.answer, e, programEncType);
        EXPECT_EQ(e.line625, c.line625);
        EXPECT_EQ(e.havevideo, c.havevideo);
    }
}

TEST(GeneralBlock, DataZeroLevel) {
    struct Case {
        std::string_view answer;
        int expected;
    };
    // Only 0x40, in either case of the prefix, gives 1; 0x04, a plain 4 and an empty value all
    // give 0.
    const Case cases[] = {
        {"dataZeroLevel=0x40\r\nEndKVX\r\n", 1},
        {"dataZeroLevel=0X40\r\nEndKVX\r\n", 1},
        {"dataZeroLevel=0x04\r\nEndKVX\r\n", 0},
        {"dataZeroLevel=4\r\nEndKVX\r\n", 0},
        {"dataZeroLevel=\r\nEndKVX\r\n", 0},
        // The window stops at the end of the answer.
        {"dataZeroLevel=0x40\r\n", 1},
        {"dataZeroLevel=0x40\r", 1},
        {"dataZeroLevel=0x04\r", 0},
        // No CR after the key: the field keeps its value.
        {"dataZeroLevel=0x40", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EncoderSettings e;
        // Preset 9 marks the one case where the field must be left alone.
        e.dataZeroLevel = 9;
        int programEncType = 0;
        parseGeneralBlock(c.answer, e, programEncType);
        EXPECT_EQ(e.dataZeroLevel, c.expected);
    }
}

TEST(GeneralBlock, MaskTextsAndMissingKeys) {
    EncoderSettings e;
    // Both fields start with values so the checks can show one replaced and one kept.
    e.insertBlock = "old";
    e.ipnum = "10.0.0.1";
    int programEncType = 0;
    // insertBlock's value runs from its "=" to the next CR; the ipnum line has no CR.
    parseGeneralBlock("insertBlock=0X0003\r\nauxLinesField2=0X1\r\nipnum=192.168.1.1", e,
                      programEncType);
    EXPECT_EQ(e.insertBlock, "0X0003");
    EXPECT_EQ(e.auxLinesField2, "0X1");
    // auxLinesField1 is not in the answer, so it keeps the record's empty default.
    EXPECT_TRUE(e.auxLinesField1.empty());
    // The ipnum line has no CR, so the preset address stays.
    EXPECT_EQ(e.ipnum, "10.0.0.1");
}

// The options the block carries back are remembered as reported, and a key the encoder left out
// as not reported.
TEST(GeneralBlock, ReportedOptions) {
    EncoderSettings e;
    int programEncType = 0;
    // external_strN lands in external_str[N-1]. A key present with an empty value gives an empty
    // text, not nullopt, and the 45 x's are cut to the 40 a FixedText<41> is checked to hold.
    parseGeneralBlock(
        "line625=0\r\nkeepalive=OFF\r\nkvx_teletext_field_output=1\r\nkvx5_char_out=3\r\n"
        "external_modem=1\r\nexternal_str1=ATZ\r\nexternal_str3=\r\nexternal_str5=" +
            std::string(45, 'x') + "\r\ncustom_modem=0\r\ncustom_str2=AT&F\r\nEndKVX\r\n",
        e, programEncType);

    EXPECT_EQ(e.keepalive, FixedText<11>("OFF"));
    EXPECT_EQ(e.kvx_teletext_field_output, 1);
    EXPECT_EQ(e.kvx5_char_out, 3);
    EXPECT_EQ(e.external_modem, 1);
    EXPECT_EQ(e.external_str[0], FixedText<41>("ATZ"));
    EXPECT_EQ(e.external_str[1], std::nullopt);
    EXPECT_EQ(e.external_str[2], FixedText<41>(""));
    EXPECT_EQ(e.external_str[4], FixedText<41>(std::string(40, 'x')));
    EXPECT_EQ(e.custom_modem, 0);
    EXPECT_EQ(e.custom_str[0], std::nullopt);
    EXPECT_EQ(e.custom_str[1], FixedText<41>("AT&F"));

    // A second, fresh record, parsed from an answer without any of these keys, shows that each
    // option stays nullopt when not reported.
    EncoderSettings none;
    parseGeneralBlock("line625=0\r\nEndKVX\r\n", none, programEncType);
    EXPECT_EQ(none.keepalive, std::nullopt);
    EXPECT_EQ(none.kvx_teletext_field_output, std::nullopt);
    EXPECT_EQ(none.kvx5_char_out, std::nullopt);
    EXPECT_EQ(none.external_modem, std::nullopt);
    EXPECT_EQ(none.custom_modem, std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Module-wide blocks

TEST(ModuleBlock, CaptionUploadOptionsAsReported) {
    ModuleSettings m;
    CaptionRepeatIntervals repeats;
    std::optional<std::uint32_t> vchip;
    // The repeat intervals and the V-chip code are output arguments separate from the module
    // record.
    parseModuleBlock("flushbytes=3\r\ncaption_pause=2000\r\n", m, repeats, vchip);
    EXPECT_EQ(m.flushbytes, FixedText<10>("3"));
    EXPECT_EQ(m.caption_pause, 2000);

    ModuleSettings empty;
    // Empty values are still reported: flushbytes becomes an empty text and caption_pause becomes
    // 0.
    parseModuleBlock("flushbytes=\r\ncaption_pause=\r\n", empty, repeats, vchip);
    EXPECT_EQ(empty.flushbytes, FixedText<10>(""));
    EXPECT_EQ(empty.caption_pause, 0);

    ModuleSettings none;
    // Neither key is present, so both optionals stay empty.
    parseModuleBlock("startTime=0x20\r\n", none, repeats, vchip);
    EXPECT_EQ(none.flushbytes, std::nullopt);
    EXPECT_EQ(none.caption_pause, std::nullopt);
}

TEST(ModuleBlock, CaptionModule) {
    ModuleSettings m;
    CaptionRepeatIntervals repeats;
    std::optional<std::uint32_t> vchip;
    // The fixture is a caption-module answer; beside the record it also fills the repeat intervals
    // and the V-chip code.
    parseModuleBlock(loadFixture("module_cap.txt"), m, repeats, vchip);

    // Of each pair of names the later one wins, wherever it stands in the answer.
    EXPECT_EQ(m.startTime, "0x22");
    EXPECT_EQ(m.nominalAmplitude, "0x48");
    EXPECT_EQ(m.nominalStart, "0x1e");
    EXPECT_EQ(m.actualNominalStart, "0x1f");
    EXPECT_EQ(m.amplitude, "0x50");
    EXPECT_EQ(m.minStart, "0x10");
    EXPECT_EQ(m.maxStart, "0x30");

    EXPECT_EQ(m.outPort, "5");
    EXPECT_EQ(m.outField, "1");
    EXPECT_EQ(m.mode, "0x0400");
    EXPECT_EQ(m.text_str1, "http://www.kelvra.com/");
    EXPECT_TRUE(m.text_str2.empty());
    EXPECT_EQ(m.text_channel, "1");
    EXPECT_EQ(m.text_interval, "30");
    EXPECT_EQ(m.text_duration, "10");
    EXPECT_EQ(m.marked, "ON");
    EXPECT_EQ(m.tsid_on, "ON");
    EXPECT_EQ(m.tsid_value, "0x1A2B");
    EXPECT_EQ(m.station_on, "ON");
    EXPECT_EQ(m.station_ID, "KLVR");
    EXPECT_EQ(m.network_on, "OFF");
    EXPECT_EQ(m.network_ID, "Kelvra Network");
    // networkID and network_ID are separate fields; only network_ID is filled from this answer.
    EXPECT_TRUE(m.networkID.empty());
    EXPECT_EQ(m.vchip_on, "ON");
    EXPECT_EQ(m.vchip_code, "4a21");
    EXPECT_EQ(m.parity_check, "ON");
    EXPECT_EQ(m.insertLine, "21");

    // The expectations are C++ literals in three bases: 0x15 is 21, octal 021 is 17, and 21 is 21,
    // so the three lines are not expected to be equal.
    EXPECT_EQ(m.line1, 0x15);
    EXPECT_EQ(m.line2, 021);
    EXPECT_EQ(m.line3, 21);
    EXPECT_EQ(m.user1, 0xFF);
    EXPECT_EQ(m.user2, 0xFF);  // 0x1FF cut to the byte
    EXPECT_EQ(m.user3, 0);
    EXPECT_EQ(m.user8, 7);
    EXPECT_EQ(m.frame_drop, 3u);
    EXPECT_EQ(m.vitc_enabled, 1u);

    EXPECT_EQ(m.nominalAmplitude625, "0x4a");
    EXPECT_EQ(m.nominalStart625, "0x20");
    EXPECT_EQ(m.minStart625, "0x12");
    EXPECT_EQ(m.maxStart625, "0x32");
    EXPECT_EQ(m.actualNominalStart625, "0x21");

    EXPECT_EQ(repeats.tsid_repeat, 10);
    EXPECT_EQ(repeats.station_repeat, 20);
    EXPECT_EQ(repeats.network_repeat, 0);
    EXPECT_EQ(repeats.vchip_repeat, -5);
    // The numeric code holds 0x4A21, the same digits as the vchip_code text read as hex.
    EXPECT_EQ(vchip, 0x4A21u);
}

TEST(ModuleBlock, OlderNamesAloneStillFillTheFields) {
    ModuleSettings m;
    CaptionRepeatIntervals repeats;
    std::optional<std::uint32_t> vchip;
    parseModuleBlock(
        "startTime=0x1c\r\nnominalAmplitude=0x46\r\nnominalStart=0x1d\r\n"
        "actualNominalStart=0x1e\r\n",
        m, repeats, vchip);
    // With no newer names in the answer, the older keys alone fill these four fields.
    EXPECT_EQ(m.startTime, "0x1c");
    EXPECT_EQ(m.nominalAmplitude, "0x46");
    EXPECT_EQ(m.nominalStart, "0x1d");
    EXPECT_EQ(m.actualNominalStart, "0x1e");
}

// The repeat intervals and the received V-chip code live outside the record, which the
// retrieval clears; a block without those keys (any other module's) must not touch them.
TEST(ModuleBlock, BlockWithoutCaptionKeysLeavesProgramWideValues) {
    ModuleSettings m;
    // Non-default repeats and V-chip code are set up front so that any write by the parser would
    // show.
    CaptionRepeatIntervals repeats{10, 20, 30, 40};
    std::optional<std::uint32_t> vchip = 0x4A21u;
    // An NDBS block holds none of the caption keys; its "start=" still fills startTime.
    parseModuleBlock("\r\nNDBS\r\nstart=0x20\r\n\r\nEndNDBS\r\n", m, repeats, vchip);
    EXPECT_EQ(repeats.tsid_repeat, 10);
    EXPECT_EQ(repeats.vchip_repeat, 40);
    EXPECT_EQ(vchip, 0x4A21u);
    EXPECT_EQ(m.startTime, "0x20");
}

TEST(ModuleBlock, LongValuesAreCutToTheField) {
    ModuleSettings m;
    CaptionRepeatIntervals repeats;
    std::optional<std::uint32_t> vchip;
    const std::string answer = "station_ID=" + std::string(150, 'S') + "\r\ntext_channel=123\r\n";
    parseModuleBlock(answer, m, repeats, vchip);
    // 150 characters are cut to the 99 the station field holds, and "123" to the 2 of
    // text_channel.
    EXPECT_EQ(m.station_ID, std::string(99, 'S'));
    EXPECT_EQ(m.text_channel, "12");
}

// ---------------------------------------------------------------------------------------------
// Bridge and Universal blocks

TEST(BridgeBlock, CaptureSettings) {
    BridgeSettings b;
    // Worked cut: "0x123456789" loses its "0x" and keeps its first 7 digits, "1234567";
    // capturemode 0x10 is stored as the number 16.
    parseBridgeBlock("\r\nNABRIDGE\r\ncapturePA=0x123456789\r\ncapturemode=0x10\r\n", b);
    // The prefix is not kept; the digits are cut to the field.
    EXPECT_EQ(b.capturePA, "1234567");
    EXPECT_EQ(b.capturemode, 16u);
}

TEST(UniversalBlock, TwoWaveforms) {
    UniversalWaveformTable table;
    parseUniversalBlock(loadFixture("uni.txt"), table);

    // ASSERT rather than EXPECT, because the checks below read the first two entries.
    ASSERT_EQ(table.numberwaves, 2);
    const UniversalWaveform& first = table.entries[0];
    EXPECT_EQ(first.wave, "nabts525.wfm");
    EXPECT_EQ(first.minstart, 16);
    EXPECT_EQ(first.maxstart, 48);
    EXPECT_EQ(first.nominalStart, "0x1c");
    EXPECT_EQ(first.nominalAmplitude, "0x48");
    EXPECT_EQ(first.lineLength, 364);
    EXPECT_EQ(first.headerSize, 5);
    const UniversalWaveform& second = table.entries[1];
    EXPECT_EQ(second.wave, "wst625.wfm");
    EXPECT_EQ(second.minstart, 20);
    EXPECT_EQ(second.maxstart, 52);
    EXPECT_EQ(second.nominalStart, "0x20");
    EXPECT_EQ(second.nominalAmplitude, "0x4c");
    EXPECT_EQ(second.lineLength, 360);
    EXPECT_EQ(second.headerSize, 3);
    // Entries beyond the reported count stay empty.
    EXPECT_TRUE(table.entries[2].wave.empty());
}

TEST(UniversalBlock, CountIsKeptWithinTheTable) {
    std::string twelve = "numberwaves=12\r\n";
    // Each of twelve waves gets a name and a line length, four more than the table takes.
    for (int n = 0; n < 12; ++n) {
        twelve += "wave" + std::to_string(n) + "=w" + std::to_string(n) + ".wfm\r\n";
        twelve += "lineLength" + std::to_string(n) + "=" + std::to_string(300 + n) + "\r\n";
    }
    UniversalWaveformTable table;
    parseUniversalBlock(twelve, table);
    // The count is clamped to the 8 entries the table holds; entry 7 is still filled, with
    // lineLength 300 + 7 = 307.
    EXPECT_EQ(table.numberwaves, 8);
    EXPECT_EQ(table.entries[7].wave, "w7.wfm");
    EXPECT_EQ(table.entries[7].lineLength, 307);

    UniversalWaveformTable negative;
    // A negative count is raised to 0, and wave0 is then not read at all.
    parseUniversalBlock("numberwaves=-3\r\nwave0=a.wfm\r\n", negative);
    EXPECT_EQ(negative.numberwaves, 0);
    EXPECT_TRUE(negative.entries[0].wave.empty());
}

// ---------------------------------------------------------------------------------------------
// Data-source blocks

TEST(DataSourceBlock, LanSource) {
    StreamSettings s;
    // The fixture is a LAN data-source answer covering every field of the stream record.
    parseDataSourceBlock(loadFixture("lan1.txt"), s);

    EXPECT_EQ(s.streamType, 0x0001u);
    EXPECT_EQ(s.mode, "0x0003");
    EXPECT_EQ(s.priority, 4);
    EXPECT_EQ(s.amplitude, "0x48");
    EXPECT_EQ(s.startTime, "0x1c");
    EXPECT_EQ(s.field1Lines, "0X0000C000");
    // The line masks are kept as sent, so field1Lines and field2Lines differ in case.
    EXPECT_EQ(s.field2Lines, "0x0000c000");
    EXPECT_EQ(s.frames, "0x3FFFFFFF");
    EXPECT_EQ(s.baud, "9600");
    EXPECT_EQ(s.parity, "NONE");
    EXPECT_EQ(s.stopBits, 1);
    EXPECT_EQ(s.wordSize, 8);
    // -1 is what HW gives, as the next test shows.
    EXPECT_EQ(s.flowCntrl, -1);
    EXPECT_EQ(s.dataChannel, "8");
    EXPECT_EQ(s.auxAddress, 12);
    EXPECT_EQ(s.LANport, 4000u);
    EXPECT_EQ(s.group, 3);
    EXPECT_EQ(s.padding, 1);
    EXPECT_EQ(s.kelvraFEC, 0);
    EXPECT_EQ(s.byteSync, 0xE7);  // 0x1E7 cut to the byte
    EXPECT_EQ(s.packetAddress, "0x123");
    EXPECT_EQ(s.dataPacing, "ON");
    EXPECT_EQ(s.echo, "OFF");
    EXPECT_EQ(s.field_marked, "OFF");
    EXPECT_EQ(s.pmag, "100");
    EXPECT_EQ(s.waveform, "nabts525.wfm");
    EXPECT_EQ(s.fixedBytes, 5);
    EXPECT_EQ(s.fixedHeader, "48 65 6C 6C 6F");
    EXPECT_EQ(s.protocol, 1);
}

TEST(DataSourceBlock, FlowControlAndProtocolWords) {
    struct Case {
        std::string_view answer;
        int flowCntrl;
        int protocol;
    };
    // flowCntrl: SW → 1, HW → -1, anything else → 0, and with both words SW wins. protocol: any
    // value holding "ON", XON too, gives 1, anything else 0. Neither key leaves the preset 5s.
    const Case cases[] = {
        {"flowCntrl=SW\r\nprotocol=ON\r\n", 1, 1},
        {"flowCntrl=HW\r\nprotocol=OFF\r\n", -1, 0},
        {"flowCntrl=none\r\nprotocol=\r\n", 0, 0},
        {"flowCntrl=HW SW\r\nprotocol=XON\r\n", 1, 1},
        {"priority=1\r\n", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        StreamSettings s;
        s.flowCntrl = 5;
        s.protocol = 5;
        parseDataSourceBlock(c.answer, s);
        EXPECT_EQ(s.flowCntrl, c.flowCntrl);
        EXPECT_EQ(s.protocol, c.protocol);
    }
}

TEST(DataSourceBlock, NumbersInTheirBases) {
    StreamSettings s;
    parseDataSourceBlock(
        "LANport=4001\r\nbyteSync=0347\r\nstreamType=55\r\nstopBits=65538\r\nwordSize=-1\r\n", s);
    EXPECT_EQ(s.LANport, 4001u);
    EXPECT_EQ(s.byteSync, 0347);
    EXPECT_EQ(s.streamType, kCaptionOutputStreamType);
    EXPECT_EQ(s.stopBits, 2);  // truncated to 16 bits
    EXPECT_EQ(s.wordSize, -1);
}

TEST(DataSourceBlock, LongHeaderIsCutAndUnterminatedLineIsAbsent) {
    StreamSettings s;
    s.fixedBytes = 9;
    // 600 A's are cut to 499. fixedBytes ends the answer without a CR, so its preset 9 stays.
    const std::string answer =
        "fixedHeader=" + std::string(600, 'A') + "\r\npriority=3\r\nfixedBytes=7";
    parseDataSourceBlock(answer, s);
    EXPECT_EQ(s.fixedHeader.size(), 499u);
    EXPECT_EQ(s.fixedHeader, std::string(499, 'A'));
    EXPECT_EQ(s.priority, 3);
    EXPECT_EQ(s.fixedBytes, 9);
}

TEST(DataSourceBlock, CrBeforeTheEqualsMeansAbsent) {
    StreamSettings s;
    s.baud = "9600";
    // The CR comes before the "=", so baud counts as absent and keeps 9600.
    parseDataSourceBlock("baud\r\n=19200\r\n", s);
    EXPECT_EQ(s.baud, "9600");
}

}  // namespace
}  // namespace kvx
