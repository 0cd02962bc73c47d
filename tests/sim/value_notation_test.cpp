#include "sim/value_notation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kvx::sim {
namespace {

using enum Protocol;
using enum LineKind;

// One upload into a block that holds `current` for the key (or no line for it); the block then
// answers `kept`.
struct Case {
    Protocol protocol;
    std::string_view block;
    std::string_view current;  // the block's line before, "" for none
    std::string_view sent;     // the uploaded line
    LineKind line;
    std::string_view kept;  // the block's line after
};

std::string keptLine(const Case& c) {
    Block block{std::string(c.block)};
    if (!c.current.empty()) {
        EXPECT_TRUE(block.appendLine(c.current));
    }
    const std::size_t equals = c.sent.find('=');
    EXPECT_EQ(storeUploadedValue(c.protocol, block, c.sent.substr(0, equals),
                                 c.sent.substr(equals + 1), c.line),
              StoreResult::Stored);
    EXPECT_EQ(block.lines().size(), 1u);
    const BlockLine& line = block.lines().front();
    return line.key + "=" + line.value;
}

TEST(ValueNotation, AnUploadedNumberIsKeptAsTheNumberItMeansInTheStoredNotation) {
    const Case cases[] = {
        // oldkvx32's live NABTS editor: amplitude byte and start count in hex without prefix.
        {Commands, "NDBS", "amplitude=0x48", "amplitude=48", Live, "amplitude=0x48"},
        {Commands, "NDBS", "startTime=28", "StartTime=1c", Live, "startTime=28"},
        {Commands, "NDBS", "startTime=28", "StartTime=1e", Live, "startTime=30"},
        // Its saving upload sends the start count as the record holds it.
        {Commands, "NDBS", "startTime=28", "startTime=28", Upload, "startTime=28"},
        {Commands, "WDBS", "start=34", "startTime=0x22", Upload, "start=34"},
        // The Universal inserter: records of "0x" and hex digits, live lines in hex.
        {Commands, "UIP", "WSTstart=30", "WSTstart=0x1c", Upload, "WSTstart=28"},
        {Commands, "UIP", "WSTstart=30", "WSTstart=1c", Live, "WSTstart=28"},
        {Commands, "UIP", "WSTamplitude=0x50", "WSTamplitude=51", Live, "WSTamplitude=0x51"},
        // Line masks in the record's notation, whatever the writer's.
        {Commands, "WINK", "BERTLinesField1=0x00000000", "BERTLinesField1=0X00000004", Upload,
         "BERTLinesField1=0x00000004"},
        {Commands, "BRDL", "BERTFrames=0x3FFFFFFF", "BERTframes=0X00000003", Upload,
         "BERTFrames=0x00000003"},
        {Commands, "KVX3", "insertBlock=0x00", "insertBlock=0X0002", Live, "insertBlock=0x02"},
        {Commands, "KVX3", "line625=1", "line625=0", Upload, "line625=0"},
        // Port records: the module editor's exit sends the waveform as its record holds it.
        {Commands, "LAN2", "start=0", "start=28", Live, "start=28"},
        {Commands, "LAN2", "amplitude=0x00", "amplitude=0X48", Live, "amplitude=0x48"},
        {Commands, "PORTA", "comAddr=8080", "comAddr=0x1F91", Upload, "comAddr=8081"},
        {Commands, "PORTA", "streamType=0x0000", "streamType=0x0001", Upload, "streamType=0x0001"},
        {Commands, "NABRIDGE", "captureMode=2", "captureMode=4", Upload, "captureMode=4"},

        // varlon32: the bridge block puts "0x" before the capture packet address.
        {Blocks, "NABRIDGE", "capturePA=000", "capturePA=0x1A0", Upload, "capturePA=1A0"},
        {Blocks, "NABRIDGE", "capturePA=1A0", "capturePA=0x1A0", Upload, "capturePA=1A0"},
        {Blocks, "NABRIDGE", "capturePA=242", "capturePA=0x0a5", Upload, "capturePA=0a5"},
        {Blocks, "NABRIDGE", "capturemode=2", "capturemode=0x5", Upload, "capturemode=5"},
        {Blocks, "NABRIDGE", "capturemode=0x02", "capturemode=0x5", Upload, "capturemode=0x05"},
        // VITC: written in decimal, read in hex or with base by prefix.
        {Blocks, "VITC", "frame_drop=0", "frame_drop=16", Upload, "frame_drop=10"},
        {Blocks, "VITC", "vitc_enabled=0x1F", "vitc_enabled=31", Upload, "vitc_enabled=0x1F"},
        {Blocks, "VITC", "line1=-1", "line1=-1", Upload, "line1=-1"},
        {Blocks, "VITC", "line3=0x0C", "line3=12", Upload, "line3=0x0C"},
        {Blocks, "VITC", "user2=0xA", "user2=0xa", Upload, "user2=0xA"},
        // Data sources: ports and types in "0x%04X", read with base by prefix; masks in hex.
        {Blocks, "LAN1", "LANport=8080", "LANport=0x1F90", Upload, "LANport=8080"},
        {Blocks, "LAN1", "LANport=0x1F90", "LANport=0x1F90", Upload, "LANport=0x1F90"},
        {Blocks, "LAN3", "field1Lines=0x0000", "field1Lines=0X00000100", Upload,
         "field1Lines=0x0100"},
        {Blocks, "LAN1", "field1Lines=0X00000030", "field1Lines=0X00000030", Upload,
         "field1Lines=0X00000030"},
        {Blocks, "TTX645", "mode=0x0002", "mode=000000", Upload, "mode=0x0000"},
        {Blocks, "PORTA", "byteSync=0xE7", "byteSync=0xE7", Upload, "byteSync=0xE7"},
        {Blocks, "PORTA", "priority=2", "priority=5", Upload, "priority=5"},
        // Module blocks and the general block: live lines and the block upload alike.
        {Blocks, "NDBS", "amplitude=0x48", "amplitude=0x4c", Upload, "amplitude=0x4c"},
        {Blocks, "WINK", "BERTFrames=0X3FFFFFFF", "BERTframes=0x3FFFFFFF", Upload,
         "BERTFrames=0X3FFFFFFF"},
        {Blocks, "KVX", "dataZeroLevel=0x40", "dataZeroLevel=0X4", Upload, "dataZeroLevel=0x4"},
        {Blocks, "KVX", "dataZeroLevel=0x40", "dataZeroLevel=0x04", Upload, "dataZeroLevel=0x04"},
        {Blocks, "KVX", "insertBlock=0x00", "insertBlock=0X1E", Upload, "insertBlock=0x1E"},
        {Blocks, "CAP", "vchip_code=4840", "vchip_code=4340", Upload, "vchip_code=4340"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keptLine(c), c.kept) << c.block << " " << c.current << " <- " << c.sent;
    }
}

TEST(ValueNotation, TextsAndWhatIsNoNumberStayAsSent) {
    const Case cases[] = {
        {Blocks, "LAN1", "packetAddress=000", "packetAddress=1A0", Upload, "packetAddress=1A0"},
        {Blocks, "LAN1", "packetAddress=100", "packetAddress=---", Upload, "packetAddress=---"},
        {Blocks, "KVX", "ipnum=192.168.1.50", "ipnum=010.001.001.002", Upload,
         "ipnum=010.001.001.002"},
        {Blocks, "BRDL", "networkID=0x0101", "networkID=0x1A2B", Upload, "networkID=0x1A2B"},
        {Commands, "NABRIDGE", "capturePA=000", "capturePA=0x1A0", Upload, "capturePA=0x1A0"},
        {Commands, "LAN1", "header=", "header= 0x55 0x27", Upload, "header= 0x55 0x27"},
        // Values that are no whole number in the notation they were sent in.
        {Blocks, "NABRIDGE", "capturePA=1A0", "capturePA=0x0x1A0", Upload, "capturePA=0x0x1A0"},
        {Blocks, "NDBS", "amplitude=0x48", "amplitude=", Upload, "amplitude="},
        {Blocks, "LAN1", "priority=3", "priority=3x", Upload, "priority=3x"},
        {Blocks, "LAN1", "streamType=0x0001", "streamType=0x1FFFFFFFF", Upload,
         "streamType=0x1FFFFFFFF"},
        {Commands, "NDBS", "amplitude=0x48", "amplitude=-48", Live, "amplitude=-48"},
        // A key the configurators do not write is kept as sent.
        {Blocks, "NDBS", "nominalAmplitude=0x48", "nominalAmplitude=50", Upload,
         "nominalAmplitude=50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keptLine(c), c.kept) << c.block << " " << c.current << " <- " << c.sent;
    }
}

// Without a number to copy the notation from, a value is kept as sent when the answer reads it
// as the same number, else in the plain form of the key's notation.
TEST(ValueNotation, AKeyWithoutANumberTakesThePlainForm) {
    const Case cases[] = {
        {Commands, "NDBS", "", "StartTime=1c", Live, "startTime=28"},
        {Commands, "NDBS", "startTime=", "StartTime=1c", Live, "startTime=28"},
        {Commands, "NDBS", "", "amplitude=48", Live, "amplitude=48"},
        {Commands, "UIP", "", "WSTstart=0x1c", Upload, "WSTstart=0x1c"},
        {Commands, "CAP", "", "LinesField1=0x0004", Live, "LinesField1=0x0004"},
        {Blocks, "NABRIDGE", "", "capturePA=0x1a0", Upload, "capturePA=1A0"},
        {Blocks, "NABRIDGE", "capturePA=", "capturePA=0x000", Upload, "capturePA=000"},
        {Blocks, "VITC", "", "frame_drop=26", Upload, "frame_drop=0x1a"},
        {Blocks, "VITC", "frame_drop=---", "frame_drop=16", Upload, "frame_drop=0x10"},
        {Blocks, "NDBS", "", "BERTframes=0x1", Upload, "BERTFrames=0x1"},
        // A base-by-prefix key never gets leading zeros, which would make it octal.
        {Blocks, "LAN1", "startTime=010", "startTime=9", Upload, "startTime=9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keptLine(c), c.kept) << c.block << " " << c.current << " <- " << c.sent;
    }
}

TEST(ValueNotation, OnlyKeysAConfiguratorWritesAreAdded) {
    Block nabts("NDBS");
    ASSERT_TRUE(nabts.appendLine("amplitude=0x48"));
    // The rest of "amplitude=48" after a line end inside its key, and line noise.
    EXPECT_EQ(storeUploadedValue(Commands, nabts, "tude", "48", Live), StoreResult::UnknownKey);
    EXPECT_EQ(storeUploadedValue(Blocks, nabts, "x#startTime", "28", Upload),
              StoreResult::UnknownKey);
    // A key of another module is no key of this one.
    EXPECT_EQ(storeUploadedValue(Blocks, nabts, "networkID", "0x0101", Upload),
              StoreResult::UnknownKey);
    EXPECT_EQ(nabts.lines().size(), 1u);
    // A key the block holds takes any value, and so does a key the configurators write there.
    EXPECT_EQ(storeUploadedValue(Blocks, nabts, "AMPLITUDE", "0x4c", Upload), StoreResult::Stored);
    EXPECT_EQ(storeUploadedValue(Blocks, nabts, "startTime", "28", Upload), StoreResult::Stored);
    EXPECT_EQ(nabts.answer("NDBS"), "amplitude=0x4c\r\nstartTime=28\r\nEndNDBS\r\n");

    Block universal("UNI");
    ASSERT_TRUE(universal.appendLine("numberwaves=3"));
    EXPECT_EQ(storeUploadedValue(Blocks, universal, "numberwaves", "2", Upload),
              StoreResult::Stored);
    EXPECT_EQ(storeUploadedValue(Blocks, universal, "wave0", "x.wfm", Upload),
              StoreResult::UnknownKey);
    EXPECT_EQ(universal.answer("UNI"), "numberwaves=2\r\nEndUNI\r\n");
}

}  // namespace
}  // namespace kvx::sim
