#include "protocol/command_editor_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {
namespace {

using Steps = std::vector<Step>;

// Every line of a live exchange takes the encoder 500 ms.
Steps lines(const std::vector<std::string>& texts) {
    Steps steps;
    for (const std::string& text : texts) {
        steps.push_back({text, 500});
    }
    return steps;
}

constexpr CommandEditorLink kTcpRevJ{CommandTransport::Tcp, 'J'};
constexpr CommandEditorLink kSerialRevJ{CommandTransport::Serial, 'J'};

// Each module opens its own record and writes its own keys: the BERT modules their line masks and
// frames (WINK always every frame, Brandel also its network ID), the caption and teletext modules
// their sample-data line, the UIP its "WST" keys and waveform name.
TEST(CommandEditorWriter, EachModuleOpensItsRecordAndAppliesItsKeys) {
    const struct {
        const CommandModule* module;
        const char* keyword;
        std::vector<std::string> opening;
        std::vector<std::string> apply;
    } cases[] = {
        {&kNabtsCommands,
         "NDBS",
         {"^NDBS\r\n", "BERTLinesField1=0X00000300\r\n", "BERTLinesField2=0X00000004\r\n"},
         {"BERTLinesField1=0X00020000\r\n", "BERTLinesField2=0X00000010\r\n",
          "BERTFrames=0X00000FFF\r\n", "amplitude=48\r\n", "StartTime=65\r\n"}},
        {&kWstCommands,
         "WDBS",
         {"^WDBS\r\n", "BERTLinesField1=0X00000300\r\n", "BERTLinesField2=0X00000004\r\n"},
         {"BERTLinesField1=0X00020000\r\n", "BERTLinesField2=0X00000010\r\n",
          "BERTFrames=0X00000FFF\r\n", "amplitude=48\r\n", "StartTime=65\r\n"}},
        {&kIdlCommands,
         "WDBS2",
         {"^WDBS2\r\n", "BERTLinesField1=0X00000300\r\n", "BERTLinesField2=0X00000004\r\n"},
         {"BERTLinesField1=0X00020000\r\n", "BERTLinesField2=0X00000010\r\n",
          "BERTFrames=0X00000FFF\r\n", "amplitude=48\r\n", "StartTime=65\r\n"}},
        {&kWinkCommands,
         "WINK",
         {"^WINK\r\n", "BERTLinesField1=0X00000300\r\n", "BERTLinesField2=0X00000004\r\n"},
         {"BERTLinesField1=0X00020000\r\n", "BERTLinesField2=0X00000010\r\n",
          "BERTFrames=0X3FFFFFFF\r\n", "amplitude=48\r\n", "StartTime=65\r\n"}},
        {&kBrandelCommands,
         "BRDL",
         {"^BRDL\r\n", "BERTLinesField1=0X00000300\r\n", "BERTLinesField2=0X00000004\r\n"},
         {"BERTLinesField1=0X00020000\r\n", "BERTLinesField2=0X00000010\r\n",
          "BERTFrames=0X00000FFF\r\n", "networkID=0x1A2B\r\n", "amplitude=48\r\n",
          "StartTime=65\r\n"}},
        {&kCaptionCommands,
         "CAP",
         {"^CAP\r\n", "LinesField1=0x0300\r\n", "LinesField2=0x0004\r\n"},
         {"LinesField1=0x20000\r\n", "LinesField2=0x0010\r\n", "amplitude=48\r\n",
          "StartTime=65\r\n"}},
        {&kJttxCommands,
         "JTTX",
         {"^JTTX\r\n", "LinesField1=0x0300\r\n", "LinesField2=0x0004\r\n"},
         {"LinesField1=0x20000\r\n", "LinesField2=0x0010\r\n", "amplitude=48\r\n",
          "StartTime=65\r\n"}},
        {&kUipCommands,
         "UIP",
         {"^UIP\r\n", "WSTLinesField1=0x0300\r\n", "WSTLinesField2=0x0004\r\n"},
         {"WSTLinesField1=0x20000\r\n", "WSTLinesField2=0x0010\r\n", "WSTwaveName=NTSC_TTX\r\n",
          "WSTamplitude=48\r\n", "WSTstart=65\r\n"}},
    };
    CommandModuleValues values;
    values.linesField1 = 0x20000;
    values.linesField2 = 0x10;
    values.frames = 0xFFF;
    values.amplitude = 0x48;
    values.startTime = 101;
    values.networkId = "0x1A2B";
    values.waveName = "NTSC_TTX";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const Transmission opening = commandModuleOpening(*c.module, kTcpRevJ, 0x300, 0x4);
        EXPECT_EQ(opening.name, c.keyword);
        EXPECT_EQ(opening.steps, lines(c.opening));
        const Transmission apply = commandModuleApply(*c.module, kTcpRevJ, values);
        EXPECT_EQ(apply.name, c.keyword);
        EXPECT_EQ(apply.steps, lines(c.apply));
    }
}

