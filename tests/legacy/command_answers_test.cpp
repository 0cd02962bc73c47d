/*
 * Checks how the legacy encoder's text answers are read into status, general, module, port and
 * bridge records, and how AnswerAccumulator gathers one answer from successive reads of the line.
 * Answers are lines of key=value, or key and value split by a space, each ended by CR LF and the
 * whole closed by a '>' prompt. Most parse tests hand in a record that already holds stale values,
 * so the expected results show which fields a parse fills, clears or cuts. answerValue finds one
 * key's value, and the accumulator decides when an answer is whole, cut or missing.
 */
#include "legacy/command_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kvx::legacy {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// Status

const std::string kStatusAnswer =
    "\r\n~\r\nKelvra Corporation\r\nKVX5 LAN Data Encoder\r\nNumber=40117\r\n"
    "modulesLoaded=0x01FF\r\nmodulesEnabled=0x0015\r\nNDBSstreams=4\r\nUIPstreams=1\r\n"
    "JTTXstreams=2\r\nCCstreams=2\r\nWDBSstreams=3\r\nWDBS2streams=5\r\nWINKstreams=6\r\n"
    "BRDLstreams=7\r\nBRIDGEstreams=0\r\n>";

// The enabled text "0x0015" is read as hex, giving 0x15 = 21 from enabledModules, while each
// stream count is a plain decimal after its key.
TEST(StatusAnswer, FillsTypeIdentityMasksAndCounts) {
    LegacyStatus status;
    parseStatusAnswer(kStatusAnswer, status);

    EXPECT_EQ(status.encoderType, EncoderModel::KVX5);
    EXPECT_TRUE(status.lan);
    EXPECT_EQ(status.identity, "KVX5 LAN Data Encoder");
    EXPECT_EQ(status.number, "40117");
    EXPECT_EQ(status.loaded, "0x01FF");
    EXPECT_EQ(status.enabled, "0x0015");
    EXPECT_EQ(enabledModules(status), 0x15u);
    EXPECT_EQ(status.NDBSstreams, 4);
    EXPECT_EQ(status.UIPstreams, 1);
    EXPECT_EQ(status.JTTXstreams, 2);
    EXPECT_EQ(status.CCstreams, 2);
    EXPECT_EQ(status.WDBSstreams, 3);
    EXPECT_EQ(status.WDBS2streams, 5);
    EXPECT_EQ(status.WINKstreams, 6);
    EXPECT_EQ(status.BRDLstreams, 7);
    // The enabled mask has the bridge bit.
    EXPECT_EQ(status.BRIDGEstreams, 1);
}

// The first answer lacks the maker's name, so the KVX5 type and LAN flag set beforehand survive
// while the identity and counts still change. The second names the maker and has no "LAN", so the
// type becomes KVX3 and the flag goes false.
TEST(StatusAnswer, TypeAndLanFlagChangeOnlyWithTheMakersName) {
    LegacyStatus status;
    status.encoderType = EncoderModel::KVX5;
    status.lan = true;
    status.NDBSstreams = 9;
    parseStatusAnswer("KVX3 Data Encoder\r\nNDBSstreams=2\r\n", status);
    EXPECT_EQ(status.encoderType, EncoderModel::KVX5);
    EXPECT_TRUE(status.lan);
    EXPECT_EQ(status.NDBSstreams, 2);
    EXPECT_EQ(status.identity, "KVX3 Data Encoder");

    parseStatusAnswer("Kelvra KVX3 Data Encoder\r\n", status);
    EXPECT_EQ(status.encoderType, EncoderModel::KVX3);
    EXPECT_FALSE(status.lan);
    // Cleared first: a count the answer leaves out is 0.
    EXPECT_EQ(status.NDBSstreams, 0);
}

