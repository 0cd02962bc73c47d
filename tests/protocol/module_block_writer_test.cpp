/*
 * Checks the steps moduleBlock produces for each module selector against blocks built by hand. The
 * fixture fills every module record with the same distinct values, so a key line that reads the
 * wrong field or the wrong module's record no longer matches. The block helper wraps the expected
 * key lines in the Setup and name bracket, with their waits. The caption cases cover which keys
 * the encoder software and revision take, how upload options and reported values choose flushbytes
 * and caption_pause, and how the V-chip choice decides the code sent.
 */
#include "protocol/module_block_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/block_parser.h"
#include "protocol/vchip.h"

namespace kvx {
namespace {

using Lines = std::vector<std::string>;

// The block as the encoder takes it: "Setup", the block's name and every key line each paced
// by 200 ms, then the end lines with no wait.
std::vector<Step> block(const std::string& name, const Lines& lines) {
    // Each Step pairs a line's text with its wait in milliseconds. Only the block name and the key
    // lines carry 200, so JTTX with its two timing lines comes to 6 steps and 600 ms.
    std::vector<Step> steps = {{"Setup\r\n", 0}, {name + "\r\n", 200}};
    for (const std::string& line : lines) {
        steps.push_back({line, 200});
    }
    steps.push_back({"End" + name + "\r\n", 0});
    steps.push_back({"EndSetup\r\n", 0});
    return steps;
}

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every module record filled with values of its own, so that a line that takes the wrong field
// shows.
class ModuleBlockTest : public ::testing::Test {
  protected:
    // Only kinds that have a record are filled, because moduleSettingsFor gives null for the rest.
    // With software 47-319-995 at revision F, the caption block carries the constant data but no
    // parity_check line.
    ModuleBlockTest() {
        for (const ModuleKindInfo& info : moduleKinds) {
            if (ModuleSettings* module = moduleSettingsFor(params, info.kind)) {
                fill(*module);
            }
        }
        params.encoder.software = "47-319-995";
        params.encoder.Rev = 'F';
        // The four caption repeats become the tsid, station, network and vchip repeat lines, in
        // that order.
        params.captionRepeats = {11, 12, 13, 14};
        // Choosing MPAA PG-13 makes the code 4340 go out instead of the 4a21 the record is filled
        // with.
        params.vchip = {VchipSystem::MPAA, "PG-13", ""};
    }

    static void fill(ModuleSettings& m) {
        m.startTime = "0x20";
        m.amplitude = "0x50";
        m.BERTLinesField1 = "0x00000004";
        m.BERTLinesField2 = "0x00000008";
        m.BERTFrames = "0x00000003";
        m.networkID = "NET7";
        m.decodeLine = "21";
        m.insertLine = "22";
        m.outPort = "5";
        m.outField = "1";
        m.mode = "0x401";
        m.marked = "ON";
        m.parity_check = "OFF";
        m.text_str1 = "http://www.example.org/";
        m.text_str2 = "part2";
        m.text_str3 = "part3";
        m.text_str4 = "";
        m.text_interval = "60";
        m.text_duration = "-1";
        m.text_channel = "2";
        m.tsid_on = "ON";
        m.tsid_value = "1A2B";
        m.station_on = "OFF";
        m.station_ID = "WKVX";
        m.network_on = "ON";
        m.network_ID = "KELVRA";
        m.vchip_on = "ON";
        m.vchip_code = "4a21";
        // Only user1, user2 and user8 are set; user3 to user7 keep their default and go out as
        // 0x0.
        m.user1 = 0x01;
        m.user2 = 0xAB;
        m.user8 = 0xFF;
        m.line1 = 14;
        m.line2 = 16;
        m.line3 = -1;
        m.frame_drop = 1;
        // With all 32 bits set, the VITC block writes this field as the signed number -1.
        m.vitc_enabled = 0xFFFFFFFF;
        m.default_tcode = "01:02:03:04";
    }

    // Dereferenced without a check because CAP is one of the kinds that has a record.
    ModuleSettings& cap() { return *moduleSettingsFor(params, ModuleKind::CAP); }

    Transmission upload(ModuleSelector selector) { return moduleBlock(params, selector, options); }