// The shared editors find the command keys of their module; VITC, the Universal module and the
// bridge have no general editor in the command protocol.
TEST(CommandEditorWriter, ModulesOfTheSharedEditors) {
    EXPECT_EQ(commandModuleFor(ModuleKind::NDBS), &kNabtsCommands);
    EXPECT_EQ(commandModuleFor(ModuleKind::WDBS), &kWstCommands);
    EXPECT_EQ(commandModuleFor(ModuleKind::WDBS2), &kIdlCommands);
    EXPECT_EQ(commandModuleFor(ModuleKind::WINK), &kWinkCommands);
    EXPECT_EQ(commandModuleFor(ModuleKind::BRDL), &kBrandelCommands);
    EXPECT_EQ(commandModuleFor(ModuleKind::CAP), &kCaptionCommands);
    EXPECT_EQ(commandModuleFor(ModuleKind::JTTX), &kJttxCommands);
    EXPECT_EQ(commandModuleFor(ModuleKind::VITC), nullptr);
    EXPECT_EQ(commandModuleFor(ModuleKind::UNI), nullptr);
    EXPECT_EQ(commandModuleFor(ModuleKind::NABRIDGE), nullptr);
}

// Below revision J the records hold the auxiliary and BERT line masks at four times the
// encoder's: the live lines give the encoder its own numbering. A sample-data line is no held
// mask and goes out as it is.
TEST(CommandEditorWriter, HeldLineMasksAreDividedBelowRevisionJ) {
    const struct {
        char revision;
        const char* bert;
        const char* aux;
    } cases[] = {
        {0, "BERTLinesField1=0X00000011\r\n", "auxLinesField1=0X00000011\r\n"},
        {'I', "BERTLinesField1=0X00000011\r\n", "auxLinesField1=0X00000011\r\n"},
        {'J', "BERTLinesField1=0X00000044\r\n", "auxLinesField1=0X00000044\r\n"},
        {'K', "BERTLinesField1=0X00000044\r\n", "auxLinesField1=0X00000044\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.revision);
        const CommandEditorLink link{CommandTransport::Serial, c.revision};
        EXPECT_EQ(commandModuleOpening(kWstCommands, link, 0x44, 0).steps[1].text, c.bert);
        CommandModuleValues values;
        values.linesField1 = 0x44;
        EXPECT_EQ(commandModuleApply(kBrandelCommands, link, values).steps[0].text, c.bert);
        EXPECT_EQ(commandModuleApply(kCaptionCommands, link, values).steps[0].text,
                  "LinesField1=0x0044\r\n");
        CommandGeneralValues general;
        general.auxLinesField1 = 0x44;
        EXPECT_EQ(commandGeneralApply(link, general).steps[2].text, c.aux);
    }
}

// Leaving sends "EXIT" over TCP and a bare line end over the serial port or the modem; "Exit"
// then opens the record of each port that runs the module's streams, writes the waveform into it
// and leaves it the same way. The close box only leaves.
TEST(CommandEditorWriter, LeavingWritesTheWaveformIntoEachPort) {
    const CommandPortWaveform waveform{{"LAN2", "PORTA"}, "0X48", "0X65"};
    for (const auto& [link, leave] :
         {std::pair{kTcpRevJ, "EXIT\r\n"}, std::pair{kSerialRevJ, "\r\n"}}) {
        SCOPED_TRACE(leave);
        const Transmission exit = commandModuleExit(kNabtsCommands, link, waveform);
        EXPECT_EQ(exit.name, "NDBS");
        EXPECT_EQ(exit.steps,
                  lines({leave, "%LAN2\r\n", "amplitude=0X48\r\n", "start=0X65\r\n", leave,
                         "%PORTA\r\n", "amplitude=0X48\r\n", "start=0X65\r\n", leave}));
        EXPECT_EQ(commandModuleExit(kUipCommands, link, {{}, "0X48", "0X65"}).steps,
                  lines({leave}));
        EXPECT_EQ(commandModuleClose(kJttxCommands, link).steps, lines({leave}));
        EXPECT_EQ(commandGeneralExit(link).steps, lines({leave}));
        EXPECT_EQ(commandGeneralExit(link).name, "KVX3");
    }
}

// Texts taken from the records may carry a line end: it would end the key line early and hand
// the rest to the encoder as a command of its own ("*" leaves the configuration interface).
TEST(CommandEditorWriter, RecordTextsLoseTheirLineEnds) {
    CommandModuleValues values;
    values.networkId = "0x12\r\n*";
    values.waveName = "PAL\n\r*";
    EXPECT_EQ(commandModuleApply(kBrandelCommands, kTcpRevJ, values).steps[3].text,
              "networkID=0x12*\r\n");
    EXPECT_EQ(commandModuleApply(kUipCommands, kTcpRevJ, values).steps[2].text,
              "WSTwaveName=PAL*\r\n");
    const Transmission exit =
        commandModuleExit(kWstCommands, kTcpRevJ, {{"LAN1"}, "0X4\r\n*", "7\n"});
    EXPECT_EQ(exit.steps[2].text, "amplitude=0X4*\r\n");
    EXPECT_EQ(exit.steps[3].text, "start=7\r\n");
}

// An empty network ID or waveform name is not sent: the encoder keeps its own.
TEST(CommandEditorWriter, EmptyNetworkIdAndWaveNameAreLeftOut) {
    const CommandModuleValues values;
    EXPECT_EQ(commandModuleApply(kBrandelCommands, kTcpRevJ, values).steps.size(), 5u);
    EXPECT_EQ(commandModuleApply(kUipCommands, kTcpRevJ, values).steps.size(), 4u);
}

// The general record: "^KVX3" opens it; "Apply" sends the line mode, the insertion block, the
// auxiliary lines (not on a KVX5), the encoder type and the data zero level when one is chosen.
TEST(CommandEditorWriter, GeneralRecord) {
    EXPECT_EQ(commandGeneralOpening().name, "KVX3");
    EXPECT_EQ(commandGeneralOpening().steps, lines({"^KVX3\r\n"}));

    CommandGeneralValues kvx3;
    kvx3.line625 = true;
    kvx3.insertBlock = 12;
    kvx3.auxLinesField1 = 0x40;
    kvx3.auxLinesField2 = 0x3FFFF;
    kvx3.lan = true;
    CommandGeneralValues kvx5 = kvx3;
    kvx5.kvx5 = true;
    kvx5.line625 = false;
    kvx5.lan = false;
    kvx5.dataZeroLevel = DataZeroLevel::High;
    CommandGeneralValues low = kvx5;
    low.dataZeroLevel = DataZeroLevel::Low;
    const struct {
        const char* what;
        CommandGeneralValues values;
        std::vector<std::string> lines;
    } cases[] = {
        {"KVX3",
         kvx3,
         {"line625=1\r\n", "insertBlock=0X000c\r\n", "auxLinesField1=0X00000040\r\n",
          "auxLinesField2=0X0003FFFF\r\n", "encoderType=LAN\r\n"}},
        {"KVX5 high",
         kvx5,
         {"line625=0\r\n", "insertBlock=0X000c\r\n", "encoderType=SERIAL\r\n",
          "dataLevelZero=0x40\r\n"}},
        {"KVX5 low",
         low,
         {"line625=0\r\n", "insertBlock=0X000c\r\n", "encoderType=SERIAL\r\n",
          "dataLevelZero=0x04\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Transmission apply = commandGeneralApply(kTcpRevJ, c.values);
        EXPECT_EQ(apply.name, "KVX3");
        EXPECT_EQ(apply.steps, lines(c.lines));
    }
}

// Each data source that runs one of the modules' streams, in the order of the records; a port
// the caption module uses as its output runs no stream, whatever bits its marker shares.
TEST(CommandEditorWriter, WaveformPortsAreThoseThatRunTheModulesStreams) {
    Parameters params;
    streamSettingsFor(params, DataSource::LAN3).streamType = moduleBit(ModuleKind::NDBS);
    streamSettingsFor(params, DataSource::LAN1).streamType = moduleBit(ModuleKind::NABRIDGE);
    streamSettingsFor(params, DataSource::PORTB).streamType = kCaptionOutputStreamType;
    streamSettingsFor(params, DataSource::BTEST).streamType = moduleBit(ModuleKind::NDBS);
    streamSettingsFor(params, DataSource::LAN2).streamType = moduleBit(ModuleKind::WDBS);
    const std::uint32_t nabts = moduleBit(ModuleKind::NDBS) | moduleBit(ModuleKind::NABRIDGE);
    EXPECT_EQ(commandWaveformPorts(params, nabts),
              (std::vector<std::string_view>{"LAN1", "LAN3", "BTEST"}));
    EXPECT_EQ(commandWaveformPorts(params, moduleBit(ModuleKind::CAP)),
              std::vector<std::string_view>{});
    EXPECT_EQ(commandWaveformPorts(params, moduleBit(ModuleKind::WDBS)),
              std::vector<std::string_view>{"LAN2"});
}

}  // namespace
}  // namespace kvx
