/*
 * Checks that dataSourceBlock turns one source's StreamSettings into the Setup block the encoder
 * is sent, and that dataSourceBlocks builds one such block per source. Expected step lists are
 * assembled from small pieces: paced gives each line the 200 ms wait, operator+ joins pieces in
 * order, and block wraps a body in the opening and closing lines. Each test starts from
 * filledRecord and changes only the fields it is about. The step lists are then compared whole, or
 * by index where a single line matters.
 */
#include "protocol/data_source_block_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx {
namespace {

using Steps = std::vector<Step>;

// A record with every field set to a value of its own, so that a line that takes the wrong
// field shows.
StreamSettings filledRecord() {
    StreamSettings record;
    // Each case below replaces this stream type, so the module keys a block carries are chosen per
    // case.
    record.streamType = moduleBit(ModuleKind::NDBS);
    record.mode = "0x01";
    record.priority = 3;
    record.amplitude = "0x50";
    record.startTime = "0x20";
    // The upper-case "0X" prefix is expected back unchanged in the field line keys, so these
    // values are written as stored.
    record.field1Lines = "0X00000006";
    record.field2Lines = "0X00000001";
    record.frames = "0x3FFFFFFF";
    record.baud = "9600";
    record.parity = "None";
    record.stopBits = 1;
    record.wordSize = 8;
    // A flow control of 0 is expected as "flowCntrl=none" in the serial keys.
    record.flowCntrl = 0;
    record.dataChannel = "9";
    record.auxAddress = 12;
    // 8080 is 0x1F90, which is why every LAN case expects "LANport=0x1F90".
    record.LANport = 8080;
    record.group = 2;
    record.padding = 1;
    record.kelvraFEC = 1;
    // With mode "0x01", whose lowest hex digit is not 6, this value is written as "byteSync=0xA5".
    record.byteSync = 0xA5;
    record.packetAddress = "0x123";
    record.dataPacing = "OFF";
    record.echo = "ON";
    record.field_marked = "OFF";
    record.pmag = "100";
    record.waveform = "NABTS-525";
    record.fixedBytes = 40;
    record.fixedHeader = "HDR";
    // Expected as "protocol=ON" in the Universal case.
    record.protocol = 1;
    return record;
}

// Lines paced by the encoder's 200 ms each.
Steps paced(const std::vector<std::string>& lines) {
    Steps steps;
    for (const std::string& line : lines) {
        // Every paced line waits 200 ms after it is sent.
        steps.push_back({line, 200});
    }
    return steps;
}

// The left side is taken by value, so the operator can append to it and return it. This lets
// expected blocks be written as one left-to-right sum.
Steps operator+(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The whole block: "Setup" and the name, the body, then the end marker and "EndSetup" together.
Steps block(const std::string& name, const Steps& body) {
    // The waits are 0 after "Setup", 200 ms after the block name, and 0 on both closing lines.
    return Steps{{"Setup\r\n", 0}, {name + "\r\n", 200}} + body +
           Steps{{"End" + name + "\r\n", 0}, {"EndSetup\r\n", 0}};
}

const Steps kFieldLines = paced({"field1Lines=0X00000006\r\n", "field2Lines=0X00000001\r\n"});
// What the NABTS-like modules send after their priority (and module keys).
const Steps kFramesAndMode = paced(
    {"frames=0x3FFFFFFF\r\n", "mode=0x01\r\n", "byteSync=0xA5\r\n", "packetAddress=0x123\r\n"});

// In the cases below these keys follow the field lines only for PORTA, PORTB, MODEM and TTX645,
// not for the LAN sources or BTEST.
Steps serialKeys(const std::string& flow) {
    return paced({"baud=9600\r\n", "parity=None\r\n", "stopBits=1\r\n", "wordSize=8\r\n",
                  "dataPacing=OFF\r\n", "flowCntrl=" + flow + "\r\n"});
}

TEST(DataSourceBlockWriter, EachModuleSendsItsKeys) {
    struct Case {
        std::string what;
        int source;
        std::uint32_t streamType;
        Steps expected;
    };
    const Steps priority = paced({"priority=3\r\n"});
    // LAN sources put LANport first. A zero stream type, or the caption output type, stops the
    // block after the streamType line, and both are written as 0x0000.
    const std::vector<Case> cases = {
        {"NABTS on a LAN port", DataSource::LAN3, 0x0001,
         block("LAN3", paced({"LANport=0x1F90\r\n", "streamType=0x0001\r\n"}) + priority +
                           kFramesAndMode + kFieldLines)},
        {"NABTS on a serial port", DataSource::PORTB, 0x0001,
         block("PORTB", paced({"streamType=0x0001\r\n"}) + priority + kFramesAndMode + kFieldLines +
                            serialKeys("none"))},
        {"the test source has no port settings", DataSource::BTEST, 0x0080,
         block("BTEST",
               paced({"streamType=0x0080\r\n"}) + priority + kFramesAndMode + kFieldLines)},
        {"caption: echo and field_marked together, then the mode", DataSource::PORTA, 0x0010,
         block("PORTA", paced({"streamType=0x0010\r\n"}) + priority +
                            Steps{{"echo=ON\r\n", 0}, {"field_marked=OFF\r\n", 0}} +
                            paced({"mode=0x01\r\n"}) + kFieldLines + serialKeys("none"))},
        {"WST", DataSource::LAN1, 0x0020,
         block("LAN1", paced({"LANport=0x1F90\r\n", "streamType=0x0020\r\n"}) + priority +
                           paced({"dataChannel=9\r\n"}) + kFramesAndMode + kFieldLines)},
        {"IDL", DataSource::MODEM, 0x0100,
         block("MODEM", paced({"streamType=0x0100\r\n"}) + priority +
                            paced({"dataChannel=9\r\n", "pmag=100\r\n", "group=2\r\n",
                                   "auxAddress=12\r\n", "kelvraFEC=1\r\n", "padding=1\r\n"}) +
                            kFramesAndMode + kFieldLines + serialKeys("none"))},
        {"Universal", DataSource::TTX645, 0x0400,
         block("TTX645",
               paced({"streamType=0x0400\r\n"}) + priority +
                   paced({"waveform=NABTS-525\r\n", "amplitude=0x50\r\n", "startTime=0x20\r\n",
                          "fixedHeader=HDR\r\n", "protocol=ON\r\n", "fixedBytes=40\r\n"}) +
                   kFramesAndMode + kFieldLines + serialKeys("none"))},
        {"Japanese teletext: no mode, byte sync or packet address", DataSource::LAN8, 0x0008,
         block("LAN8", paced({"LANport=0x1F90\r\n", "streamType=0x0008\r\n"}) + priority +
                           paced({"frames=0x3FFFFFFF\r\n"}) + kFieldLines)},
        {"no stream", DataSource::LAN2, 0,
         block("LAN2", paced({"LANport=0x1F90\r\n", "streamType=0x0000\r\n"}))},
        {"no stream on a serial port", DataSource::PORTC, 0,
         block("PORTC", paced({"streamType=0x0000\r\n"}))},
        {"the caption output port is no stream", DataSource::LAN5, kCaptionOutputStreamType,
         block("LAN5", paced({"LANport=0x1F90\r\n", "streamType=0x0000\r\n"}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the stream type differs from filledRecord, so any difference between cases comes
        // from the type and the source.
        StreamSettings record = filledRecord();
        record.streamType = c.streamType;
        const Transmission transmission = dataSourceBlock(record, c.source);
        // The block's name is the source's keyword from dataSources.
        EXPECT_EQ(transmission.name, std::string(dataSources[c.source].blockKeyword));
        EXPECT_EQ(transmission.steps, c.expected);
    }
}

TEST(DataSourceBlockWriter, SerialValuesAsTheEncoderReadsThem) {
    struct Case {
        std::int16_t flowCntrl;
        std::string word;
    };
    // 0 gives "none" and 1 gives "SW"; any other value, negative or larger, gives "HW".
    for (const Case& c : std::vector<Case>{{0, "none"}, {1, "SW"}, {-1, "HW"}, {5, "HW"}}) {
        SCOPED_TRACE(c.flowCntrl);
        StreamSettings record = filledRecord();
        record.flowCntrl = c.flowCntrl;
        const Steps steps = dataSourceBlock(record, DataSource::PORTA).steps;
        ASSERT_GE(steps.size(), 3u);
        // flowCntrl is the third step from the end, because "EndPORTA" and "EndSetup" follow it.
        EXPECT_EQ(steps[steps.size() - 3], (Step{"flowCntrl=" + c.word + "\r\n", 200}));
    }
}

// The byte sync line: "0x0" whenever the mode's lowest hex digit is 6, else two hex digits.
TEST(DataSourceBlockWriter, ByteSyncFollowsTheMode) {
    struct Case {
        std::string mode;
        std::uint8_t byteSync;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"0x16", 0xA5, "byteSync=0x0\r\n"},  {"6", 0x47, "byteSync=0x0\r\n"},
        {"0X1A6", 0xFF, "byteSync=0x0\r\n"}, {"0x61", 0x05, "byteSync=0x05\r\n"},
        {"0x10", 0x00, "byteSync=0x00\r\n"}, {"", 0xAB, "byteSync=0xAB\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        StreamSettings record = filledRecord();
        record.mode = c.mode;
        record.byteSync = c.byteSync;
        // BTEST has no LANport line, so the steps are Setup, BTEST, streamType, priority, frames,
        // mode, and then byteSync at index 6.
        const Steps steps = dataSourceBlock(record, DataSource::BTEST).steps;
        ASSERT_GE(steps.size(), 7u);
        EXPECT_EQ(steps[6], (Step{c.line, 200}));
    }
}

// Four hex digits at least; a larger port number writes all its digits, as the encoder reads it.
TEST(DataSourceBlockWriter, PortAndTypeInHex) {
    StreamSettings record = filledRecord();
    // 0x12345 needs five hex digits and is expected with all five, not cut to four.
    record.LANport = 0x12345;
    record.streamType = 0x0120;  // WST and IDL bits together: both sets of keys
    const Steps steps = dataSourceBlock(record, DataSource::LAN4).steps;
    ASSERT_GE(steps.size(), 7u);
    EXPECT_EQ(steps[2].text, "LANport=0x12345\r\n");
    EXPECT_EQ(steps[3].text, "streamType=0x0120\r\n");
    // With both bits set, dataChannel appears once and IDL's pmag follows it.
    EXPECT_EQ(steps[5].text, "dataChannel=9\r\n");
    EXPECT_EQ(steps[6].text, "pmag=100\r\n");

    // A zero port is padded to "0x0000". The zero stream type ends the block after streamType, but
    // the LANport line stays at index 2.
    record.LANport = 0;
    record.streamType = 0;
    EXPECT_EQ(dataSourceBlock(record, DataSource::LAN4).steps[2].text, "LANport=0x0000\r\n");
}

TEST(DataSourceBlockWriter, NoBlockOutsideTheFourteenSources) {
    // Valid sources run from LAN1 to BTEST. The fourteen blocks are stored at source-1, so 0, 15
    // and out-of-range values each yield an empty Transmission.
    for (const int source : {-1, 0, 15, 1000}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(dataSourceBlock(filledRecord(), source), Transmission{});
    }
}

TEST(DataSourceBlockWriter, AllFourteenInIndexOrder) {
    Parameters params;
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        StreamSettings& record = streamSettingsFor(params, source);
        record = filledRecord();
        // A distinct port per source makes a block built from the wrong record differ.
        record.LANport = static_cast<std::uint32_t>(1000 + source);
    }
    // PORTB still gets a block, one cut short after its streamType line.
    streamSettingsFor(params, DataSource::PORTB).streamType = 0;

    const std::vector<Transmission> blocks = dataSourceBlocks(params);
    ASSERT_EQ(blocks.size(), 14u);
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        SCOPED_TRACE(source);
        const Transmission& transmission = blocks[static_cast<std::size_t>(source - 1)];
        EXPECT_EQ(transmission.name, std::string(dataSources[source].blockKeyword));
        // Each collected block must equal a separate dataSourceBlock call on the same record.
        EXPECT_EQ(transmission, dataSourceBlock(streamSettingsFor(params, source), source));
    }
}

}  // namespace
}  // namespace kvx
