// The module-wide editor of the five modules with BERT lines (NABTS, WST, IDL, WINK, Brandel):
// what each module's entry changes in the live exchange with the encoder and in the records. The
// NABTS editor's own cases are in nabts_test.cpp, the Brandel network ID in brandel_test.cpp.

#include "dialogs/bert_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/editor_operations.h"
#include "protocol/bert_module_writer.h"
#include "protocol/records.h"
#include "resources/bert_module_template.h"
#include "resources/editor_parts.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

using resources::frameBoxId;
using resources::kBertFramesGroup;
using resources::kBertLinesGroup;
using resources::lineBoxId;
using test::LinkEvent;
using test::written;

std::string bertBox(VideoField field, int bit) {
    return lineBoxId(kBertLinesGroup, field, bit);
}

// What sets each module's editor apart.
struct ModuleCase {
    const BertModule* module;
    const char* title;
    const char* block;
    bool frames;
    // Field-1 bit 0 stays a BERT line in 625-line mode.
    bool keepsField1First;
    // Time from the end line to "EndSetup" after "Exit".
    std::uint32_t exitWait;
    // A stream that takes the module's waveform on "Exit", and what its start time becomes.
    ModuleKind stream;
    const char* copiedStart;
    // The editor keeps a network ID.
    bool networkId;
};

const ModuleCase kModules[] = {
    {&kNabtsBertModule, "NABTS General Parameters", "NDBS", true, false, 0, ModuleKind::NDBS, "101",
     false},
    {&kWstBertModule, "WST General Parameters", "WDBS", true, true, 500, ModuleKind::WDBS, "0X101",
     false},
    {&kIdlBertModule, "WST IDL Format A / IDL Format B General Parameters", "WDBS2", true, true,
     500, ModuleKind::WDBS2, "0X101", false},
    {&kWinkBertModule, "Wink General Parameters", "WINK", false, true, 0, ModuleKind::WINK, "0X101",
     false},
    {&kBrandelBertModule, "BRDL General Parameters", "BRDL", true, false, 0, ModuleKind::BRDL,
     "101", true},
};

// Every module record holds the fixture's NABTS waveform and no BERT lines.
class BertModuleTest : public test::EditorTest {
  protected:
    BertModuleTest() {
        const ModuleSettings nabts = moduleRecord(ModuleKind::NDBS);
        for (const ModuleCase& c : kModules) {
            moduleRecord(c.module->kind) = nabts;
        }
    }

    ModuleSettings& module(const ModuleCase& c) { return moduleRecord(c.module->kind); }

    BertModuleEditor& open(const ModuleCase& c) {
        mark();
        editor = std::make_unique<BertModuleEditor>(session, *c.module);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }

    // Runs the module's opener over an owner dialog with `script` driving the editor.
    void runOpener(const ModuleCase& c, const std::string& text) {
        EditorTest::runOpener(
            [&](ui::Dialog& owner) { openBertModuleEditor(host, owner, session, *c.module); },
            text);
    }

    std::unique_ptr<BertModuleEditor> editor;
};

TEST_F(BertModuleTest, EachModuleHasItsTitleAndFrameBoxes) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.block);
        for (const bool line625 : {false, true}) {
            const ui::DialogTemplate t = resources::bertModuleTemplate(*c.module, line625);
            EXPECT_EQ(t.title, c.title);
            EXPECT_EQ(t.defaultButton, std::string("apply"));
            EXPECT_EQ(t.cancelButton, std::string("exit"));
            const ui::Form templateForm(t);
            EXPECT_EQ(templateForm.has(frameBoxId(kBertFramesGroup, 0)), c.frames);
            EXPECT_EQ(templateForm.has(resources::setAllId(kBertFramesGroup)), c.frames);
            EXPECT_EQ(templateForm.has(bertBox(VideoField::One, 1)), line625);
            EXPECT_TRUE(templateForm.has(bertBox(VideoField::Two, 17)));
            EXPECT_TRUE(templateForm.has(resources::kNominalId));
            EXPECT_EQ(templateForm.has(resources::kNetworkIdId), c.networkId);
        }
    }
}

// The opener runs a script to its end, which ends the host's run: each module gets a fixture of
// its own.
class BertModuleOpenerTest : public BertModuleTest,
                             public ::testing::WithParamInterface<ModuleCase> {};

INSTANTIATE_TEST_SUITE_P(EachModule, BertModuleOpenerTest, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.block); });

// The opener brackets the editor; the editor sends its block's name and the stored BERT lines,
// and the close box ends the block at once without handing the waveform to the streams.
TEST_P(BertModuleOpenerTest, OpeningAndTheCloseBox) {
    const ModuleCase& c = GetParam();
    module(c).BERTLinesField1 = "0x0000300";
    module(c).BERTLinesField2 = "0X00000005";
    record(DataSource::LAN1).streamType = moduleBit(c.stream);
    record(DataSource::LAN1).startTime = "7";
    runOpener(c,
              "expect dialog \"" + std::string(c.title) + "\"\nclose\nexpect dialog \"Owner\"\n");
    const std::string block = c.block;
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "Setup\r\n"), written(0, block + "\r\n"),
                                              written(500, "BERTLinesField1=0x0000300\r\n"),
                                              written(1000, "BERTLinesField2=0X00000005\r\n"),
                                              written(1500, "End" + block + "\r\n"),
                                              written(1500, "EndSetup\r\n")}));
    EXPECT_EQ(record(DataSource::LAN1).startTime, "7");
}

