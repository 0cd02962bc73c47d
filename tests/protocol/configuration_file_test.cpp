/*
 * Tests the configuration files of the block protocol: how `readConfiguration` parses text into a
 * `Configuration` of named blocks, how `writeConfiguration` writes it back, and how both agree
 * with the simulator's built-in profiles. Other tests follow a file onto the encoder records.
 * `loadConfiguration` copies its values into `Parameters`, `configurationMismatch` refuses a file
 * that does not fit the target, `applyUpload` merges transmissions into blocks, and
 * `compareConfigurations` and `restoreDifferences` list what differs. Errors come back through a
 * string out-parameter, and most tests match them as substrings.
 */
#include "protocol/configuration_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "protocol/block_parser.h"
#include "protocol/data_source_block_writer.h"
#include "protocol/steps.h"
#include "sim/encoder_state.h"

namespace kvx {
namespace {

// Parses under the name "f.kvx", the prefix every expected error message starts with. On refusal
// it fails the current test with the reader's message and returns an empty `Configuration`, so the
// caller goes on and reports its own failures instead of dereferencing an empty optional.
Configuration readOk(std::string_view text) {
    std::string error;
    std::optional<Configuration> configuration = readConfiguration(text, "f.kvx", error);
    EXPECT_TRUE(configuration) << error;
    return configuration.value_or(Configuration{});
}

// The built-in profiles of the block protocol are the encoder's blocks as it sends them: read and
// written back, they are the same blocks, and the simulator serves a written file exactly as the
// profile itself.
TEST(ConfigurationFile, BuiltinProfilesRoundTripThroughTheSimulatorsReader) {
    // Counts only the profiles actually checked; the closing `EXPECT_GE` keeps the loop from
    // passing when every profile is skipped.
    int profiles = 0;
    for (const sim::BuiltinProfile& builtin : sim::builtinProfiles()) {
        std::string error;
        const auto fromProfile = sim::EncoderState::parse(builtin.text, error);
        ASSERT_TRUE(fromProfile) << error;
        // Profiles of another protocol are skipped: they are not files in this block format.
        if (sim::protocolOf(*fromProfile, error) != sim::Protocol::Blocks) {
            continue;
        }
        SCOPED_TRACE(std::string(builtin.name));
        ++profiles;
        const Configuration configuration = readOk(builtin.text);
        // The reader must keep exactly the blocks the simulator finds in the same text, merging or
        // dropping none.
        EXPECT_EQ(configuration.blocks.size(), fromProfile->blocks().size());
        const std::string written = writeConfiguration(configuration);
        const auto fromFile = sim::EncoderState::parse(written, error);
        ASSERT_TRUE(fromFile) << error;
        // Comparing the simulator's own serialization checks the state it would serve from the
        // written file, not the file's text layout.
        EXPECT_EQ(fromFile->serialize(), fromProfile->serialize());
        // Writing must be a fixed point: reading the written text and writing it again gives the
        // same bytes.
        EXPECT_EQ(writeConfiguration(readOk(written)), written);
    }
    EXPECT_GE(profiles, 2);
}

// Each case pairs a malformed file with the error it must produce; line numbers in messages count
// from 1 and include blank lines.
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
        // Keys are taken by their exact names: a key the encoder's blocks do not carry would
        // otherwise be read as the one it ends in.
        {"unknown key ending in a known one", "xpriority=99\npriority=0\nEndLAN1\n",
         "f.kvx:1: LAN1 xpriority: no LAN1 block of the encoder holds this key"},
        {"unknown key in a module block", "startTime=28\nxamplitude=0xFF\nEndNDBS\n",
         "f.kvx:2: NDBS xamplitude: no NDBS block of the encoder holds this key"},
        {"unknown key of the general block", "line625=0\nfuture_key=1\nEndKVX\n",
         "f.kvx:2: KVX future_key: no KVX block of the encoder holds this key"},
        {"a key of another block", "streamType=0x0001\nnumberwaves=1\nEndLAN1\n",
         "f.kvx:2: LAN1 numberwaves: no LAN1 block"},
        {"a key in another case", "Priority=4\nEndLAN1\n",
         "f.kvx:1: LAN1 Priority: no LAN1 block of the encoder holds this key (the encoder's key "
         "is \"priority\")"},
        {"a key twice in another case", "priority=0\nstreamType=0x0001\nPRIORITY=9\nEndLAN1\n",
         "f.kvx:3: key \"PRIORITY\" appears twice in the block begun on line 1, as \"priority\" "
         "on line 1 (the encoder takes keys in any case)"},
        {"ESC in a text", "streamType=0x0400\nfixedHeader=ab\x1b[2J\nEndBTEST\n",
         "f.kvx:2: BTEST fixedHeader: value \"ab\\x1B[2J\" holds the control character 0x1B"},
        {"a tab in a text", "station_ID=W\tX\nEndCAP\n", "holds the control character 0x09"},
        {"a byte above 0x7F", "station_ID=W\xc3\xa9\nEndCAP\n",
         "f.kvx:1: CAP station_ID: value \"W\\xC3\\xA9\" holds the byte 0xC3, which is not ASCII"},
        {"a control character in the model line", "Kelvra\nKVX5\x07\nEndStatic\n",
         "f.kvx:2: line \"KVX5\\x07\" of block Static holds the control character 0x07"},
        {"a text holding a key of its block", "text_str1=http://x.org/?start=5\nEndCAP\n",
         "f.kvx:1: CAP text_str1: value \"http://x.org/?start=5\" holds \"start=\": read back "
         "from the encoder, it would be taken for that key"},
        {"an upload option that is not a number", "caption_pause=soon\nEndCAP\n",
         "f.kvx:1: CAP caption_pause: value \"soon\" is not a decimal number"},
        {"an option's text too wide", "keepalive=ONONONONONON\nEndKVX\n",
         "f.kvx:1: KVX keepalive: value \"ONONONONONON\" is longer than the 10 characters"},
    };
    // Each case must be refused, and the error must contain the expected text; `npos` would mean
    // it was not found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(readConfiguration(c.text, "f.kvx", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Keys the encoder's blocks carry besides those the records hold are kept as they stand, with
// the identity lines; texts may hold "=" and other words as long as no key of their block.
TEST(ConfigurationFile, KeepsWhatTheEncodersBlocksCarry) {
    // Uses CRLF line ends, blank lines between blocks, an identity block with free text lines, and
    // values holding "=", "?" and a blank.
    const std::string text =
        "Kelvra Corporation VBI Data Encoder\r\nKVX5 Multi\r\nserialNumber=7\r\nEndStatic\r\n"
        "\r\nline625=1\r\nkeepalive=OFF\r\nkvx_teletext_field_output=1\r\nkvx5_char_out=3\r\n"
        "external_modem=1\r\nexternal_str1=AT&F1\r\ncustom_modem=0\r\nEndKVX\r\n"
        "\r\nflushbytes=3\r\ncaption_pause=2000\r\ntext_str1=http://x.org/?id=5 mode\r\n"
        "nominalAmplitude=0x48\r\nnomAmplitude=0x48\r\nEndCAP\r\n";
    // Equality with the very input shows that line ends, blank separators, identity lines and
    // every key survive a read and a write.
    EXPECT_EQ(writeConfiguration(readOk(text)), text);
}

TEST(ConfigurationFile, TakesABlockFromTheEncodersAnswer) {
    // `ok` set to false turns `block` into the exact error the reader must give.
    struct Case {
        std::string what;
        std::string name;
        std::string answer;
        std::string block;  // the block as written, or the error
        bool ok = true;
    };
    // Noise before the first key is dropped, the answer's "STATIC" name is written as "Static",
    // and a cut answer or a foreign line refuses the whole block.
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
        // `blockFromAnswer` takes the block's name from the request, not from the answer, which
        // may carry an end line of the block before.
        const std::optional<ConfigurationBlock> block = blockFromAnswer(c.name, c.answer, error);
        ASSERT_EQ(block.has_value(), c.ok) << error;
        // Unlike the file tests, errors here must match in full, not as substrings.
        EXPECT_EQ(c.ok ? block->text() : error, c.block);
    }
}