// A "0x" or "0X" prefix means hex and anything else decimal, so "010" is 10 here, unlike comAddr
// in the port answer. A leading space is skipped, and empty or unreadable text gives 0.
TEST(EnabledModules, ReadsDecimalOrHexWithItsPrefix) {
    const struct {
        const char* text;
        std::uint32_t mask;
    } cases[] = {
        {"0x0104", 0x104}, {"0X1ff", 0x1FF}, {"260", 260}, {"010", 10},
        {" 0x10", 0x10},   {"", 0},          {"junk", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LegacyStatus status;
        status.enabled = c.text;
        EXPECT_EQ(enabledModules(status), c.mask);
    }
}

// ---------------------------------------------------------------------------------------------
// General

TEST(GeneralAnswer, ReadsValuesWithAndWithoutEquals) {
    // line625, dataLevelZero and havevideo are given with a space instead of "=", and both forms
    // are read. rev keeps the single character 'G', and insertBlock and the aux line masks stay as
    // text.
    LegacyGeneral general;
    parseGeneralAnswer(
        "&KVX3\r\nsoftware=47-318-004\r\nRev=G\r\nline625 1\r\ndataLevelZero 0x40\r\n"
        "insertBlock=2\r\nauxLinesField1=0x00000C00\r\nauxLinesField2=0x3\r\nhavevideo 1\r\n>",
        general);
    EXPECT_EQ(general.software, "47-318-004");
    EXPECT_EQ(general.rev, 'G');
    EXPECT_EQ(general.line625, 1);
    EXPECT_TRUE(general.dataLevelZero);
    EXPECT_EQ(general.insertBlock, "2");
    EXPECT_EQ(general.auxLinesField1, "0x00000C00");
    EXPECT_EQ(general.auxLinesField2, "0x3");
    EXPECT_EQ(general.havevideo, 1);
}

// The check goes by position, not by the value's number: trailing spaces push "0x40" out of the
// five characters before the CR, and without a CR there is nothing to count back from.
TEST(GeneralAnswer, DataLevelZeroLooksAtTheFiveCharactersBeforeTheCr) {
    const struct {
        const char* what;
        std::string answer;
        bool set;
    } cases[] = {
        {"0x40", "dataLevelZero=0x40\r\n", true},
        {"0x00", "dataLevelZero=0x00\r\n", false},
        {"40 further back", "dataLevelZero=0x40    \r\n", false},
        {"no CR", "dataLevelZero=0x40", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyGeneral general;
        parseGeneralAnswer(c.answer, general);
        EXPECT_EQ(general.dataLevelZero, c.set);
    }
}

// ---------------------------------------------------------------------------------------------
// Answers that are short, damaged or too long

TEST(GeneralAnswer, BadAnswersGiveEmptyOrCutFields) {
    // Every field is preset to a stale value, so an expected empty string or 0 shows that a key
    // the parse cannot take clears its field. A value needs its CR, and a NUL ends the answer,
    // which drops the later line625. The 300 nines are cut to 19 while parsing goes on to Rev=H.
    const struct {
        const char* what;
        std::string answer;
        std::string software;
        char rev;
        int line625;
    } cases[] = {
        {"missing keys", "&KVX3\r\nprompt>", "", 0, 0},
        {"value without its CR", "software=47-318\r\nRev=G", "47-318", 0, 0},
        {"CR before the =", "software\r\n=47\r\n", "", 0, 0},
        {"NUL ends the answer", "software=47-318\r\nRev=G\0\r\nline625 1\r\n"s, "47-318", 0, 0},
        {"NUL inside the value", "software=47\0-318\r\n"s, "", 0, 0},
        {"overlong value", "software=" + std::string(300, '9') + "\r\nRev=H\r\n",
         std::string(19, '9'), 'H', 0},
        {"line mode that is no digit", "line625 x\r\n", "", 0, 0},
        {"empty", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyGeneral general;
        general.software = "stale";
        general.rev = 'Z';
        general.line625 = 1;
        parseGeneralAnswer(c.answer, general);
        EXPECT_EQ(general.software, c.software);
        EXPECT_EQ(general.rev, c.rev);
        EXPECT_EQ(general.line625, c.line625);
    }
}

// ---------------------------------------------------------------------------------------------
// Module general

TEST(ModuleAnswer, TwoFormKeysTakeTheFirstFormElseTheSecond) {
    // mode is preset and expected empty, so the parse clears fields the answer lacks. The first
    // form wins even when the second comes earlier in the text. A key is also found inside a
    // longer name, so "WSTstart" gives startTime 7 and "WSTwaveName" gives the waveform.
    const struct {
        const char* what;
        std::string answer;
        const char* startTime;
        const char* waveform;
        const char* nominalAmplitude;
        const char* nominalStart;
        const char* actualNominalStart;
    } cases[] = {
        {"first forms",
         "startTime=12\r\nwaveform=NABTS\r\nnominalAmplitude=0x50\r\nnominalStart=9\r\n"
         "actualNominalStart=10.30\r\n",
         "12", "NABTS", "0x50", "9", "10.30"},
        {"second forms",
         "start=13\r\nwaveName=WST\r\nnomAmplitude=0x51\r\nnomStart=8\r\nactNomStart=9.20\r\n",
         "13", "WST", "0x51", "8", "9.20"},
        {"both: the first wins", "start=1\r\nstartTime=2\r\nwaveName=b\r\nwaveform=a\r\n", "2", "a",
         "", "", ""},
        {"UIP's prefixed keys", "WSTstart=7\r\nWSTwaveName=UIP1\r\nWSTamplitude=0x40\r\n", "7",
         "UIP1", "", "", ""},
        {"none", "&NDBS\r\n>", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleGeneral module;
        module.mode = "stale";
        parseModuleAnswer(c.answer, module);
        EXPECT_EQ(module.startTime, c.startTime);
        EXPECT_EQ(module.waveform, c.waveform);
        EXPECT_EQ(module.nominalAmplitude, c.nominalAmplitude);
        EXPECT_EQ(module.nominalStart, c.nominalStart);
        EXPECT_EQ(module.actualNominalStart, c.actualNominalStart);
        EXPECT_EQ(module.mode, "");
    }
}

// Each value is cut to its own field's length: the 100 characters of text_str1 keep 64, and
// "1234567" for text_interval keeps 5.
TEST(ModuleAnswer, ReadsEveryKeyAndCutsEachToItsField) {
    ModuleGeneral module;
    parseModuleAnswer(
        "&CAP\r\namplitude=0x4F\r\nminStart=1\r\nmaxStart=40\r\nBERTLinesField1=0X00000300\r\n"
        "BERTLinesField2=0X00000000\r\nBERTFrames=0x3FFFFFFF\r\nnetworkID=7\r\ndecodeLine=21\r\n"
        "insertLine=21\r\noutPort=2\r\noutField=1\r\nmode=transparent\r\n"
        "text_str1=" +
            std::string(100, 'a') +
            "\r\ntext_str2=b\r\ntext_str3=c\r\ntext_str4=d\r\ntext_interval=1234567\r\n"
            "text_duration=20\r\ntext_channel=1\r\n>",
        module);
    EXPECT_EQ(module.amplitude, "0x4F");
    EXPECT_EQ(module.minStart, "1");
    EXPECT_EQ(module.maxStart, "40");
    EXPECT_EQ(module.BERTLinesField1, "0X00000300");
    EXPECT_EQ(module.BERTLinesField2, "0X00000000");
    EXPECT_EQ(module.BERTFrames, "0x3FFFFFFF");
    EXPECT_EQ(module.networkID, "7");
    EXPECT_EQ(module.decodeLine, "21");
    EXPECT_EQ(module.insertLine, "21");
    EXPECT_EQ(module.outPort, "2");
    EXPECT_EQ(module.outField, "1");
    EXPECT_EQ(module.mode, "transparent");
    EXPECT_EQ(module.text_str1, std::string(64, 'a'));
    EXPECT_EQ(module.text_str2, "b");
    EXPECT_EQ(module.text_str3, "c");
    EXPECT_EQ(module.text_str4, "d");
    EXPECT_EQ(module.text_interval, "12345");
    EXPECT_EQ(module.text_duration, "20");
    EXPECT_EQ(module.text_channel, "1");
}

// ---------------------------------------------------------------------------------------------
// Port and bridge

TEST(PortAnswer, ReadsNumbersByTheirBaseAndTextsAsTheyStand) {
    // comAddr and streamType are turned into numbers by their prefix, and priority, headerSize,
    // lineLength, group and kelvrafec into ints. The rest are kept as text. Each header byte needs
    // a 0x or 0X prefix and keeps only its low eight bits, so 0x1c3 is stored as 0xC3.
    PortRecord port;
    parsePortAnswer(
        "?LAN1\r\nipnum=10.0.0.5\r\nnetmask=255.255.255.0\r\ndhcp=OFF\r\ncomAddr=0x1F90\r\n"
        "streamType=0x0001\r\nsourceType=LAN\r\npriority=3\r\nheaderSize=5\r\nlineLength=34\r\n"
        "amplitude=0x50\r\nheader= 0x55 0x55 0x27 0XAB 0x1c3\r\nwaveform=NABTS\r\n"
        "frames=0x3FFFFFFF\r\ndataChannel=A\r\nfield1Lines=0x0C00\r\nfield2Lines=0x0\r\n"
        "start=12\r\ngroup=2\r\nkelvrafec=1\r\nmode=sync\r\nparity=NONE\r\nbaud=9600\r\n"
        "stopBits=1\r\nwordSize=8\r\nrxFlowCntl=NONE\r\ntxFlowCntl=XON\r\n>",
        port);
    EXPECT_EQ(port.ipnum, "10.0.0.5");
    EXPECT_EQ(port.netmask, "255.255.255.0");
    EXPECT_EQ(port.dhcp, "OFF");
    EXPECT_EQ(port.comAddr, 0x1F90u);
    EXPECT_EQ(port.streamType, 1u);
    EXPECT_EQ(port.sourceType, "LAN");
    EXPECT_EQ(port.priority, 3);
    EXPECT_EQ(port.headerSize, 5);
    EXPECT_EQ(port.lineLength, 34);
    EXPECT_EQ(port.amplitude, "0x50");
    ASSERT_EQ(port.headerBytes, 5u);
    EXPECT_EQ(port.header[0], 0x55);
    EXPECT_EQ(port.header[2], 0x27);
    EXPECT_EQ(port.header[3], 0xAB);
    EXPECT_EQ(port.header[4], 0xC3);  // kept to a byte
    EXPECT_EQ(port.waveform, "NABTS");
    EXPECT_EQ(port.frames, "0x3FFFFFFF");
    EXPECT_EQ(port.dataChannel, "A");
    EXPECT_EQ(port.field1Lines, "0x0C00");
    EXPECT_EQ(port.field2Lines, "0x0");
    EXPECT_EQ(port.start, "12");
    EXPECT_EQ(port.group, 2);
    EXPECT_EQ(port.kelvrafec, 1);
    EXPECT_EQ(port.mode, "sync");
    EXPECT_EQ(port.parity, "NONE");
    EXPECT_EQ(port.baud, "9600");
    EXPECT_EQ(port.stopBits, "1");
    EXPECT_EQ(port.wordSize, "8");
    EXPECT_EQ(port.rxFlowCntl, "NONE");
    EXPECT_EQ(port.txFlowCntl, "XON");
}

// headerBytes is preset to 3, so each expected count shows that the parse always sets it. comAddr
// reads "010" as octal, giving 8, while enabledModules reads the same text as 10. Forty bytes are
// capped at kMaxHeaderBytes, and a header without prefixes or without its CR gives none. "-1"
// wraps to 0xFFFFFFFF.
TEST(PortAnswer, HeaderAndNumbersStayInBounds) {
    const struct {
        const char* what;
        std::string answer;
        std::size_t headerBytes;
        std::uint32_t comAddr;
        std::uint32_t streamType;
    } cases[] = {
        {"octal and decimal", "comAddr=010\r\nstreamType=55\r\n", 0, 8, 55},
        {"more header bytes than the record holds",
         "header=" +
             [] {
                 // Forty " 0x11" items, more than the record's header array holds.
                 std::string bytes;
                 for (int i = 0; i < 40; ++i) {
                     bytes += " 0x11";
                 }
                 return bytes;
             }() +
             "\r\n",
         PortRecord::kMaxHeaderBytes, 0, 0},
        {"header without prefixes", "header=12 34\r\n", 0, 0, 0},
        {"header without its CR", "header= 0x12 0x34", 0, 0, 0},
        {"header is a bare prefix", "header=0x\r\n", 1, 0, 0},
        {"garbage numbers", "comAddr=zz\r\nstreamType=-1\r\n", 0, 0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortRecord port;
        port.headerBytes = 3;
        parsePortAnswer(c.answer, port);
        EXPECT_EQ(port.headerBytes, c.headerBytes);
        EXPECT_EQ(port.comAddr, c.comAddr);
        EXPECT_EQ(port.streamType, c.streamType);
    }
}

// A second parse with neither key returns the record to its default, so nothing from the first
// answer is left.
TEST(BridgeAnswer, ReadsTheCaptureAddressAsTextAndTheModeInDecimal) {
    BridgeRecord bridge;
    parseBridgeAnswer("&NABRIDGE\r\ncapturePA=0x1F4\r\ncaptureMode=12\r\n>", bridge);
    EXPECT_EQ(bridge.capturePA, "0x1F4");
    EXPECT_EQ(bridge.captureMode, 12u);

    parseBridgeAnswer("&NABRIDGE\r\n>", bridge);
    EXPECT_EQ(bridge, BridgeRecord{});
}

// A key matches inside a longer name, as "Enabled" does in "modulesEnabled". A key line without
// "=" gives nothing rather than a value from the next line. The search stops at a NUL, so "b="
// after it is not found.
TEST(AnswerValue, TakesTheValueOfTheKeysOwnLineOnly) {
    EXPECT_EQ(answerValue("modulesEnabled=0x15\r\n", "Enabled"), "0x15");
    EXPECT_EQ(answerValue("Enabled\r\nNDBSstreams=4\r\n", "Enabled"), std::nullopt);
    EXPECT_EQ(answerValue("a=1\0b=2\r\n"s, "b="), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// ReadAnswer's collecting

// Reads what the line delivers, one scripted read at a time, for as long as the answer wants.
int collect(AnswerAccumulator& answer, const std::vector<std::string>& reads) {
    // Stops at the first read the accumulator no longer wants, so the count is the number of reads
    // actually handed over.
    int count = 0;
    for (const std::string& read : reads) {
        if (!answer.wantsRead()) {
            break;
        }
        answer.addRead(read);
        ++count;
    }
    return count;
}

// A serial line at 9600 baud hands an answer over in many small reads. The prompt ends the
// answer; a line without "=" ends it only once a read finds the line quiet, so the general
// answer's "line625 1" cut off at the end of a read does not leave the rest of the answer for the
// next request. Only an answer whose prompt came is whole: eleven reads of a line that trickles
// can end anywhere in it.
TEST(AnswerAccumulator, ReadsUntilThePromptOrAQuietLineAfterALineWithoutEquals) {
    // In the trickling case every read after the first has a line, so the line never goes quiet
    // and the 11-read cap ends it as Cut. In the value ending in '>', that '>' is no prompt. Since
    // every line has "=", empty reads do not end it early either.
    std::vector<std::string> trickling{"software=1\r\nline625 1\r\n"};
    trickling.insert(trickling.end(), 11, "x=1\r\n");
    std::vector<std::string> valueEndingInPrompt{"a=b>\r\n"};
    valueEndingInPrompt.insert(valueEndingInPrompt.end(), 11, "");
    const struct {
        const char* what;
        std::vector<std::string> reads;
        int readsDone;
        AnswerOutcome outcome;
    } cases[] = {
        {"prompt after the key lines",
         {"a=1\r\nb=2\r\n", "KVX>\r\n", "", "c=3\r\n"},
         2,
         AnswerOutcome::Whole},
        {"prompt in the first read", {"a=1\r\n>\r\n", "", "c=3\r\n"}, 1, AnswerOutcome::Whole},
        {"a prompt waiting on its line", {"a=1\r\nLAN1> ", "c=3\r\n"}, 1, AnswerOutcome::Whole},
        {"a bare value line while more comes",
         {"software=1\r\nline625 1\r\n", "havevideo 1\r\nKVX3>\r\n", "", "x=1\r\n"},
         2,
         AnswerOutcome::Whole},
        {"a bare value line, then the line quiet",
         {"software=1\r\nline625 1\r\n", "", "x=1\r\n"},
         2,
         AnswerOutcome::Cut},
        {"a bare value line, and eleven reads while the line trickles", trickling, 11,
         AnswerOutcome::Cut},
        {"key lines only: no prompt came", std::vector<std::string>(12, "a=1\r\n"), 11,
         AnswerOutcome::Cut},
        {"a value ending in >", valueEndingInPrompt, 11, AnswerOutcome::Cut},
        {"silent line", std::vector<std::string>(12, ""), 11, AnswerOutcome::Missing},
        {"a prompt alone", {"KVX3>\r\n", ""}, 1, AnswerOutcome::Missing},
    };
    // Each case checks that the accumulator's own read count matches collect's and that it wants
    // no more reads. A silent line and a prompt alone both count as Missing, because no key line
    // came.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerAccumulator answer;
        EXPECT_EQ(collect(answer, c.reads), c.readsDone);
        EXPECT_EQ(answer.reads(), c.readsDone);
        EXPECT_FALSE(answer.wantsRead());
        EXPECT_EQ(answer.outcome(), c.outcome);
    }
}

// Eleven full reads are 5500 bytes: the answer keeps the first 1999 of them, stays terminated,
// and still sees the prompt that comes after it is full.
TEST(AnswerAccumulator, AnAnswerLongerThanItsBufferIsCutNotOverrun) {
    // A read of exactly kReadSize bytes: "k=" plus kReadSize - 3 characters plus the CR.
    const std::string fullRead = "k=" + std::string(AnswerAccumulator::kReadSize - 3, 'v') + "\r";
    ASSERT_EQ(fullRead.size(), AnswerAccumulator::kReadSize);
    AnswerAccumulator answer;
    std::vector<std::string> reads(5, fullRead);
    reads.push_back(">\r\n");
    reads.push_back("");
    reads.push_back(fullRead);

    // Five full reads and the prompt make 6. The empty read and the last full read are never
    // handed over, and the prompt still does not make the answer Whole once the text was cut.
    EXPECT_EQ(collect(answer, reads), 6);
    EXPECT_TRUE(answer.cut());
    EXPECT_EQ(answer.outcome(), AnswerOutcome::Cut);
    EXPECT_EQ(answer.text().size(), ReceiveBuffer::kMaxText);
    EXPECT_EQ(answer.text().substr(0, fullRead.size()), fullRead);

    // Without a prompt all 11 reads are taken, and the text still stops at kMaxText.
    AnswerAccumulator eleven;
    EXPECT_EQ(collect(eleven, std::vector<std::string>(11, fullRead)), 11);
    EXPECT_EQ(eleven.text().size(), ReceiveBuffer::kMaxText);
}

// The NULs vanish from the text without counting as a cut, so the later "b=2" stays reachable. By
// contrast, a NUL in text given to parseGeneralAnswer ends the answer.
TEST(AnswerAccumulator, DropsNulBytesAndKeepsWhatFollows) {
    AnswerAccumulator answer;
    answer.addRead(
        "a=\0"
        "1\r\n\0b=2\r\n"s);
    EXPECT_EQ(answer.text(), "a=1\r\nb=2\r\n");
    EXPECT_FALSE(answer.cut());
}

}  // namespace
}  // namespace kvx::legacy
