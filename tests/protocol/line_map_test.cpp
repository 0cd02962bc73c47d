// The line map: where each field's insertion window lies for the line mode and insertion block,
// who owns each of its lines (streams by source and module, the auxiliary input, the modules'
// BERT lines, VITC), lines that several owners share, the owners the encoder does not run, and
// the map as text.

#include "protocol/line_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/line_owners.h"

namespace kvx {
namespace {

constexpr VideoField F1 = VideoField::One;
constexpr VideoField F2 = VideoField::Two;

std::string owners(const LineMap& map, VideoField field, int bit) {
    return ownerNames(map.ownersOf(field, bit));
}

void setVitc(Parameters& params, std::uint32_t enabled, int line1, int line2) {
    ModuleSettings& vitc = *moduleSettingsFor(params, ModuleKind::VITC);
    vitc.vitc_enabled = enabled;
    vitc.line1 = line1;
    vitc.line2 = line2;
}

struct WindowCase {
    bool line625;
    const char* insertBlock;
    VideoField field;
    int bit;
    int line;
};

// The first and last line of each field's window: 5-22 and 318-335 at block 0 in 625-line mode,
// 8-25 in both fields in 525-line mode, eight lines further per block; the block is hexadecimal.
TEST(LineMap, WindowsFollowTheLineModeAndTheInsertionBlock) {
    const std::vector<WindowCase> cases = {
        {true, "0x0000", F1, 0, 5},
        {true, "0x0000", F1, 17, 22},
        {true, "0x0000", F2, 0, 318},
        {true, "0x0000", F2, 17, 335},
        {false, "0x0000", F1, 0, 8},
        {false, "0x0000", F2, 17, 25},
        {true, "0X0002", F1, 0, 21},
        {true, "0X0002", F2, 17, 351},
        {false, "0x1E", F2, 17, 265},
        {true, "0x25", F2, 17, 631},
        {false, "10", F1, 0, 136},
        // A window past the encoder's 32-bit line numbers wraps as the encoder's does.
        {true, "0xFFFFFFF", F1, 17, -2147483634},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::string(c.insertBlock) + (c.line625 ? " 625" : " 525"));
        Parameters params;
        params.encoder.line625 = c.line625 ? 1 : 0;
        params.encoder.insertBlock = c.insertBlock;
        EXPECT_EQ(lineMap(params).line(c.field, c.bit), c.line);
    }
}

// An encoder with an owner of every kind, some lines shared, and records that hold lines but
// are no owners: the caption output port, the VITC stream (VITC's lines are the module's).
Parameters everyOwner() {
    Parameters params;
    params.encoder.line625 = 1;
    params.encoder.insertBlock = "0x0000";
    params.encoder.modulesEnabled = "0x09F1";  // NABTS, captions, WST, Brandel, WINK, IDL, VITC
    setStream(params, DataSource::LAN1, ModuleKind::NDBS, "0x0002", "0X00100400", "0x0000");
    setStream(params, DataSource::LAN2, ModuleKind::CAP, "0x0000", "0X00002000", "0X00002000");
    setStream(params, DataSource::LAN3, ModuleKind::CAP, "0x0400", "0X00002000", "0X00002000");
    setStream(params, DataSource::PORTA, ModuleKind::WDBS, "0x0002", "0X00000C00", "0X00000C00");
    setStream(params, DataSource::PORTC, ModuleKind::VITC, "0x0002", "0X00000004", "0x0000");
    setStream(params, DataSource::TTX645, ModuleKind::NABRIDGE, "0x0002", "0X00008000", "0x0000");
    setStream(params, DataSource::BTEST, ModuleKind::NDBS, "0x0002", "0x0000", "0X00001000");
    StreamSettings& output = streamSettingsFor(params, DataSource::PORTB);
    output.streamType = kCaptionOutputStreamType;
    output.field1Lines = "0X00000002";
    StreamSettings& unknown = streamSettingsFor(params, DataSource::MODEM);
    unknown.streamType = 0x200;
    unknown.field1Lines = "0X00010000";
    params.encoder.auxLinesField1 = "0x00000008";
    params.encoder.auxLinesField2 = "0x00000008";
    setBert(params, ModuleKind::NDBS, "0X00000004", "0X00000008");
    setBert(params, ModuleKind::WDBS, "0X00000010", "0x0");
    setBert(params, ModuleKind::WDBS2, "0x0", "0X00000080");
    setBert(params, ModuleKind::WINK, "0X00000020", "0x0");
    setBert(params, ModuleKind::BRDL, "0x0", "0X00000040");
    setVitc(params, 1, 14, 17);
    return params;
}

struct OwnerCase {
    VideoField field;
    int bit;
    int line;
    const char* owners;
};

TEST(LineMap, EachLineListsAllItsOwnersInTheEncodersOrder) {
    const LineMap map = lineMap(everyOwner());
    const std::vector<OwnerCase> cases = {
        // The window's edges: field 1 starts on a free line, VITC's second line ends both.
        {F1, 0, 5, ""},
        {F1, 17, 22, "VITC"},
        {F2, 0, 318, ""},
        {F2, 17, 335, "VITC"},
        // Streams of different modules share a line; so do a caption and its XDS member.
        {F1, 10, 15, "LAN1: NABTS, PORTA: WST"},
        {F1, 11, 16, "PORTA: WST"},
        {F1, 13, 18, "LAN2: Caption, LAN3: XDS"},
        {F2, 13, 331, "LAN2: Caption, LAN3: XDS"},
        {F2, 12, 330, "BTEST: NABTS"},
        {F1, 15, 20, "TTX645: Bridge"},
        {F1, 16, 21, "MODEM: type 0x200"},
        // The caption output port holds no line, nor does the VITC stream's own mask.
        {F1, 1, 6, ""},
        {F1, 2, 7, "NABTS BERT"},
        {F1, 3, 8, "Auxiliary"},
        {F2, 3, 321, "Auxiliary, NABTS BERT"},
        {F1, 4, 9, "WST BERT"},
        {F2, 7, 325, "IDL BERT"},
        {F1, 5, 10, "WINK BERT"},
        {F2, 6, 324, "Brandel BERT"},
        {F1, 14, 19, "VITC"},
        {F2, 14, 332, "VITC"},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        EXPECT_EQ(map.line(c.field, c.bit), c.line);
        EXPECT_EQ(owners(map, c.field, c.bit), c.owners);
    }
    // Kinds, for the map's colours.
    const auto kindOf = [&](VideoField field, int bit) {
        return map.ownersOf(field, bit).front()->kind;
    };
    EXPECT_EQ(kindOf(F1, 11), LineOwnerKind::Stream);
    EXPECT_EQ(kindOf(F1, 13), LineOwnerKind::Caption);
    EXPECT_EQ(kindOf(F1, 3), LineOwnerKind::Auxiliary);
    EXPECT_EQ(kindOf(F1, 2), LineOwnerKind::Bert);
    EXPECT_EQ(kindOf(F1, 14), LineOwnerKind::Vitc);
}

struct RunCase {
    const char* name;
    const char* modulesEnabled;
    std::uint32_t vitcEnabled;
    int line1;
    int line2;
    const char* owners;  // of every line, in map order
};

// BERT lines and VITC belong to modules: only the modules the encoder has enabled run them, and
// VITC inserts only while it is on, on positions inside the window.
TEST(LineMap, ModuleOwnersCountOnlyWhileTheEncoderRunsThem) {
    const std::vector<RunCase> cases = {
        {"all enabled", "0x09F1", 1, 3, 4,
         "NABTS BERT, WST BERT, IDL BERT, WINK BERT, Brandel BERT, VITC"},
        {"bridge runs the NABTS record", "0x0004", 1, 3, 4, "NABTS BERT"},
        {"none enabled", "0x0000", 1, 3, 4, ""},
        {"VITC off", "0x0800", 0, 3, 4, ""},
        {"VITC positions outside the window", "0x0800", 1, 18, -1, ""},
        {"VITC with one position", "0x0800", 1, -1, 0, "VITC"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters params;
        params.encoder.modulesEnabled = c.modulesEnabled;
        for (const ModuleKind kind : {ModuleKind::NDBS, ModuleKind::WDBS, ModuleKind::WDBS2,
                                      ModuleKind::WINK, ModuleKind::BRDL}) {
            setBert(params, kind, "0x00000001", "0x0");
        }
        setVitc(params, c.vitcEnabled, c.line1, c.line2);
        const LineMap map = lineMap(params);
        std::vector<const LineOwner*> listed;
        for (const LineOwner& owner : map.owners) {
            listed.push_back(&owner);
        }
        EXPECT_EQ(ownerNames(listed), c.owners);
    }
}

// The text form: the two fields side by side, aligned, free lines with their number alone, and
// lines held outside the window after the table.
TEST(LineMap, TableShowsBothWindowsAlignedAndTheLinesOutsideThem) {
    Parameters params;
    params.encoder.insertBlock = "0x00";
    params.encoder.auxLinesField1 = "0x00040004";
    setStream(params, DataSource::LAN1, ModuleKind::WINK, "0x0002", "0x0", "0X00000008");
    setStream(params, DataSource::LAN2, ModuleKind::NDBS, "0x0002", "0x0", "0X00000008");
    EXPECT_EQ(lineMapTable(lineMap(params)),
              "Field 1        Field 2\n"
              " 8              8\n"
              " 9              9\n"
              "10 Auxiliary   10\n"
              "11             11 LAN1: WINK, LAN2: NABTS\n"
              "12             12\n"
              "13             13\n"
              "14             14\n"
              "15             15\n"
              "16             16\n"
              "17             17\n"
              "18             18\n"
              "19             19\n"
              "20             20\n"
              "21             21\n"
              "22             22\n"
              "23             23\n"
              "24             24\n"
              "25             25\n"
              "Outside the insertion window: Auxiliary (field 1 line 26)\n");
}

// Lines beyond the window, which the editors never set but an encoder's records may hold, are
// named per field with runs of adjacent lines joined.
TEST(LineMap, LinesOutsideTheWindowAreNamedPerField) {
    Parameters params;
    params.encoder.line625 = 1;
    setStream(params, DataSource::LAN1, ModuleKind::NDBS, "0x0002", "0XC01C0000", "0X00040001");
    const LineMap map = lineMap(params);
    ASSERT_EQ(map.owners.size(), 1u);
    EXPECT_EQ(linesOutsideWindow(map, map.owners[0]),
              "field 1 lines 23-25 35-36; field 2 line 336");
    EXPECT_EQ(owners(map, F2, 0), "LAN1: NABTS");
}

}  // namespace
}  // namespace kvx