TEST(ConfigurationFile, ComparesValuesAsTheEncoderReadsThem) {
    // Encoder side of the comparison, with decimal and hex spellings that the file below writes
    // differently.
    const Configuration encoder = readOk(
        "serialNumber=1\nEndStatic\nline625=0\nipnum=10.0.0.1\ninsertBlock=0x1F\n"
        "keepalive=ON\nEndKVX\nstreamType=0x0001\npriority=2\nbaud=9600\nEndLAN1\n");
    // The file writes "00" for 0, "0X0000001F" for 0x1F and "1" for 0x0001; none of these shows up
    // as a difference, so values are compared as numbers. `serialNumber` and `ipnum` also differ,
    // but neither is listed.
    const Configuration file = readOk(
        "serialNumber=2\nEndStatic\nline625=00\nipnum=10.0.0.2\ninsertBlock=0X0000001F\n"
        "keepalive=OFF\nEndKVX\nstreamType=1\npriority=3\nEndLAN1\nstreamType=0\nEndLAN2\n");
    std::vector<std::string> lines;
    for (const ConfigurationDifference& difference : compareConfigurations(encoder, file)) {
        lines.push_back(describeDifference(difference));
    }
    // A key on one side only is marked "(not in the file)" or "(not on the encoder)"; LAN2 exists
    // only in the file.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "KVX keepalive: encoder=ON file=OFF",
                         "LAN1 priority: encoder=2 file=3",
                         "LAN1 baud: encoder=9600 (not in the file)",
                         "LAN2 streamType: file=0 (not on the encoder)",
                     }));
}