    const Lines timing = {"startTime=0x20\r\n", "amplitude=0x50\r\n"};
    // The module block writes the frames key as BERTframes, whereas the NABTS editor's apply
    // writes BERTFrames.
    const Lines bert = {"BERTLinesField1=0x00000004\r\n", "BERTLinesField2=0x00000008\r\n",
                        "BERTframes=0x00000003\r\n"};
    // flushbytes and caption_pause here come from the upload options (8080 and 900), not from
    // record fields. insertLine is not part of this head; it closes the constant data instead.
    const Lines captionHead = {"flushbytes=8080\r\n", "caption_pause=900\r\n", "decodeLine=21\r\n",
                               "outPort=5\r\n",       "outField=1\r\n",        "mode=0x401\r\n",
                               "marked=ON\r\n"};
    // These are the twenty lines sent after the head when the software takes constant data. Only
    // the V-chip code varies between tests.
    static Lines constantData(const std::string& vchipCode) {
        return {"text_str1=http://www.example.org/\r\n",
                "text_str2=part2\r\n",
                "text_str3=part3\r\n",
                "text_str4=\r\n",
                "text_interval=60\r\n",
                "text_duration=-1\r\n",
                "text_channel=2\r\n",
                "tsid_on=ON\r\n",
                "tsid_value=1A2B\r\n",
                "tsid_repeat=11\r\n",
                "station_on=OFF\r\n",
                "station_ID=WKVX\r\n",
                "station_repeat=12\r\n",
                "network_on=ON\r\n",
                "network_ID=KELVRA\r\n",
                "network_repeat=13\r\n",
                "vchip_on=ON\r\n",
                "vchip_code=" + vchipCode + "\r\n",
                "vchip_repeat=14\r\n",
                "insertLine=22\r\n"};
    }

