#include "protocol/configuration_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "protocol/block_parser.h"
#include "protocol/data_source_block_writer.h"
#include "sim/encoder_state.h"

namespace kvx {
namespace {

Configuration readOk(std::string_view text) {
    std::string error;
    std::optional<Configuration> configuration = readConfiguration(text, "f.kvx", error);
    EXPECT_TRUE(configuration) << error;
    return configuration.value_or(Configuration{});
}

std::string profile(std::string_view name) {
    return std::string(sim::builtinProfile(name).value_or(""));
}

// The built-in profiles are the encoder's blocks as it sends them: read and written back, they
// are the same blocks, and the simulator serves a written file exactly as the profile itself.
TEST(ConfigurationFile, BuiltinProfilesRoundTripThroughTheSimulatorsReader) {
    for (const std::string_view name : {"kvx5-lan", "kvx3-serial"}) {
        SCOPED_TRACE(std::string(name));
        const std::string original = profile(name);
        const Configuration configuration = readOk(original);
        EXPECT_EQ(configuration.blocks.size(), std::string_view(name) == "kvx5-lan" ? 26u : 20u);
        const std::string written = writeConfiguration(configuration);

        std::string error;
        const auto fromProfile = sim::EncoderState::parse(original, error);
        const auto fromFile = sim::EncoderState::parse(written, error);
        ASSERT_TRUE(fromProfile && fromFile) << error;
        EXPECT_EQ(fromFile->serialize(), fromProfile->serialize());
        EXPECT_EQ(writeConfiguration(readOk(written)), written);
    }
}

TEST(ConfigurationFile, RefusesBadFilesWithTheLineNumber) {
    const std::string lan1 = "streamType=0x0001\npriority=2\nfield1Lines=0X30\n";
    struct Case {
        std::string what;
        std::string text;
        std::string message;  // the whole "FILE:LINE: ..." start or a part of the message
    };
    const Case cases[] = {
        {"broken line", "line625=0\n=5\nEndKVX\n", "f.kvx:2: broken line \"=5\""},
        {"key with a blank", "line 625=0\nEndKVX\n", "f.kvx:1: broken line"},
        {"unknown block", lan1 + "EndLAN9\n", "f.kvx:4: unknown block \"LAN9\""},
        {"priority out of range", "streamType=0x0001\npriority=12\nEndLAN1\n",
         "f.kvx:2: LAN1 priority: value \"12\" is outside 0 to 9"},
        {"not a number", "stopBits=one\nEndPORTA\n",
         "f.kvx:1: PORTA stopBits: value \"one\" is not a decimal number"},
        {"text too wide", "capturePA=123456789\ncapturemode=2\nEndNABRIDGE\n",
         "f.kvx:1: NABRIDGE capturePA: value \"123456789\" is longer than the 7 characters"},
        {"mask outside the window", "field1Lines=0x00040000\nEndLAN2\n",
         "f.kvx:1: LAN2 field1Lines: line mask \"0x00040000\" has lines outside"},
        {"no module", "streamType=0x0003\nEndLAN1\n",
         "f.kvx:1: LAN1 streamType: value \"0x0003\" is no module of the encoder"},
        {"end line missing at the end", lan1 + "EndLAN1\n\nstreamType=0x0010\npriority=1\n",
         "f.kvx:6: the block beginning \"streamType\" has no end line"},
        {"end line missing between blocks", lan1 + "\nstreamType=0x0010\nEndLAN2\n",
         "f.kvx:5: key \"streamType\" appears twice in the block begun on line 1"},
        {"block twice", lan1 + "EndLAN1\n" + lan1 + "EndLAN1\n",
         "f.kvx:8: block \"LAN1\" appears twice"},
        {"text line outside Static", "KVX5 encoder\nline625=0\nEndKVX\n",
         "f.kvx:1: line \"KVX5 encoder\" of block KVX is not key=value"},
        {"wrong encoder type", "encType=WIFI\nEndKVX\n", "value \"WIFI\" is not LAN or SERIAL"},
        {"CR inside a line", "line625=0\rx\nEndKVX\n", "f.kvx:1: carriage return"},
        {"empty file", "\n\n", "f.kvx:2: no block in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(readConfiguration(c.text, "f.kvx", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ConfigurationFile, KeepsKeysTheRecordsDoNotModelAndTheIdentityLines) {
    const Configuration configuration = readOk(
        "Kelvra Corporation VBI Data Encoder\r\nKVX5 Multi\r\nserialNumber=7\r\nEndStatic"
        "\r\n\r\nline625=1\r\nkeepalive=ON\r\nfuture_key=anything at all\r\nEndKVX\r\n");
    EXPECT_EQ(writeConfiguration(configuration),
              "Kelvra Corporation VBI Data Encoder\r\nKVX5 Multi\r\nserialNumber=7\r\nEndStatic"
              "\r\n\r\nline625=1\r\nkeepalive=ON\r\nfuture_key=anything at all\r\nEndKVX\r\n");
}

TEST(ConfigurationFile, TakesABlockFromTheEncodersAnswer) {
    struct Case {
        std::string what;
        std::string name;
        std::string answer;
        std::string block;  // the block as written, or the error
        bool ok = true;
    };
    const Case cases[] = {
        {"noise before the first key is cut off", "LAN1",
         "xq ;9zstreamType=0x0001\r\npriority=2\r\nEndLAN1\r\n",
         "streamType=0x0001\r\npriority=2\r\nEndLAN1\r\n"},
        {"noise before an indexed key", "UNI", "a.b;wave0=x.wfm\r\nnumberwaves=1\r\nEndUNI\r\n",
         "wave0=x.wfm\r\nnumberwaves=1\r\nEndUNI\r\n"},
        {"an end line of the block before is dropped", "LAN2",
         "EndLAN1\r\nstreamType=0x0010\r\nEndLAN2\r\n", "streamType=0x0010\r\nEndLAN2\r\n"},
        {"the maker's line is taken from the maker's name", "STATIC",
         "..3 Kelvra Corp\r\nKVX3 VBI\r\nRev=H\r\nEndSTATIC\r\n",
         "Kelvra Corp\r\nKVX3 VBI\r\nRev=H\r\nEndStatic\r\n"},
        {"a cut answer has no end line", "LAN1", "streamType=0x0001\r\npriori",
         "the answer to LAN1 arrived without its end line", false},
        {"a line that is not the encoder's", "KVX", "line625=0\r\na b=c\r\nEndKVX\r\n",
         "the answer to KVX holds a line that is not the encoder's: \"a b=c\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const std::optional<ConfigurationBlock> block = blockFromAnswer(c.name, c.answer, error);
        ASSERT_EQ(block.has_value(), c.ok) << error;
        EXPECT_EQ(c.ok ? block->text() : error, c.block);
    }
}

TEST(ConfigurationFile, ComparesValuesAsTheEncoderReadsThem) {
    const Configuration encoder = readOk(
        "serialNumber=1\nEndStatic\nline625=0\nipnum=10.0.0.1\ninsertBlock=0x1F\n"
        "keepalive=ON\nEndKVX\nstreamType=0x0001\npriority=2\nbaud=9600\nEndLAN1\n");
    const Configuration file = readOk(
        "serialNumber=2\nEndStatic\nline625=00\nipnum=10.0.0.2\ninsertBlock=0X0000001F\n"
        "keepalive=OFF\nEndKVX\nstreamType=1\npriority=3\nEndLAN1\nstreamType=0\nEndLAN2\n");
    std::vector<std::string> lines;
    for (const ConfigurationDifference& difference : compareConfigurations(encoder, file)) {
        lines.push_back(describeDifference(difference));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "KVX keepalive: encoder=ON file=OFF",
                         "LAN1 priority: encoder=2 file=3",
                         "LAN1 baud: encoder=9600 (not in the file)",
                         "LAN2 streamType: file=0 (not on the encoder)",
                     }));
}

// A file loaded onto another encoder of the same model: its streams and settings, the
// encoder's own identity and network address.
TEST(ConfigurationFile, LoadsOntoTheRecordsKeepingIdentityAndAddress) {
    Parameters target;
    parseStaticBlock("Kelvra\r\nKVX5 x\r\nserialNumber=9\r\nmodulesEnabled=0x0011\r\nEndStatic\r\n",
                     target.encoder);
    target.encoder.ipnum = "10.1.1.1";
    const Configuration file = readOk(
        "Kelvra\nKVX5 y\nserialNumber=1\nmodulesEnabled=0x0DFD\nEndStatic\n"
        "line625=1\nipnum=192.168.1.50\ninsertBlock=0x02\nEndKVX\n"
        "startTime=30\namplitude=0x50\nEndNDBS\n"
        "streamType=0x0001\npriority=4\nfield1Lines=0X00000030\nEndLAN1\n");
    Parameters loaded = target;
    loadConfiguration(file, loaded);
    EXPECT_EQ(loaded.encoder.serialNumber, "9");
    EXPECT_EQ(loaded.encoder.ipnum, "10.1.1.1");
    EXPECT_EQ(loaded.encoder.line625, 1);
    EXPECT_EQ(loaded.encoder.insertBlock, "0x02");
    EXPECT_EQ(moduleSettingsFor(loaded, ModuleKind::NDBS)->amplitude, "0x50");
    EXPECT_EQ(streamSettingsFor(loaded, DataSource::LAN1).priority, 4);
    EXPECT_EQ(configurationMismatch(file, target, loaded), std::nullopt);
}

// The options the general and caption blocks carry back load like any other value, checked as
// the records keep them.
TEST(ConfigurationFile, LoadsAndChecksTheOptionsTheEncoderReports) {
    const Configuration file = readOk(
        "keepalive=OFF\nkvx_teletext_field_output=1\nkvx5_char_out=3\nexternal_modem=1\n"
        "external_str2=ATZ\nEndKVX\nflushbytes=3\ncaption_pause=2000\nEndCAP\n");
    Parameters loaded;
    loadConfiguration(file, loaded);
    EXPECT_EQ(loaded.encoder.keepalive, FixedText<11>("OFF"));
    EXPECT_EQ(loaded.encoder.kvx_teletext_field_output, 1);
    EXPECT_EQ(loaded.encoder.kvx5_char_out, 3);
    EXPECT_EQ(loaded.encoder.external_modem, 1);
    EXPECT_EQ(loaded.encoder.external_str[1], FixedText<41>("ATZ"));
    EXPECT_EQ(loaded.encoder.custom_modem, std::nullopt);
    EXPECT_EQ(moduleSettingsFor(loaded, ModuleKind::CAP)->flushbytes, FixedText<10>("3"));
    EXPECT_EQ(moduleSettingsFor(loaded, ModuleKind::CAP)->caption_pause, 2000);

    const struct {
        std::string text;
        const char* message;
    } refused[] = {
        {"keepalive=OFF_AND_MORE\nEndKVX\n", "KVX keepalive: value \"OFF_AND_MORE\" is longer"},
        {"kvx5_char_out=OFF\nEndKVX\n", "KVX kvx5_char_out: value \"OFF\" is not a decimal"},
        {"custom_str5=" + std::string(41, 'x') + "\nEndKVX\n", "KVX custom_str5: value"},
        {"caption_pause=1350ms\nEndCAP\n", "CAP caption_pause: value \"1350ms\" is not"},
        {"flushbytes=0102030405\nEndCAP\n", "CAP flushbytes: value \"0102030405\" is longer"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(readConfiguration(c.text, "f.kvx", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ConfigurationFile, RefusesAFileThatDoesNotFitTheEncoder) {
    Parameters target;
    parseStaticBlock("Kelvra\r\nKVX5 x\r\nmodulesEnabled=0x0011\r\nEndStatic\r\n", target.encoder);
    const std::string kvx3 = "Kelvra KVX3\nKVX3 y\nEndStatic\n";
    struct Case {
        std::string what;
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"another model", kvx3 + "line625=0\nEndKVX\n", "a KVX3 encoder, this encoder is a KVX5"},
        {"a module block the encoder lacks", "startTime=1\nEndWINK\n",
         "the module WINK, which this encoder does not have enabled"},
        {"a stream of a module the encoder lacks", "streamType=0x0080\nEndPORTA\n",
         "a WINK stream on PORTA"},
        {"too many insertion lines",
         "streamType=0x0001\nfield1Lines=0xFFF\nEndLAN1\n"
         "streamType=0x0001\nfield2Lines=0xFFF\nEndLAN3\n",
         "the streams take 24 insertion lines, more than the 23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Configuration file = readOk(c.text);
        Parameters loaded = target;
        loadConfiguration(file, loaded);
        const std::optional<std::string> mismatch = configurationMismatch(file, target, loaded);
        ASSERT_TRUE(mismatch);
        EXPECT_NE(mismatch->find(c.reason), std::string::npos) << *mismatch;
    }
}

// "Save configuration as..." writes what the encoder holds after the save: the upload's values
// over the blocks as received, keys the upload leaves alone kept.
TEST(ConfigurationFile, AnUploadSetsTheValuesItSends) {
    Configuration configuration = readOk("streamType=0x0000\nbaud=9600\nLANport=0x1F90\nEndLAN1\n");
    StreamSettings record;
    record.streamType = 0x10;
    record.LANport = 0x1F91;
    record.priority = 1;
    applyUpload(configuration, {dataSourceBlock(record, DataSource::LAN1)});
    const ConfigurationBlock& lan1 = *configuration.find("LAN1");
    EXPECT_EQ(lan1.line("streamType")->value, "0x0010");
    EXPECT_EQ(lan1.line("LANport")->value, "0x1F91");
    EXPECT_EQ(lan1.line("baud")->value, "9600");
    EXPECT_EQ(lan1.line("priority")->value, "1");
}

TEST(ConfigurationFile, AnUploadedKeySetsTheEncodersSpellingOfIt) {
    Configuration configuration = readOk("BERTFrames=0X3FFFFFFF\nEndWINK\n");
    applyUpload(configuration, {Transmission{"WINK", {{"BERTframes=0x00000003\r\n", 200}}}});
    EXPECT_EQ(configuration.find("WINK")->text(), "BERTFrames=0x00000003\r\nEndWINK\r\n");
}

}  // namespace
}  // namespace kvx