// "Exit" ends the block, with the WST and IDL modules' 500 ms before "EndSetup", and gives the
// module's streams (only those) its waveform: the amplitude as "0X" and its digits, the start
// count as the NABTS and Brandel modules hold it and with "0X" in front for the others.
TEST_P(BertModuleOpenerTest, ExitHandsTheWaveformToTheModulesStreams) {
    const ModuleCase& c = GetParam();
    for (const ModuleCase& other : kModules) {
        const int source = DataSource::LAN1 + static_cast<int>(&other - kModules);
        record(source).streamType = moduleBit(other.stream);
        record(source).amplitude = "0x10";
        record(source).startTime = "7";
    }
    module(c).amplitude = "0x48";
    module(c).startTime = "101";
    runOpener(c, "expect dialog \"" + std::string(c.title) +
                     "\"\nclick @exit\nexpect dialog \"Owner\"\n");
    const std::vector<LinkEvent> lines = sent();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], written(1500, "End" + std::string(c.block) + "\r\n"));
    EXPECT_EQ(lines[5], written(1500 + c.exitWait, "EndSetup\r\n"));
    for (const ModuleCase& other : kModules) {
        const int source = DataSource::LAN1 + static_cast<int>(&other - kModules);
        SCOPED_TRACE(other.block);
        const bool ours = other.stream == c.stream;
        EXPECT_EQ(record(source).amplitude, ours ? "0X48" : "0x10");
        EXPECT_EQ(record(source).startTime, ours ? c.copiedStart : "7");
    }
}

// "Apply" keeps the lines the module may use (the NABTS and Brandel modules never the first line
// of field 1; no module the first two lines in 525-line mode), sends them with the frames and the
// waveform, and stores them. WINK sends every frame and keeps its stored frame mask.
TEST_F(BertModuleTest, ApplySendsAndStoresTheLinesEachModuleKeeps) {
    session.params.encoder.insertBlock = "1";  // the first line of field 1 is line 13: enabled
    for (const ModuleCase& c : kModules) {
        for (const bool line625 : {true, false}) {
            SCOPED_TRACE(std::string(c.block) + (line625 ? " 625" : " 525"));
            session.params.encoder.line625 = line625 ? 1 : 0;
            module(c).BERTLinesField1 = "0X00000003";
            module(c).BERTLinesField2 = "0X00000007";
            module(c).BERTFrames = "0X00000006";
            open(c);
            if (line625) {
                EXPECT_TRUE(form().enabled(bertBox(VideoField::One, 0)));
                EXPECT_EQ(form().checked(bertBox(VideoField::One, 0)), c.keepsField1First);
            }
            click(bertBox(VideoField::One, 17));
            if (c.frames) {
                click(frameBoxId(kBertFramesGroup, 29));
            }
            host.choose(*editor, resources::kAmplitudeListId, 0x48);
            host.choose(*editor, resources::kStartTimeListId, 0);
            mark();
            click(resources::kModuleApplyId);

            std::uint32_t field1 = 0x20003;
            std::uint32_t field2 = 0x7;
            if (!line625) {
                field1 &= 0x3FFFC;
                field2 &= 0x3FFFC;
            } else if (!c.keepsField1First) {
                field1 &= 0x3FFFE;
            }
            const std::string frames = c.frames ? "0X20000006" : "0x3FFFFFFF";
            EXPECT_EQ(sent(), (std::vector<LinkEvent>{
                                  written(0, "BERTLinesField1=" + maskText(field1) + "\r\n"),
                                  written(500, "BERTLinesField2=" + maskText(field2) + "\r\n"),
                                  written(1000, "BERTFrames=" + frames + "\r\n"),
                                  written(1500, "amplitude=0x48\r\n"),
                                  written(2000, "startTime=100\r\n")}));
            EXPECT_FALSE(editor->ended());
            EXPECT_EQ(module(c).BERTLinesField1, maskText(field1));
            EXPECT_EQ(module(c).BERTLinesField2, maskText(field2));
            EXPECT_EQ(module(c).BERTFrames, c.frames ? "0X20000006" : "0X00000006");
            EXPECT_EQ(module(c).amplitude, "0x48");
            EXPECT_EQ(module(c).startTime, "100");
            editor->end(0);
        }
    }
}

// Each module works on its own record: its waveform lists, "Nominal" and the auxiliary line
// test are the NABTS editor's.
TEST_F(BertModuleTest, ListsNominalAndLineConflictsUseTheModulesRecord) {
    session.params.encoder.auxLinesField2 = "0x00000010";
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.block);
        module(c).minStart = "200";
        module(c).nominalStart = "205";
        module(c).maxStart = "210";
        module(c).actualNominalStart = "20.00";
        module(c).startTime = "206";
        module(c).nominalAmplitude = "0x80";
        open(c);
        EXPECT_EQ(form().items(resources::kStartTimeListId).size(), 11u);
        EXPECT_EQ(form().selectedText(resources::kStartTimeListId), "20.07");
        click(resources::kNominalId);
        EXPECT_EQ(form().selectedText(resources::kStartTimeListId), "20.00");
        EXPECT_EQ(form().selectedText(resources::kAmplitudeListId), "50.2");
        const std::size_t seen = host.messages().size();
        click(bertBox(VideoField::Two, 4));
        EXPECT_FALSE(form().checked(bertBox(VideoField::Two, 4)));
        ASSERT_EQ(host.messages().size(), seen + 1);
        EXPECT_EQ(host.messages().back().text, "Auxillary line conflict");
        EXPECT_EQ(host.messages().back().caption, "Line Conflict");
        editor->end(0);
    }
}

}  // namespace
}  // namespace kvx
