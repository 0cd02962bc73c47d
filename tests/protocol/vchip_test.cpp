/*
 * Checks the two-way mapping between V-chip ratings and the 16-bit codes the caption module sends.
 * encodeVchip turns a VchipState (system, rating text, TV flag text) into a code. decodeVchip
 * writes a code into a VchipState passed by reference. The tests cover the full table of listed
 * ratings, the sixteen entries of kVchipFlags, texts no list holds, ratings past a system's list,
 * numbers of no system's shape, and parseModuleBlock handing a reported vchip_code to the decoder.
 * Decoding updates the state it is given, so several tests seed that state first to see which
 * fields survive.
 */
#include "protocol/vchip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/block_parser.h"

namespace kvx {
namespace {

// One row of the round-trip table. system holds a VchipSystem constant as a plain int. flags is
// the TV flag text, empty when there are none and otherwise starting with a comma as in ",DLV".
// code is what encodeVchip must return for the row.
struct CodeCase {
    int system;
    const char* rating;
    const char* flags;
    std::uint16_t code;
};

// Every rating of every system, and the TV flags, each with the code the caption module sends.
const CodeCase kCodes[] = {
    {VchipSystem::MPAA, "N/A", "", 0x4040},
    {VchipSystem::MPAA, "G", "", 0x4140},
    {VchipSystem::MPAA, "PG", "", 0x4240},
    {VchipSystem::MPAA, "PG-13", "", 0x4340},
    {VchipSystem::MPAA, "R", "", 0x4440},
    {VchipSystem::MPAA, "NC-17", "", 0x4540},
    {VchipSystem::MPAA, "X", "", 0x4640},
    {VchipSystem::MPAA, "Not Rated", "", 0x4740},
    {VchipSystem::TVPG, "None", "", 0x4840},
    {VchipSystem::TVPG, "TV-Y", "", 0x4841},
    {VchipSystem::TVPG, "TV-Y7", "", 0x4842},
    {VchipSystem::TVPG, "TV-Y7", ",F", 0x4862},
    {VchipSystem::TVPG, "TV-G", "", 0x4843},
    {VchipSystem::TVPG, "TV-PG", ",L", 0x484C},
    {VchipSystem::TVPG, "TV-PG", ",D", 0x6844},
    {VchipSystem::TVPG, "TV-14", ",DS", 0x6855},
    {VchipSystem::TVPG, "TV-14", ",DLV", 0x686D},
    {VchipSystem::TVPG, "TV-MA", ",LSV", 0x487E},
    {VchipSystem::TVPG, "TV-MA", ",DLSV", 0x687E},
    {VchipSystem::CanadianEnglish, "E", "", 0x5840},
    {VchipSystem::CanadianEnglish, "C", "", 0x5841},
    {VchipSystem::CanadianEnglish, "C8+", "", 0x5842},
    {VchipSystem::CanadianEnglish, "G", "", 0x5843},
    {VchipSystem::CanadianEnglish, "PG", "", 0x5844},
    {VchipSystem::CanadianEnglish, "14+", "", 0x5845},
    {VchipSystem::CanadianEnglish, "18+", "", 0x5846},
    {VchipSystem::CanadianFrench, "E", "", 0x7840},
    {VchipSystem::CanadianFrench, "G", "", 0x7841},
    {VchipSystem::CanadianFrench, "8ANS+", "", 0x7842},
    {VchipSystem::CanadianFrench, "13ANS+", "", 0x7843},
    {VchipSystem::CanadianFrench, "16ANS+", "", 0x7844},
    {VchipSystem::CanadianFrench, "18ANS+", "", 0x7845},
};

// Each row must encode to its code, and that code must decode back to the same system and rating.
// Flags are compared only for TVPG rows, the only rows that carry flag letters, because decoding
// other systems leaves the flags as they were.
TEST(Vchip, RatingsEncodeToTheirCodesAndDecodeBack) {
    for (const CodeCase& c : kCodes) {
        // Rating and flags together name the failing row, since TV-PG, TV-14 and TV-MA each appear
        // with two flag sets.
        SCOPED_TRACE(std::string(c.rating) + c.flags);
        EXPECT_EQ(encodeVchip({c.system, c.rating, c.flags}), c.code);

        // A fresh state per row keeps one row's decode from feeding the next.
        VchipState decoded;
        decodeVchip(c.code, decoded);
        EXPECT_EQ(decoded.vchipSystem, c.system);
        EXPECT_EQ(decoded.vchipRating, c.rating);
        if (c.system == VchipSystem::TVPG) {
            EXPECT_EQ(decoded.vchipFlags, c.flags);
        }
    }
}

// Round-trips the first sixteen kVchipFlags entries under TV-14 and compares the whole state, so
// each flag text must come back character for character.
TEST(Vchip, EveryTvFlagSetSurvivesTheCode) {
    for (std::size_t set = 0; set < 16; ++set) {
        const VchipState state{VchipSystem::TVPG, "TV-14", std::string(kVchipFlags[set])};
        SCOPED_TRACE(state.vchipFlags);
        VchipState decoded;
        decodeVchip(encodeVchip(state), decoded);
        EXPECT_EQ(decoded, state);
    }
}

// What the lists do not hold: the rating counts as the system's first, the flags as none.
TEST(Vchip, TextsNoListHoldsEncodeAsTheFirstRatingAndNoFlags) {
    // Worked numbers. The lower-case "pg-13" matches nothing, so it encodes as MPAA's first
    // rating, 0x4040. Unlisted flag text, either a lone space or ",Q", turns TV-PG into 0x4844. An
    // unknown TVPG rating keeps a known flag: "TV-Z" with ",L" gives 0x4848, not 0x4840. A rating
    // from another system's list, system None and system 7 all fall back to a first rating.
    const struct {
        VchipState state;
        std::uint16_t code;
    } cases[] = {
        {{VchipSystem::MPAA, "pg-13", ""}, 0x4040},
        {{VchipSystem::MPAA, "", ""}, 0x4040},
        {{VchipSystem::TVPG, "TV-PG", " "}, 0x4844},
        {{VchipSystem::TVPG, "TV-PG", ",Q"}, 0x4844},
        {{VchipSystem::TVPG, "TV-Z", ",L"}, 0x4848},
        {{VchipSystem::CanadianEnglish, "13ANS+", ""}, 0x5840},
        {{VchipSystem::CanadianFrench, "14+", ",DL"}, 0x7840},
        {{VchipSystem::None, "R", ""}, 0x4040},
        {{7, "R", ""}, 0x4040},
    };
    for (const auto& c : cases) {
        // The "|" separator lets an empty flag text and a single space read apart in the trace.
        SCOPED_TRACE(c.state.vchipRating + "|" + c.state.vchipFlags);
        EXPECT_EQ(encodeVchip(c.state), c.code);
    }
}

// Codes one step past each system's last listed rating still set the system, but they clear the
// rating to an empty string. The codes are uint32_t here, the width decodeVchip is handed.
TEST(Vchip, RatingBeyondItsSystemsListDecodesToNoRating) {
    const struct {
        std::uint32_t code;
        int system;
    } cases[] = {
        {0x4847, VchipSystem::TVPG},
        {0x5847, VchipSystem::CanadianEnglish},
        {0x7846, VchipSystem::CanadianFrench},
        {0x7847, VchipSystem::CanadianFrench},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Seeded as MPAA "R", so a decoder that skipped the rating would fail the empty-string
        // check.
        VchipState state{VchipSystem::MPAA, "R", ",D"};
        decodeVchip(c.code, state);
        EXPECT_EQ(state.vchipSystem, c.system);
        EXPECT_EQ(state.vchipRating, "");
    }
}

// A Canadian French code and then an MPAA code each replace system and rating. Both keep the ",DL"
// flag text left over from the earlier TVPG state.
TEST(Vchip, DecodingLeavesTheFlagsOfOtherSystemsAlone) {
    VchipState state{VchipSystem::TVPG, "TV-PG", ",DL"};
    decodeVchip(0x7844, state);
    EXPECT_EQ(state, (VchipState{VchipSystem::CanadianFrench, "16ANS+", ",DL"}));
    decodeVchip(0x4440, state);
    EXPECT_EQ(state, (VchipState{VchipSystem::MPAA, "R", ",DL"}));
}

// Bits above the 16 of the code and codes of no system's shape still give a rating.
TEST(Vchip, AnyReportedNumberDecodesToSomeSystem) {
    // 0xFFFF4440 decodes exactly like 0x4440, MPAA "R", so the high bits are ignored. 0 still
    // lands on MPAA's first rating "N/A". The flags stay empty because the state starts
    // default-constructed.
    VchipState state;
    decodeVchip(0xFFFF4440u, state);
    EXPECT_EQ(state, (VchipState{VchipSystem::MPAA, "R", ""}));
    decodeVchip(0, state);
    EXPECT_EQ(state, (VchipState{VchipSystem::MPAA, "N/A", ""}));
}

// The hex text "686d" is kept verbatim in the CAP module settings, parsed into receivedVchipCode
// and decoded into params.vchip. vchip_repeat goes to captionRepeats.
TEST(Vchip, ModuleBlockHandsTheReportedCodeToTheDecoder) {
    Parameters params;
    parseModuleBlock("CAP\r\nvchip_on=ON\r\nvchip_code=686d\r\nvchip_repeat=30\r\nEndCAP\r\n",
                     ModuleKind::CAP, params);

    EXPECT_EQ(params.receivedVchipCode, 0x686Du);
    EXPECT_EQ(params.vchip, (VchipState{VchipSystem::TVPG, "TV-14", ",DLV"}));
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::CAP)->vchip_code, "686d");
    EXPECT_EQ(params.captionRepeats.vchip_repeat, 30);
}

// An NDBS block without vchip_code leaves the decoded state and the stored code as seeded. So does
// a NABRIDGE block, even though it carries vchip_code=4440. The NDBS startTime key is still
// stored.
TEST(Vchip, ModuleBlockWithoutACodeLeavesTheVchipState) {
    Parameters params;
    params.vchip = {VchipSystem::CanadianEnglish, "PG", ""};
    params.receivedVchipCode = 0x5844;
    parseModuleBlock("NDBS\r\nstartTime=0x20\r\nEndNDBS\r\n", ModuleKind::NDBS, params);
    parseModuleBlock("NABRIDGE\r\nvchip_code=4440\r\nEndNABRIDGE\r\n", ModuleKind::NABRIDGE,
                     params);

    EXPECT_EQ(params.vchip, (VchipState{VchipSystem::CanadianEnglish, "PG", ""}));
    EXPECT_EQ(params.receivedVchipCode, 0x5844u);
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::NDBS)->startTime, "0x20");
}

}  // namespace
}  // namespace kvx
