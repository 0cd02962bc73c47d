// The general-parameter editors that both configurators share, opened on an encoder with
// command-protocol software: each opens its record with its "^" line (no "Setup" bracket), sends
// its keys on "Apply" with the encoder's own line-mask numbering, leaves the record the way the
// transport needs and, on "Exit", writes the waveform into the ports of the module's streams.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dialogs/bert_module.h"
#include "dialogs/caption.h"
#include "dialogs/general_encoder.h"
#include "dialogs/waveform_module.h"
#include "link/session.h"
#include "protocol/bert_module_writer.h"
#include "protocol/records.h"
#include "protocol/waveform_editor_writer.h"
#include "resources/bert_module_template.h"
#include "resources/caption_templates.h"
#include "resources/editor_parts.h"
#include "resources/waveform_module_template.h"
#include "support/editor_fixture.h"
#include "support/fake_endpoints.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {
namespace {

using test::LinkEvent;
using test::written;

using Opener = void (*)(ui::Host& host, ui::Dialog& owner, Session& session);

struct EditorCase {
    const char* name;
    const char* title;
    Opener open;
    // The streams that take the module's waveform on "Exit"; none for the general editor.
    std::uint32_t streamType;
    std::vector<std::string> opening;
    // "Apply"'s lines before the sample line (if any) and after it.
    std::vector<std::string> apply;
    // The sample-data button clicked before "Apply" over the serial line, where it is enabled
    // ("" for none), and the module's key of the sample line.
    std::string sampleButton;
    const char* sampleKey;
    std::vector<std::string> applyAfterSample;
    // The start text the streams' ports get.
    const char* start;
};

template <const BertModule& module>
void openBert(ui::Host& host, ui::Dialog& owner, Session& session) {
    openBertModuleEditor(host, owner, session, module);
}

void openGeneral(ui::Host& host, ui::Dialog& owner, Session& session) {
    GeneralEncoderDialog dialog(session);
    host.runModal(dialog, &owner);
}

void openCaption(ui::Host& host, ui::Dialog& owner, Session& session) {
    openCaptionGeneralEditor(host, owner, session, DataSource::LAN2, DataSource::None);
}

void openJttx(ui::Host& host, ui::Dialog& owner, Session& session) {
    openWaveformModuleEditor(host, owner, session, kJttxWaveform);
}

// The records below hold the BERT lines 0x10 and 0x20 and the auxiliary lines 0x40 and 0x80 at
// four times the encoder's (revision I): the encoder's own are 0x4, 0x8, 0x10 and 0x20.
std::vector<std::string> bertOpening(const std::string& keyword) {
    return {"^" + keyword + "\r\n", "BERTLinesField1=0X00000004\r\n",
            "BERTLinesField2=0X00000008\r\n"};
}

std::vector<std::string> bertApply(const std::string& frames, bool networkId = false) {
    std::vector<std::string> lines{"BERTLinesField1=0X00000004\r\n",
                                   "BERTLinesField2=0X00000008\r\n",
                                   "BERTFrames=" + frames + "\r\n"};
    if (networkId) {
        lines.push_back("networkID=0x1A2B\r\n");
    }
    lines.push_back("amplitude=66\r\n");
    lines.push_back("StartTime=78\r\n");  // the start count 120
    return lines;
}

const std::vector<EditorCase>& editorCases() {
    static const std::vector<EditorCase> cases{
        {"General",
         "General Encoder Parameters",
         openGeneral,
         0,
         {"^KVX3\r\n"},
         {"line625=1\r\n", "insertBlock=0X0000\r\n", "auxLinesField1=0X00000010\r\n",
          "auxLinesField2=0X00000020\r\n", "encoderType=LAN\r\n", "dataLevelZero=0x04\r\n"},
         "",
         nullptr,
         {},
         nullptr},
        {"NDBS",
         "NABTS General Parameters",
         openBert<kNabtsBertModule>,
         moduleBit(ModuleKind::NDBS),
         bertOpening("NDBS"),
         bertApply("0X00000FFF"),
         "",
         nullptr,
         {},
         "120"},
        {"WDBS",
         "WST General Parameters",
         openBert<kWstBertModule>,
         moduleBit(ModuleKind::WDBS),
         bertOpening("WDBS"),
         bertApply("0X00000FFF"),
         "",
         nullptr,
         {},
         "0X120"},
        {"WDBS2",
         "WST IDL Format A / IDL Format B General Parameters",
         openBert<kIdlBertModule>,
         moduleBit(ModuleKind::WDBS2),
         bertOpening("WDBS2"),
         bertApply("0X00000FFF"),
         "",
         nullptr,
         {},
         "0X120"},
        {"WINK",
         "Wink General Parameters",
         openBert<kWinkBertModule>,
         moduleBit(ModuleKind::WINK),
         bertOpening("WINK"),
         bertApply("0X3FFFFFFF"),
         "",
         nullptr,
         {},
         "0X120"},
        {"BRDL",
         "BRDL General Parameters",
         openBert<kBrandelBertModule>,
         moduleBit(ModuleKind::BRDL),
         bertOpening("BRDL"),
         bertApply("0X00000FFF", true),
         "",
         nullptr,
         {},
         "120"},
        {"CAP",
         "General Caption Parameters",
         openCaption,
         moduleBit(ModuleKind::CAP),
         {"^CAP\r\n", "LinesField1=0x0000\r\n", "LinesField2=0x0000\r\n"},
         {},
         resources::sampleLineId(4),
         "Lines",
         {"amplitude=66\r\n", "StartTime=78\r\n"},
         "120"},
        {"JTTX",
         "Japanese Teletext General Parameters",
         openJttx,
         moduleBit(ModuleKind::JTTX),
         {"^JTTX\r\n", "LinesField1=0x0000\r\n", "LinesField2=0x0000\r\n"},
         {},
         resources::waveformSampleId(4),
         "Lines",
         {"amplitude=66\r\n", "StartTime=78\r\n"},
         "120"},
    };
    return cases;
}

// Every module record holds the fixture's NABTS waveform (amplitude 0x66, start count 120) with
// BERT lines, frames and a network ID; the encoder has auxiliary lines and revision I. LAN2 runs
// the module's stream, LAN3 a VITC stream, PORT B is the caption output port: only LAN2 gets the
// waveform on the encoder.
class CommandEditorsTest
    : public test::EditorTest,
      public ::testing::WithParamInterface<std::tuple<EditorCase, TransportKind>> {
  protected:
    CommandEditorsTest() {
        session.protocol = WireProtocol::Commands;
        EncoderSettings& encoder = session.params.encoder;
        encoder.Rev = 'I';
        encoder.encoderType = "KVX3 VBI Data Encoder";
        encoder.auxLinesField1 = "0x00000040";
        encoder.auxLinesField2 = "0x00000080";
        ModuleSettings nabts = moduleRecord(ModuleKind::NDBS);
        nabts.BERTLinesField1 = "0X00000010";
        nabts.BERTLinesField2 = "0X00000020";
        nabts.BERTFrames = "0X00000FFF";
        nabts.networkID = "0x1A2B";
        for (const ModuleKind kind :
             {ModuleKind::NDBS, ModuleKind::WDBS, ModuleKind::WDBS2, ModuleKind::WINK,
              ModuleKind::BRDL, ModuleKind::CAP, ModuleKind::JTTX}) {
            moduleRecord(kind) = nabts;
        }
        moduleRecord(ModuleKind::CAP).outPort = "-1";
        record(DataSource::LAN2).streamType = editor().streamType;
        record(DataSource::LAN3).streamType = moduleBit(ModuleKind::VITC);
        record(DataSource::PORTB).streamType = kCaptionOutputStreamType;
        for (const int source : {DataSource::LAN2, DataSource::LAN3, DataSource::PORTB}) {
            record(source).amplitude = "0x10";
            record(source).startTime = "7";
        }
        if (serial()) {
            session.link.selectSerial();
            session.link.attachSerial(std::make_unique<test::ScriptedSerialPort>(clock, &events));
        }
    }

    const EditorCase& editor() const { return std::get<0>(GetParam()); }
    bool serial() const { return std::get<1>(GetParam()) == TransportKind::Serial; }
    std::string leave() const { return serial() ? "\r\n" : "EXIT\r\n"; }

    // Runs the editor's opener while `script` drives the editor.
    void run(const std::string& script) {
        runOpener([&](ui::Dialog& owner) { editor().open(host, owner, session); },
                  "expect dialog \"" + std::string(editor().title) + "\"\n" + script +
                      "expect dialog \"Owner\"\n");
    }

    // The encoder takes each line in 500 ms.
    static std::vector<LinkEvent> paced(const std::vector<std::string>& lines) {
        std::vector<LinkEvent> events;
        for (const std::string& line : lines) {
            events.push_back(written(500 * static_cast<std::uint32_t>(events.size()), line));
        }
        return events;
    }
};

TEST_P(CommandEditorsTest, ApplyAndExitSpeakTheModulesRecord) {
    const EditorCase& c = editor();
    const bool clickSample = serial() && !c.sampleButton.empty();
    run((clickSample ? "click @" + c.sampleButton + "\n" : std::string()) +
        "click @apply\nclick @exit\n");

    std::vector<std::string> expected = c.opening;
    expected.insert(expected.end(), c.apply.begin(), c.apply.end());
    if (c.sampleKey != nullptr) {
        const std::string line = clickSample ? "0x0010\r\n" : "0x0000\r\n";
        expected.push_back(std::string(c.sampleKey) + "Field1=" + line);
        expected.push_back(std::string(c.sampleKey) + "Field2=" + line);
    }
    expected.insert(expected.end(), c.applyAfterSample.begin(), c.applyAfterSample.end());
    expected.push_back(leave());
    if (c.start != nullptr) {
        for (const std::string& line : {std::string("%LAN2\r\n"), std::string("amplitude=0X66\r\n"),
                                        "start=" + std::string(c.start) + "\r\n", leave()}) {
            expected.push_back(line);
        }
    }
    EXPECT_EQ(sent(), paced(expected));
}

// The close box leaves the record and writes no port: the streams keep their waveform.
TEST_P(CommandEditorsTest, TheCloseBoxOnlyLeavesTheRecord) {
    run("close\n");
    std::vector<std::string> expected = editor().opening;
    expected.push_back(leave());
    EXPECT_EQ(sent(), paced(expected));
    EXPECT_EQ(record(DataSource::LAN2).amplitude, "0x10");
}

INSTANTIATE_TEST_SUITE_P(EachEditor, CommandEditorsTest,
                         ::testing::Combine(::testing::ValuesIn(editorCases()),
                                            ::testing::Values(TransportKind::Tcp,
                                                              TransportKind::Serial)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == TransportKind::Serial ? "Serial"
                                                                                      : "Tcp");
                         });

