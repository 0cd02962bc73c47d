/*
 * Checks the record helpers in Parameters. These cover the fixed-size text field and the lookups
 * that map a data source index or a module kind to its record. They also cover parsing of the
 * enabled-modules text and of line masks, the index of a single module bit, and the first line of
 * the insertion window for a given line mode, field and block.
 */
#include "protocol/records.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace kvx {
namespace {

// A text field keeps at most its room less the terminator; an empty view, which may point
// nowhere, empties it.
TEST(Records, FixedTextCutsLongValuesAndTakesEmptyViews) {
    // A room of 5 holds 4 characters, so abcdefg is cut to abcd.
    FixedText<5> text("abcdefg");
    EXPECT_EQ(text, "abcd");
    text = std::string_view();
    EXPECT_TRUE(text.empty());
    text = "xy";
    EXPECT_EQ(text.str(), "xy");
    EXPECT_EQ(text.size(), 2u);
}

TEST(Records, StreamSettingsForKeepsIndicesInsideTheFifteenRecords) {
    Parameters params;
    std::set<const StreamSettings*> records;
    // Every index from 0 to kCount - 1 gives a distinct record: 15 in all, with BTEST last.
    for (int index = 0; index < DataSource::kCount; ++index) {
        records.insert(&streamSettingsFor(params, index));
    }
    EXPECT_EQ(records.size(), 15u);
    EXPECT_EQ(&streamSettingsFor(params, DataSource::BTEST), &params.streams[14]);

    // Indices below 0, or from kCount up, fall back to the None record, in the const overload as
    // well.
    const StreamSettings* empty = &params.streams[DataSource::None];
    EXPECT_EQ(&streamSettingsFor(params, -1), empty);
    EXPECT_EQ(&streamSettingsFor(params, DataSource::kCount), empty);
    const Parameters& constParams = params;
    EXPECT_EQ(&streamSettingsFor(constParams, 99), empty);
}

TEST(Records, ModuleSettingsForGivesEachModuleItsOwnRecord) {
    Parameters params;
    std::set<const ModuleSettings*> records;
    for (const ModuleKindInfo& info : moduleKinds) {
        ModuleSettings* record = moduleSettingsFor(params, info.kind);
        // NABRIDGE and UNI have no record of their own. The other eight kinds do, and the const
        // overload returns the same record.
        const bool ownRecord = info.kind != ModuleKind::NABRIDGE && info.kind != ModuleKind::UNI;
        SCOPED_TRACE(info.blockKeyword);
        EXPECT_EQ(record != nullptr, ownRecord);
        if (record != nullptr) {
            records.insert(record);
            const Parameters& constParams = params;
            EXPECT_EQ(moduleSettingsFor(constParams, info.kind), record);
        }
    }
    EXPECT_EQ(records.size(), 8u);

    // Setting CAP's port leaves NDBS's port empty, so the records are not shared.
    moduleSettingsFor(params, ModuleKind::CAP)->outPort = "5";
    EXPECT_TRUE(moduleSettingsFor(params, ModuleKind::NDBS)->outPort.empty());
}

TEST(Records, ModulesEnabledMaskReadsTheBaseFromThePrefix) {
    EncoderSettings encoder;
    // A 0x prefix is read as hex and digits alone as decimal, so 21 stays 21; empty text gives 0.
    encoder.modulesEnabled = "0x0CB5";
    EXPECT_EQ(modulesEnabledMask(encoder), 0x0CB5u);
    encoder.modulesEnabled = "21";
    EXPECT_EQ(modulesEnabledMask(encoder), 21u);
    encoder.modulesEnabled = "";
    EXPECT_EQ(modulesEnabledMask(encoder), 0u);
}

TEST(Records, ModuleKindIndexFindsOnlyKnownSingleKinds) {
    for (std::size_t i = 0; i < moduleKinds.size(); ++i) {
        EXPECT_EQ(moduleKindIndex(moduleBit(moduleKinds[i].kind)), i);
    }
    // No bits, several bits, bits belonging to no kind, and the caption output stream type all
    // give no index.
    for (std::uint32_t bits : {0x0u, 0x2u, 0x5u, 0x200u, 0x1000u, kCaptionOutputStreamType}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(moduleKindIndex(bits), std::nullopt);
    }
}

TEST(Records, LineMaskParsesHexAndEditsBits) {
    // Either prefix case, or no prefix at all, is read as hex: 0xC000 sets positions 14 and 15.
    for (const char* text : {"0X0000C000", "0x0000c000", "c000"}) {
        SCOPED_TRACE(text);
        const LineMask mask = LineMask::fromText(text);
        EXPECT_TRUE(mask.has(14));
        EXPECT_TRUE(mask.has(15));
        EXPECT_FALSE(mask.has(13));
        EXPECT_EQ(mask.bits(), 0xC000u);
    }

    LineMask mask;
    // Setting bits 0, 18 and 31 makes 0x80040001; clearing 18 then leaves 0x80000001.
    mask.set(0);
    mask.set(18);
    mask.set(31);
    EXPECT_EQ(mask.bits(), 0x80040001u);
    mask.clear(18);
    EXPECT_EQ(mask, LineMask(0x80000001u));

    // Bits outside the 32 a mask holds are neither set nor reported.
    mask.set(32);
    mask.set(-1);
    mask.clear(-1);
    EXPECT_EQ(mask.bits(), 0x80000001u);
    EXPECT_FALSE(LineMask(0xFFFFFFFFu).has(32));
    EXPECT_FALSE(LineMask(0xFFFFFFFFu).has(-1));
}

TEST(Records, FirstWindowLineFollowsLineModeFieldAndBlock) {
    struct Case {
        bool line625;
        std::uint32_t block;
        VideoField field;
        int expected;
    };
    // In these cases, 525-line mode starts at 8 plus 8 per block in either field. 625-line mode
    // starts at 5 plus 8 per block, and 313 lines later in field two.
    const Case cases[] = {
        {false, 0, VideoField::One, 8},  {false, 0, VideoField::Two, 8},
        {false, 2, VideoField::One, 24}, {false, 2, VideoField::Two, 24},
        {true, 0, VideoField::One, 5},   {true, 0, VideoField::Two, 318},
        {true, 1, VideoField::One, 13},  {true, 1, VideoField::Two, 326},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line625 << " block " << c.block << " field "
                                        << static_cast<int>(c.field));
        EXPECT_EQ(firstWindowLine(c.line625, c.block, c.field), c.expected);
    }
}

}  // namespace
}  // namespace kvx
