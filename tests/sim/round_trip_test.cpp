// A save without edits leaves the encoder as it was. Each case reads the whole encoder the way a
// configurator does (its requests, its parsers), sends back everything its saving exit sends
// (its writers), saves permanently, and compares the saved state with the one it started from:
// byte for byte, so every value keeps its notation as well as its number.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "legacy/command_answers.h"
#include "legacy/legacy_uploads.h"
#include "link/retrieval_report.h"
#include "protocol/block_parser.h"
#include "protocol/command_editor_writer.h"
#include "protocol/conversions.h"
#include "protocol/saving.h"
#include "sim/encoder_protocol.h"

namespace kvx::sim {
namespace {

EncoderState parsed(std::string_view text) {
    std::string error;
    std::optional<EncoderState> state = EncoderState::parse(text, error);
    EXPECT_TRUE(state) << error;
    return state ? std::move(*state) : EncoderState{};
}

EncoderState builtin(std::string_view name) {
    return parsed(*builtinProfile(name));
}

std::string joined(const std::vector<Answer>& answers) {
    std::string text;
    for (const Answer& answer : answers) {
        text += answer.text;
    }
    return text;
}

// Every text of `job`, each in a chunk of its own, as the configurator sends them one after the
// other with its waits between them.
void send(EncoderProtocol& encoder, const std::vector<Transmission>& job) {
    for (const Transmission& transmission : job) {
        for (const Step& step : transmission.steps) {
            if (!step.text.empty()) {
                encoder.receive(step.text);
            }
        }
    }
}

// The lines that only one of the two texts holds, for a readable failure.
std::string differingLines(const std::string& saved, const std::string& original) {
    const auto linesOf = [](std::string_view text) {
        std::multiset<std::string> lines;
        while (!text.empty()) {
            lines.insert(std::string(takeLine(text)));
        }
        return lines;
    };
    const std::multiset<std::string> kept = linesOf(saved);
    const std::multiset<std::string> was = linesOf(original);
    std::string report;
    const auto add = [&report](const std::multiset<std::string>& lines,
                               const std::multiset<std::string>& other, std::string_view what) {
        for (auto it = lines.begin(); it != lines.end(); it = lines.upper_bound(*it)) {
            if (other.count(*it) < lines.count(*it)) {
                report += "  " + std::string(what) + " \"" + *it + "\"\n";
            }
        }
    };
    add(kept, was, "now");
    add(was, kept, "was");
    return report;
}

// ---- varlon32: the block protocol ----

// The whole encoder as the serial retrieval asks for it, parsed into the configurator's records.
Parameters retrieveBlocks(EncoderProtocol& encoder) {
    const auto ask = [&encoder](std::string_view name) {
        const std::string request(name);
        return joined(encoder.receive(request + "\r\n*\r\nEnd" + request + "\r\n"));
    };
    Parameters params;
    encoder.receive("Setup\r\n");
    parseStaticBlock(ask("Static"), params.encoder);
    parseGeneralBlock(ask("KVX"), params.encoder, params.programEncType);
    parseBridgeBlock(ask("NABRIDGE"), params.bridge);
    for (const ModuleKindInfo& info : moduleKinds) {
        if (moduleSettingsFor(params, info.kind) != nullptr) {
            parseModuleBlock(ask(info.blockKeyword), info.kind, params);
        }
    }
    parseUniversalBlock(ask("UNI"), params.universal);
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        parseDataSourceBlock(ask(dataSources[static_cast<std::size_t>(source)].blockKeyword),
                             streamSettingsFor(params, source));
    }
    encoder.receive("EndSetup\r\n");
    return params;
}

// A KVX5 with a stream on every source, the bridge capturing packet address 1A0, Brandel, and
// VITC values that the configurator reads in hex and writes in decimal (frame dropping 0x10, the
// enable mask 0x1F) or writes in decimal and reads with base by prefix (line 3 at 0x0C).
EncoderState richKvx5() {
    std::string text(*builtinProfile("kvx5-lan"));
    const auto replace = [&text](std::string_view from, std::string_view to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("capturePA=000", "capturePA=1A0");
    replace("capturemode=2", "capturemode=0x05");
    replace("frame_drop=0", "frame_drop=10");
    replace("vitc_enabled=0", "vitc_enabled=0x1F");
    replace("line3=-1", "line3=0x0C");
    replace("user2=0x0", "user2=0xA");
    for (const std::string_view source :
         {"LAN3", "LAN4", "LAN5", "LAN6", "LAN7", "LAN8", "PORTB", "PORTC", "MODEM", "TTX645"}) {
        const std::size_t end = text.find("End" + std::string(source) + "\r\n");
        const std::size_t start = text.rfind("streamType=0x0000", end);
        text.replace(start, 17, "streamType=0x0040");
    }
    return parsed(text);
}

EncoderState kvx5Lan() {
    return builtin("kvx5-lan");
}

EncoderState kvx3Serial() {
    return builtin("kvx3-serial");
}

struct BlockCase {
    std::string name;
    EncoderState (*profile)();
    Channel channel;

    friend void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }
};

class BlockProtocolRoundTrip : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockProtocolRoundTrip, ASaveWithoutEditsKeepsEveryValueAsItWas) {
    const EncoderState profile = GetParam().profile();
    EncoderMemory memory(profile, std::nullopt);
    for (int save = 1; save <= 2; ++save) {
        EncoderProtocol encoder(GetParam().channel, memory, {});
        if (GetParam().channel == Channel::Serial) {
            encoder.receive("\rlogin\r\r");
            encoder.receive("JQM4OPENUP\r\n");
        }
        const Parameters params = retrieveBlocks(encoder);
        const CaptionUploadOptions caption;
        send(encoder, savingUpload(params, EncoderOptions{}, caption, SaveMode::Permanently));
        const std::string saved = memory.saved().serialize();
        EXPECT_TRUE(saved == profile.serialize()) << "save " << save << ":\n"
                                                  << differingLines(saved, profile.serialize());
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, BlockProtocolRoundTrip,
                         ::testing::Values(BlockCase{"Kvx5Lan", kvx5Lan, Channel::ConfigPort},
                                           BlockCase{"Kvx3Serial", kvx3Serial, Channel::Serial},
                                           BlockCase{"RichKvx5Lan", richKvx5, Channel::ConfigPort},
                                           BlockCase{"RichKvx5Serial", richKvx5, Channel::Serial}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             return info.param.name;
                         });

// ---- oldkvx32: the command protocol ----

struct CommandLink {
    Channel channel;
    TransportKind transport;
};

// Opens the configuration interface as oldkvx32 does on the serial line or over TCP.
EncoderProtocol openCommandLink(EncoderMemory& memory, const CommandLink& link) {
    EncoderProtocol encoder(link.channel, memory, {.olderSoftware = true});
    if (link.channel == Channel::Serial) {
        encoder.receive("\rlogin\r\r");
        encoder.receive("JQM4OPENUP\r\n");
    } else {
        for (const std::string_view word : {"Start", "Login", "zuf", "maqet"}) {
            encoder.receive(word);
        }
    }
    return encoder;
}

// Every record, asked for as the serial session asks (over TCP as bare words), parsed into the
// legacy records, with the line masks in the configurator's numbering.
// What a retrieval reports when every record came whole.
RetrievalReport everyRecordRead() {
    RetrievalReport report;
    report.record("KVX3", AnswerOutcome::Whole);
    report.record("NABRIDGE", AnswerOutcome::Whole);
    for (const legacy::ModuleGeneralInfo& info : legacy::moduleGenerals) {
        report.record(info.keyword, AnswerOutcome::Whole);
    }
    for (const std::string_view port : legacy::portNames) {
        report.record(port, AnswerOutcome::Whole);
    }
    return report;
}

legacy::LegacyRecords retrieveRecords(EncoderProtocol& encoder, const CommandLink& link) {
    const auto ask = [&encoder, &link](std::string_view request) {
        const std::string word(request);
        return joined(
            encoder.receive(link.transport == TransportKind::Tcp ? word : "\r\n" + word + "\r\n"));
    };
    legacy::LegacyRecords records;
    legacy::parseStatusAnswer(ask("~"), records.status);
    legacy::parseGeneralAnswer(ask("&KVX3"), records.general);
    legacy::parseBridgeAnswer(ask("&NABRIDGE"), records.bridge);
    for (const legacy::ModuleGeneralInfo& info : legacy::moduleGenerals) {
        legacy::parseModuleAnswer(ask("&" + std::string(info.keyword)),
                                  records.module(info.module));
    }
    for (std::size_t index = 0; index < legacy::kPortCount; ++index) {
        legacy::parsePortAnswer(ask("?" + std::string(legacy::portNames[index])),
                                records.ports[index]);
    }
    legacy::convertLineMasksUp(records);
    return records;
}

struct CommandCase {
    std::string name;
    std::string_view profile;
    CommandLink link;

    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class CommandProtocolRoundTrip : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandProtocolRoundTrip, ASaveWithoutEditsKeepsEveryValueAsItWas) {
    const CommandLink link = GetParam().link;
    const EncoderState profile = builtin(GetParam().profile);
    EncoderMemory memory(profile, std::nullopt);
    for (int save = 1; save <= 2; ++save) {
        EncoderProtocol encoder = openCommandLink(memory, link);
        const legacy::LegacyRecords records = retrieveRecords(encoder, link);
        const RetrievalReport report = everyRecordRead();
        const legacy::SaveJob job =
            legacy::saveJob(records, SaveMode::Permanently, {report, link.transport, {}});
        std::vector<Transmission> whole = job.uploads;
        whole.push_back(job.keep);
        whole.push_back(job.leave);
        send(encoder, whole);
        const std::string saved = memory.saved().serialize();
        EXPECT_TRUE(saved == profile.serialize()) << "save " << save << ":\n"
                                                  << differingLines(saved, profile.serialize());
    }
}

// The NABTS general editor's "Apply" without a change sends the amplitude byte and the start
// count in hex ("amplitude=48", "StartTime=1c"); the encoder answers them as it did.
TEST_P(CommandProtocolRoundTrip, ALiveApplyWithoutChangesKeepsTheWaveform) {
    const CommandLink link = GetParam().link;
    const EncoderState profile = builtin(GetParam().profile);
    EncoderMemory memory(profile, std::nullopt);
    EncoderProtocol encoder = openCommandLink(memory, link);
    const legacy::LegacyRecords records = retrieveRecords(encoder, link);
    const legacy::ModuleGeneral& nabts = records.module(legacy::LegacyModule::NDBS);
    const CommandEditorLink editorLink{
        link.transport == TransportKind::Tcp ? CommandTransport::Tcp : CommandTransport::Serial,
        records.general.rev};
    CommandModuleValues values;
    values.linesField1 = parseHex(nabts.BERTLinesField1.view());
    values.linesField2 = parseHex(nabts.BERTLinesField2.view());
    values.frames = parseHex(nabts.BERTFrames.view());
    values.amplitude = parseHex(nabts.amplitude.view());
    values.startTime = static_cast<int>(parseBase0(nabts.startTime.view()));

    send(encoder,
         {commandModuleOpening(kNabtsCommands, editorLink, values.linesField1, values.linesField2),
          commandModuleApply(kNabtsCommands, editorLink, values),
          commandModuleClose(kNabtsCommands, editorLink),
          legacy::closingSequence(ExitCommand::SavePermanently)});

    const Block* saved = memory.saved().find("NDBS");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->value("amplitude"), profile.find("NDBS")->value("amplitude"));
    EXPECT_EQ(saved->value("startTime"), profile.find("NDBS")->value("startTime"));
    EXPECT_TRUE(memory.saved().serialize() == profile.serialize())
        << differingLines(memory.saved().serialize(), profile.serialize());
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, CommandProtocolRoundTrip,
    ::testing::Values(
        CommandCase{"Kvx3Serial", "kvx3-legacy", {Channel::Serial, TransportKind::Serial}},
        CommandCase{"Kvx3Tcp", "kvx3-legacy", {Channel::ConfigPort, TransportKind::Tcp}},
        CommandCase{"Kvx5Serial", "kvx5-lan-legacy", {Channel::Serial, TransportKind::Serial}},
        CommandCase{"Kvx5Tcp", "kvx5-lan-legacy", {Channel::ConfigPort, TransportKind::Tcp}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::sim