// Brandel's "Apply" sends the network ID the operator typed, which the block protocol only keeps.
class BrandelOnCommandsTest : public test::EditorTest {};

TEST_F(BrandelOnCommandsTest, ApplySendsTheTypedNetworkId) {
    session.protocol = WireProtocol::Commands;
    session.params.encoder.Rev = 'J';
    moduleRecord(ModuleKind::BRDL) = moduleRecord(ModuleKind::NDBS);
    moduleRecord(ModuleKind::BRDL).networkID = "0x1A2B";
    BertModuleEditor editor(session, kBrandelBertModule);
    host.showModeless(editor);
    host.type(editor, resources::kNetworkIdId, "BEEF");
    mark();
    host.click(editor, resources::kModuleApplyId);
    EXPECT_NE(sentText().find("BERTFrames=0X3FFFFFFF\r\nnetworkID=0xBEEF\r\namplitude=66\r\n"),
              std::string::npos)
        << sentText();
    EXPECT_EQ(moduleRecord(ModuleKind::BRDL).networkID, "0xBEEF");
    editor.end(0);
}

// No encoder with command-protocol software runs VITC: its waveform editor keeps the block
// protocol's lines whatever the session says.
class VitcOnCommandsTest : public test::EditorTest {};

TEST_F(VitcOnCommandsTest, VitcKeepsTheBlockLines) {
    session.protocol = WireProtocol::Commands;
    runOpener(
        [&](ui::Dialog& owner) { openWaveformModuleEditor(host, owner, session, kVitcWaveform); },
        "expect dialog \"General VITC Waveform Parameters\"\nclose\nexpect dialog \"Owner\"\n"
        "wait 3600000\n");
    EXPECT_EQ(sent(),
              (std::vector<LinkEvent>{written(0, "Setup\r\n"), written(0, "VITC\r\n"),
                                      written(500, "EndVITC\r\n"), written(500, "EndSetup\r\n")}));
}

}  // namespace
}  // namespace kvx