    Parameters params;
    CaptionUploadOptions options{"8080", 900};
};

TEST_F(ModuleBlockTest, JapaneseTeletextSendsOnlyItsTiming) {
    const Transmission jttx = upload(ModuleSelector::JTTX);
    EXPECT_EQ(jttx.name, "JTTX");
    EXPECT_EQ(jttx.steps, block("JTTX", timing));
}

TEST_F(ModuleBlockTest, DataBroadcastModulesSendTheirBertLines) {
    for (const ModuleSelector selector :
         {ModuleSelector::NDBS, ModuleSelector::WDBS, ModuleSelector::WDBS2}) {
        const Transmission sent = upload(selector);
        SCOPED_TRACE(sent.name);
        EXPECT_EQ(sent.steps, block(sent.name, concat(timing, bert)));
    }
}

TEST_F(ModuleBlockTest, WinkSendsEveryFrameWhateverItsRecordHolds) {
    // The record's frame mask is rewritten on each pass, yet every pass expects
    // BERTframes=0x3FFFFFFF, so WINK's frame line does not follow the record.
    for (const char* frames : {"0x00000003", "", "0x3FFFFFFF"}) {
        moduleSettingsFor(params, ModuleKind::WINK)->BERTFrames = frames;
        EXPECT_EQ(upload(ModuleSelector::WINK).steps,
                  block("WINK", concat(timing, {"BERTLinesField1=0x00000004\r\n",
                                                "BERTLinesField2=0x00000008\r\n",
                                                "BERTframes=0x3FFFFFFF\r\n"})));
    }
}

TEST_F(ModuleBlockTest, BrandelSendsItsNetworkAfterTheBertLines) {
    EXPECT_EQ(upload(ModuleSelector::BRDL).steps,
              block("BRDL", concat(concat(timing, bert), {"networkID=NET7\r\n"})));
}

TEST_F(ModuleBlockTest, VitcSendsUserBytesInLowercaseHexAndSignedNumbers) {
    // User bytes go out as lower-case hex without padding (0xAB gives 0xab, 0x01 gives 0x1). Line
    // numbers and frame_drop go out as signed decimals.
    EXPECT_EQ(
        upload(ModuleSelector::VITC).steps,
        block("VITC",
              concat(timing, {"user1=0x1\r\n", "user2=0xab\r\n", "user3=0x0\r\n", "user4=0x0\r\n",
                              "user5=0x0\r\n", "user6=0x0\r\n", "user7=0x0\r\n", "user8=0xff\r\n",
                              "line1=14\r\n", "line2=16\r\n", "line3=-1\r\n", "frame_drop=1\r\n",
                              "vitc_enabled=-1\r\n", "default_tcode=01:02:03:04\r\n"})));
}

TEST_F(ModuleBlockTest, CaptionSendsEveryKeyAndItsConstantData) {
    // Revision G on software 995 adds parity_check before the constant data.
    params.encoder.Rev = 'G';
    const Transmission sent = upload(ModuleSelector::CAP);
    EXPECT_EQ(sent.name, "CAP");
    EXPECT_EQ(sent.steps,
              block("CAP", concat(concat(timing, captionHead),
                                  concat({"parity_check=OFF\r\n"}, constantData("4340")))));
    // The 34 steps are Setup and CAP, 2 timing lines, 7 head lines, 1 parity line, 20 constant
    // data lines, then EndCAP and EndSetup.
    EXPECT_EQ(sent.steps.size(), 34u);
    // The CAP line and each of the 30 key lines wait 200 ms; the bracket and end lines wait
    // nothing.
    EXPECT_EQ(sent.totalWaitMs(), 31u * 200u);
}

// Software 981 before revision E takes no constant data; 995 from revision G on checks parity.
TEST_F(ModuleBlockTest, CaptionKeysFollowTheEncoderSoftware) {
    const Lines parity = {"parity_check=OFF\r\n"};
    // Parity is sent only for 995 from revision G on. Constant data is sent for all cases except
    // 981 before E, where a revision of 0 also counts as before E. An empty software string takes
    // constant data without parity.
    const struct {
        const char* software;
        char rev;
        Lines tail;
    } cases[] = {
        {"47-319-981", 'D', {}},
        {"47-319-981", 0, {}},
        {"47-319-981", 'E', constantData("4340")},
        {"47-319-981", 'G', constantData("4340")},
        {"47-319-995", 'A', constantData("4340")},
        {"47-319-995", 'F', constantData("4340")},
        {"47-319-995", 'G', concat(parity, constantData("4340"))},
        {"47-319-995", 'H', concat(parity, constantData("4340"))},
        {"", 'G', constantData("4340")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.software) + " Rev " + c.rev);
        params.encoder.software = c.software;
        params.encoder.Rev = c.rev;
        EXPECT_EQ(upload(ModuleSelector::CAP).steps,
                  block("CAP", concat(concat(timing, captionHead), c.tail)));
    }
}

// With no upload options and no reported values, flushbytes goes out empty and caption_pause takes
// 1350. Software 981 at revision D keeps the block to its head.
TEST_F(ModuleBlockTest, CaptionWithoutSettingsSendsNoFlushBytesAndTheDefaultPause) {
    params.encoder.software = "47-319-981";
    params.encoder.Rev = 'D';
    EXPECT_EQ(moduleBlock(params, ModuleSelector::CAP, CaptionUploadOptions{}).steps,
              block("CAP", concat(timing, {"flushbytes=\r\n", "caption_pause=1350\r\n",
                                           "decodeLine=21\r\n", "outPort=5\r\n", "outField=1\r\n",
                                           "mode=0x401\r\n", "marked=ON\r\n"})));
}

// The flush bytes and the pause: a key of varlon.ini wins; without it the value the encoder
// reported goes back; where the encoder reported none either, the encoder's default.
TEST_F(ModuleBlockTest, CaptionUploadOptionsTheFileLacksStayTheEncoders) {
    // Each case puts what the encoder reported into the CAP record and what the file holds into
    // the options. A reported empty flush or a pause of 0 goes back as it is, and an empty flush
    // in the file overrides a reported one.
    const struct {
        const char* what;
        std::optional<std::string> reportedFlush;
        std::optional<int> reportedPause;
        CaptionUploadOptions file;
        const char* flush;
        const char* pause;
    } cases[] = {
        {"nothing anywhere", std::nullopt, std::nullopt, {}, "", "1350"},
        {"reported only", "3", 2000, {}, "3", "2000"},
        {"reported empty", "", 0, {}, "", "0"},
        {"in the file only", std::nullopt, std::nullopt, {"8080", 900}, "8080", "900"},
        {"in the file and reported", "3", 2000, {"8080", 900}, "8080", "900"},
        {"empty flush in the file wins", "3", std::nullopt, {"", std::nullopt}, "", "1350"},
        {"pause in the file, flush reported", "3", 2000, {std::nullopt, 1350}, "3", "1350"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture persists across cases, so the reported flush is cleared first; otherwise the
        // previous case's value would be read.
        cap().flushbytes.reset();
        if (c.reportedFlush) {
            cap().flushbytes = FixedText<10>(*c.reportedFlush);
        }
        cap().caption_pause = c.reportedPause;
        const std::vector<Step> steps = moduleBlock(params, ModuleSelector::CAP, c.file).steps;
        // Steps 4 and 5 come after Setup, CAP and the two timing lines. The assert ends the case
        // rather than indexing out of range.
        ASSERT_GT(steps.size(), 5u);
        EXPECT_EQ(steps[4].text, std::string("flushbytes=") + c.flush + "\r\n");
        EXPECT_EQ(steps[5].text, std::string("caption_pause=") + c.pause + "\r\n");
    }
}

// A code the encoder reported goes back as it came while the V-chip choice is still the one it
// decodes to, also a code the rating tables never produce (0: V-chip off, or stray bits); once
// the operator chooses another rating, the code of that rating goes out.
TEST_F(ModuleBlockTest, ReportedVchipCodeGoesBackUnlessTheChoiceChanged) {
    // A reported code that no rating produces, such as 6843 or 4847, still goes back unchanged
    // while no choice is made. Choosing TV-G or TV-MA replaces it with that rating's code.
    const struct {
        const char* reported;
        std::optional<VchipState> chosen;
        const char* sent;
    } cases[] = {
        {"0", std::nullopt, "0"},
        {"0", VchipState{VchipSystem::MPAA, "N/A", ""}, "0"},
        {"0", VchipState{VchipSystem::MPAA, "PG-13", ""}, "4340"},
        {"4840", std::nullopt, "4840"},
        {"0x4a40", std::nullopt, "0x4a40"},
        {"6855", VchipState{VchipSystem::TVPG, "TV-14", ",DS"}, "6855"},
        {"6855", VchipState{VchipSystem::TVPG, "TV-14", ",D"}, "6845"},
        // TV-G with a content flag, and a TV rating beyond the list: no rating has them.
        {"6843", std::nullopt, "6843"},
        {"6843", VchipState{VchipSystem::TVPG, "TV-G", ""}, "4843"},
        {"4847", std::nullopt, "4847"},
        {"4847", VchipState{VchipSystem::TVPG, "TV-MA", ""}, "4846"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reported) + " -> " + c.sent);
        // Cleared so that the state comes from parsing the reported code, not from the fixture's
        // PG-13.
        params.vchip = {};
        // Feeds the reported code through the block parser as if it had been read from the
        // encoder.
        parseModuleBlock(std::string("vchip_code=") + c.reported + "\r\n", ModuleKind::CAP, params);
        // Setting a choice after parsing stands for the operator picking a rating. For 6855, TV-14
        // with ,DS keeps the reported code, while ,D sends 6845.
        if (c.chosen) {
            params.vchip = *c.chosen;
        }
        EXPECT_EQ(upload(ModuleSelector::CAP).steps,
                  block("CAP", concat(concat(timing, captionHead), constantData(c.sent))));
    }
}

// With no rating system chosen there is nothing to code: the encoder gets back what it reported.
TEST_F(ModuleBlockTest, VchipCodeIsTheChosenRatingInLowercaseHex) {
    const struct {
        VchipState vchip;
        const char* received;
        const char* sent;
    } cases[] = {
        {{VchipSystem::None, "", ""}, "4a21", "4a21"},
        {{VchipSystem::None, "", ""}, "", ""},
        {{VchipSystem::MPAA, "PG-13", ""}, "4a21", "4340"},
        {{VchipSystem::TVPG, "TV-PG", ",L"}, "4a21", "484c"},
        {{VchipSystem::TVPG, "TV-14", ",DLV"}, "", "686d"},
        {{VchipSystem::CanadianFrench, "18ANS+", ""}, "4a21", "7845"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        params.vchip = c.vchip;
        // The code goes straight into the record without parsing. With system None it is sent back
        // as it stands, even when empty.
        cap().vchip_code = c.received;
        EXPECT_EQ(upload(ModuleSelector::CAP).steps,
                  block("CAP", concat(concat(timing, captionHead), constantData(c.sent))));
    }
}

TEST_F(ModuleBlockTest, UnknownSelectorSendsOnlyTheBracket) {
    // These values name no module; negatives are included through the cast to the selector type.
    for (const int selector : {0, 2, 3, 11, -1}) {
        SCOPED_TRACE(selector);
        // With no module block in between, the Setup line carries the 200 ms wait.
        EXPECT_EQ(upload(static_cast<ModuleSelector>(selector)).steps,
                  (std::vector<Step>{{"Setup\r\n", 200}, {"EndSetup\r\n", 0}}));
    }
}

TEST_F(ModuleBlockTest, EveryModuleWithARecordHasTheBlockOfItsName) {
    for (const ModuleKindInfo& info : moduleKinds) {
        SCOPED_TRACE(info.blockKeyword);
        const std::optional<ModuleSelector> selector = moduleSelector(info.kind);
        // A selector exists exactly for the kinds that have a record.
        ASSERT_EQ(selector.has_value(), moduleSettingsFor(params, info.kind) != nullptr);
        if (selector) {
            EXPECT_EQ(upload(*selector).name, info.blockKeyword);
        }
    }
}

// Operator text with a line end inside stays inside its own line.
TEST_F(ModuleBlockTest, TextWithLineEndsStaysOneLine) {
    cap().station_ID = "WK\r\nLoseChanges\r\nVX";
    // The flush option carries a line feed and a NUL, and both are dropped to give 8080.
    options.flush = std::string("80\n") + '\0' + "80";
    const Transmission sent = upload(ModuleSelector::CAP);
    EXPECT_EQ(sent.steps[4].text, "flushbytes=8080\r\n");
    // Index 22 is reached after Setup, CAP, 2 timing lines, 7 head lines and the 11 constant data
    // lines from text_str1 to station_on.
    EXPECT_EQ(sent.steps[22].text, "station_ID=WKLoseChangesVX\r\n");
    // The fixture's revision F sends no parity_check line, giving 33 steps; cleaning removes
    // characters, never whole lines.
    EXPECT_EQ(sent.steps.size(), 33u);
}

}  // namespace
}  // namespace kvx