// A file loaded onto another encoder of the same model: its streams and settings, the
// encoder's own identity and network address, and the encoder's values of keys the file leaves
// out.
TEST(ConfigurationFile, LoadsOntoTheRecordsKeepingIdentityAndAddress) {
    Parameters target;
    parseStaticBlock("Kelvra\r\nKVX5 x\r\nserialNumber=9\r\nmodulesEnabled=0x0011\r\nEndStatic\r\n",
                     target.encoder);
    target.encoder.ipnum = "10.1.1.1";
    streamSettingsFor(target, DataSource::LAN1).baud = "19200";
    streamSettingsFor(target, DataSource::LAN1).field2Lines = "0x0C";
    // The file carries another serial number and address, which must not replace the target's.
    const Configuration file = readOk(
        "Kelvra\nKVX5 y\nserialNumber=1\nmodulesEnabled=0x0DFD\nEndStatic\n"
        "line625=1\nipnum=192.168.1.50\ninsertBlock=0x02\nEndKVX\n"
        "startTime=30\namplitude=0x50\nEndNDBS\n"
        "streamType=0x0001\npriority=4\nfield1Lines=0X00000030\nEndLAN1\n");
    Parameters loaded = target;
    loadConfiguration(file, loaded);
    // Serial number and address stay the target's even though the file gives 1 and 192.168.1.50.
    EXPECT_EQ(loaded.encoder.serialNumber, "9");
    EXPECT_EQ(loaded.encoder.ipnum, "10.1.1.1");
    EXPECT_EQ(loaded.encoder.line625, 1);
    // Values keep the file's spelling ("0x02", "0X00000030") rather than being normalized.
    EXPECT_EQ(loaded.encoder.insertBlock, "0x02");
    EXPECT_EQ(moduleSettingsFor(loaded, ModuleKind::NDBS)->amplitude, "0x50");
    EXPECT_EQ(streamSettingsFor(loaded, DataSource::LAN1).priority, 4);
    EXPECT_EQ(streamSettingsFor(loaded, DataSource::LAN1).field1Lines, "0X00000030");
    // `field2Lines` and `baud` are absent from the file, so the target's values remain.
    EXPECT_EQ(streamSettingsFor(loaded, DataSource::LAN1).field2Lines, "0x0C");
    EXPECT_EQ(streamSettingsFor(loaded, DataSource::LAN1).baud, "19200");
    // `nullopt` means the file fits the target and the loaded records hold what the file asked
    // for.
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
    // Text options land in fixed-width records and numeric ones in integers.
    EXPECT_EQ(loaded.encoder.keepalive, FixedText<11>("OFF"));
    EXPECT_EQ(loaded.encoder.kvx_teletext_field_output, 1);
    EXPECT_EQ(loaded.encoder.kvx5_char_out, 3);
    EXPECT_EQ(loaded.encoder.external_modem, 1);
    // Key "external_str2" fills index 1 of `external_str`, so the key's number counts from 1.
    EXPECT_EQ(loaded.encoder.external_str[1], FixedText<41>("ATZ"));
    // A key the file leaves out stays unset rather than taking a default.
    EXPECT_EQ(loaded.encoder.custom_modem, std::nullopt);
    EXPECT_EQ(moduleSettingsFor(loaded, ModuleKind::CAP)->flushbytes, FixedText<10>("3"));
    EXPECT_EQ(moduleSettingsFor(loaded, ModuleKind::CAP)->caption_pause, 2000);

    // "OFF_AND_MORE" has 12 characters against the 10 allowed; "0102030405" has 10 against
    // flushbytes' 9; the other two break the decimal-number rule.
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
        // These options are checked at read time, before any loading.
        EXPECT_FALSE(readConfiguration(c.text, "f.kvx", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ConfigurationFile, RefusesAFileThatDoesNotFitTheEncoder) {
    Parameters target;
    // The target is a KVX5 with `modulesEnabled` 0x0011; the mismatches below come from comparing
    // against it.
    parseStaticBlock("Kelvra\r\nKVX5 x\r\nmodulesEnabled=0x0011\r\nEndStatic\r\n", target.encoder);
    const std::string kvx3 = "Kelvra KVX3\nKVX3 y\nEndStatic\n";
    struct Case {
        std::string what;
        std::string text;
        std::string reason;
    };
    // 0x0080 is reported as a WINK stream; 0xFFF sets 12 lines, so two such streams take 24, one
    // more than the 23 allowed.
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
        // `readOk` must accept each of these files: they are well formed and fail only against the
        // target, which `configurationMismatch` reports after `loadConfiguration`.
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
    // The block has no `priority` key, so the upload must add one, while `baud` is left to survive
    // untouched.
    Configuration configuration = readOk("streamType=0x0000\nbaud=9600\nLANport=0x1F90\nEndLAN1\n");
    StreamSettings record;
    record.streamType = 0x10;
    record.LANport = 0x1F91;
    record.priority = 1;
    // The upload is the real data-source block built from the record, so the expected values
    // follow that writer's formatting.
    applyUpload(configuration, {dataSourceBlock(record, DataSource::LAN1)});
    const ConfigurationBlock& lan1 = *configuration.find("LAN1");
    // `streamType` 0x10 is written as "0x0010", the writer's four-digit form.
    EXPECT_EQ(lan1.line("streamType")->value, "0x0010");
    EXPECT_EQ(lan1.line("LANport")->value, "0x1F91");
    EXPECT_EQ(lan1.line("baud")->value, "9600");
    EXPECT_EQ(lan1.line("priority")->value, "1");
}

TEST(ConfigurationFile, AnUploadedKeySetsTheEncodersSpellingOfIt) {
    Configuration configuration = readOk("BERTFrames=0X3FFFFFFF\nEndWINK\n");
    // The upload spells the key "BERTframes" while the block has "BERTFrames"; the match ignores
    // case.
    applyUpload(configuration, {Transmission{"WINK", {{"BERTframes=0x00000003\r\n", 200}}}});
    // The block keeps its own key spelling but takes the upload's value text, and the step delay
    // plays no part.
    EXPECT_EQ(configuration.find("WINK")->text(), "BERTFrames=0x00000003\r\nEndWINK\r\n");
}

// A backup holds what the records hold: texts the encoder sent wider than a record keeps are cut
// as the retrieval cuts them, and the blocks are then checked as a restore checks a file.
TEST(ConfigurationFile, ABackupIsCutAsTheRecordsKeepItAndCheckedAsAFile) {
    // 80 characters, more than the 64 the `text_str1` record keeps.
    const std::string longText(80, 'x');
    std::string error;
    std::optional<ConfigurationBlock> cap = blockFromAnswer(
        "CAP", "text_str1=" + longText + "\r\nflushbytes=123456789012\r\nEndCAP\r\n", error);
    std::optional<ConfigurationBlock> lan1 =
        blockFromAnswer("LAN1", "field1Lines=0X000000030\r\nEndLAN1\r\n", error);
    ASSERT_TRUE(cap && lan1) << error;
    Configuration configuration;
    configuration.put(*cap);
    configuration.put(*lan1);
    // Before cutting, the over-wide values are a fault, just as they would be in a file.
    EXPECT_TRUE(configurationFault(configuration));
    cutToRecordWidths(configuration);
    EXPECT_EQ(configurationFault(configuration), std::nullopt);
    // The cut keeps the leading characters: the first 64 of the text and the first 9 of
    // `flushbytes`.
    EXPECT_EQ(configuration.find("CAP")->line("text_str1")->value, longText.substr(0, 64));
    EXPECT_EQ(configuration.find("CAP")->line("flushbytes")->value, "123456789");
    EXPECT_EQ(configuration.find("LAN1")->line("field1Lines")->value, "0X00000003");
    StreamSettings record;
    // `parseDataSourceBlock` makes the same cut, so a backup matches what the retrieval stores in
    // the record.
    parseDataSourceBlock("field1Lines=0X000000030\r\n", record);
    EXPECT_EQ(record.field1Lines, "0X00000003");

    // What no cut mends is told as the block and key.
    std::optional<ConfigurationBlock> kvx =
        blockFromAnswer("KVX", "line625=0\r\nfuture_key=1\r\nline625=1\r\nEndKVX\r\n", error);
    ASSERT_TRUE(kvx) << error;
    configuration.put(*kvx);
    cutToRecordWidths(configuration);
    // No cut removes an unknown key, so the fault remains and names it as block and key.
    EXPECT_EQ(configurationFault(configuration),
              "KVX future_key: no KVX block of the encoder holds this key");
}

// The saving exit's data-source block leaves out the port settings of a serial input that carries
// no stream; a restore sends them first, for each such input whose block in the file has them.
TEST(ConfigurationFile, ARestoreSendsThePortSettingsOfSerialInputsWithoutAStream) {
    // PORTB carries no stream and has port settings; PORTC carries no stream and has none; PORTA
    // carries a WINK stream; LAN1 is no serial input.
    const Configuration file = readOk(
        "streamType=0x0080\nbaud=19200\nEndPORTA\n"
        "streamType=0x0000\nbaud=38400\nparity=Even\nstopBits=2\nwordSize=7\n"
        "dataPacing=ON\nflowCntrl=HW\nEndPORTB\n"
        "streamType=0x0000\nEndPORTC\n"
        "streamType=0x0037\nbaud=2400\nEndMODEM\n"
        "streamType=0x0000\nEndLAN1\n");
    Parameters loaded;
    loadConfiguration(file, loaded);
    // Only PORTB and MODEM get a transmission, in file order.
    const std::vector<Transmission> upload = restoredPortSettings(file, loaded);
    ASSERT_EQ(upload.size(), 2u);
    // The port block is sent inside Setup and EndSetup, after its name line, with the file's keys
    // in file order; key lines wait 200 ms and the framing lines wait nothing.
    EXPECT_EQ(upload[0], (Transmission{"PORTB",
                                       {{"Setup\r\n", 0},
                                        {"PORTB\r\n", 200},
                                        {"baud=38400\r\n", 200},
                                        {"parity=Even\r\n", 200},
                                        {"stopBits=2\r\n", 200},
                                        {"wordSize=7\r\n", 200},
                                        {"dataPacing=ON\r\n", 200},
                                        {"flowCntrl=HW\r\n", 200},
                                        {"EndPORTB\r\n", 0},
                                        {"EndSetup\r\n", 0}}}));
    EXPECT_EQ(upload[1].name, "MODEM");
    EXPECT_EQ(upload[1].steps[2].text, "baud=2400\r\n");
}

// --diff shows what a restore would change: the keys its upload sets to other values, beside the
// file's own value, and the value the upload writes when that is not the file's.
TEST(ConfigurationFile, TheDifferencesAreWhatARestoreWouldChange) {
    // Encoder side: `ipnum` and `keepalive` differ from the file, but the upload writes the
    // encoder's own values back, so neither counts.
    const Configuration encoder = readOk(
        "line625=0\nipnum=10.0.0.1\nkeepalive=ON\nEndKVX\n"
        "BERTFrames=0x3FFFFFFF\nEndWINK\n"
        "streamType=0x0001\npriority=2\nbaud=9600\nfield1Lines=0x30\nEndLAN1\n");
    const Configuration file = readOk(
        "line625=1\nipnum=10.0.0.2\nkeepalive=OFF\nEndKVX\n"
        "BERTFrames=0x3\nEndWINK\n"
        "streamType=1\npriority=3\nfield1Lines=0X00000030\nEndLAN1\n");
    // The WINK upload writes 0x3FFFFFFF, the encoder's value, so the file's 0x3 is no change.
    // LAN1's `field1Lines` 0x30 equals the file's "0X00000030" as a number.
    const std::vector<Transmission> upload = {
        {"KVX",
         {{"ipnum=10.0.0.1\r\n", 0},
          {"line625=1\r\n", 0},
          {"keepalive=ON\r\n", 0},
          {"external_modem=0\r\n", 0}}},
        {"WINK", {{"BERTframes=0x3FFFFFFF\r\n", 0}, {"startTime=28\r\n", 0}}},
        {"LAN1",
         {{"streamType=0x0001\r\n", 0}, {"priority=3\r\n", 0}, {"field1Lines=0x30\r\n", 0}}},
    };
    std::vector<std::string> lines;
    // Only keys whose value the upload would change are listed; `line625` goes from 0 to 1, and
    // `priority` from 2 to 3.
    for (const ConfigurationDifference& difference : restoreDifferences(encoder, file, upload)) {
        lines.push_back(describeDifference(difference));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "KVX line625: encoder=0 file=1",
                         "KVX external_modem: restore=0 (not on the encoder, not in the file)",
                         "WINK startTime: restore=28 (not on the encoder, not in the file)",
                         "LAN1 priority: encoder=2 file=3",
                     }));

    // Right after the restore the encoder holds what it wrote: nothing differs.
    Configuration restored = encoder;
    // Apply the upload onto a copy of the encoder to get what the encoder holds after the restore.
    applyUpload(restored, upload);
    // Differences are measured against what the upload sets, so once it is applied none remain.
    EXPECT_TRUE(restoreDifferences(restored, file, upload).empty());

    // Where the upload writes another value than the file's, both are shown.
    const Configuration vchip = readOk("vchip_on=OFF\nvchip_code=4840\nEndCAP\n");
    // The encoder and the file agree on 4840 while the upload writes 4040, so a restore value is
    // added; `vchip_on` stays OFF and is not listed.
    const std::vector<ConfigurationDifference> changed = restoreDifferences(
        vchip, vchip, {{"CAP", {{"vchip_code=4040\r\n", 0}, {"vchip_on=OFF\r\n", 0}}}});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(describeDifference(changed[0]),
              "CAP vchip_code: encoder=4840 file=4840 restore=4040");
}

}  // namespace
}  // namespace kvx
