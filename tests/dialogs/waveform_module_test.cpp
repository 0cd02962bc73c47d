// The waveform editors of the VITC and the Japanese teletext modules: what each module's entry
// changes in the live exchange with the encoder, in the lists and in the records.

#include "dialogs/waveform_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/records.h"
#include "protocol/waveform_editor_writer.h"
#include "resources/waveform_module_template.h"
#include "support/editor_fixture.h"
#include "support/fake_endpoints.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using test::LinkEvent;
using test::written;

struct ModuleCase {
    const WaveformModule* module;
    const char* title;
    const char* block;
    bool sampleLines;
    // The start-time list and "Nominal" in 625-line mode: the entries, the stored count's entry,
    // the count of the first entry and the nominal amplitude's entry. VITC reads the record's
    // 625-line forms; the teletext module keeps one set for both line modes.
    std::size_t starts625;
    const char* selected625;
    int firstCount625;
    const char* nominalAmplitude625;
};

const ModuleCase kModules[] = {
    {&kVitcWaveform, "General VITC Waveform Parameters", "VITC", false, 41, "11.35", 4, "29.8"},
    {&kJttxWaveform, "Japanese Teletext General Parameters", "JTTX", true, 41, "10.60", 12, "28.2"},
};

// Both modules' waveforms as the built-in KVX5 encoder reports them (the start count the
// nominal one of the line mode), on a LAN encoder in 625-line mode.
class WaveformModuleTest : public test::EditorTest {
  protected:
    WaveformModuleTest() {
        ModuleSettings& v = moduleRecord(ModuleKind::VITC);
        v.startTime = "24";
        v.amplitude = "0x52";
        v.nominalAmplitude = "0x50";
        v.nominalStart = "22";
        v.minStart = "2";
        v.maxStart = "42";
        v.actualNominalStart = "11.20";
        v.nominalAmplitude625 = "0x4c";
        v.nominalStart625 = "24";
        v.minStart625 = "4";
        v.maxStart625 = "44";
        v.actualNominalStart625 = "11.35";
        ModuleSettings& j = moduleRecord(ModuleKind::JTTX);
        j.startTime = "32";
        j.amplitude = "0x4a";
        j.nominalAmplitude = "0x48";
        j.nominalStart = "32";
        j.minStart = "12";
        j.maxStart = "52";
        j.actualNominalStart = "10.60";
        j.nominalAmplitude625 = "0x4c";
        j.nominalStart625 = "34";
        j.minStart625 = "14";
        j.maxStart625 = "54";
        j.actualNominalStart625 = "10.75";
    }

    ModuleSettings& module(const ModuleCase& c) { return moduleRecord(c.module->kind); }

    void connectSerial() {
        session.link.selectSerial();
        session.link.attachSerial(std::make_unique<test::ScriptedSerialPort>(clock, &events));
    }

    WaveformModuleEditor& open(const ModuleCase& c) {
        mark();
        editor = std::make_unique<WaveformModuleEditor>(session, *c.module);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }

    // Runs the module's opener over an owner dialog with `script` driving the editor. The script
    // waits at its end, so that it never ends while the opener runs: its end would quit the
    // host, and a host that has quit sends nothing in the next run.
    void runOpener(const ModuleCase& c, const std::string& text) {
        EditorTest::runOpener(
            [&](ui::Dialog& owner) { openWaveformModuleEditor(host, owner, session, *c.module); },
            text + "wait 3600000\n");
    }

    std::unique_ptr<WaveformModuleEditor> editor;
};

TEST(WaveformModuleTemplate, EachModuleHasItsTitleAndSampleButtons) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.block);
        for (const bool line625 : {false, true}) {
            const ui::DialogTemplate t = res::waveformModuleTemplate(*c.module, line625);
            EXPECT_EQ(t.title, c.title);
            EXPECT_EQ(t.defaultButton, std::string(res::kWaveformApplyId));
            EXPECT_EQ(t.cancelButton, std::string(res::kWaveformExitId));
            const ui::Form form(t);
            EXPECT_TRUE(form.has(res::kWaveformNominalId));
            EXPECT_EQ(form.has(res::waveformSampleId(0)), c.sampleLines && line625);
            EXPECT_EQ(form.has(res::waveformSampleId(1)), c.sampleLines && line625);
            EXPECT_EQ(form.has(res::waveformSampleId(2)), c.sampleLines);
            EXPECT_EQ(form.has(res::waveformSampleId(17)), c.sampleLines);
        }
    }
}

// The opener brackets the editor; the editor opens the module's block (the teletext module also
// switches its sample data off), and the close box ends the block at once without handing the
// waveform to the streams.
TEST_F(WaveformModuleTest, OpeningAndTheCloseBoxOfEachModule) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.block);
        record(DataSource::LAN1).streamType = moduleBit(c.module->kind);
        record(DataSource::LAN1).startTime = "7";
        runOpener(
            c, "expect dialog \"" + std::string(c.title) + "\"\nclose\nexpect dialog \"Owner\"\n");
        const std::string block = c.block;
        std::vector<LinkEvent> expected{written(0, "Setup\r\n"), written(0, block + "\r\n")};
        std::uint32_t end = 500;
        if (c.sampleLines) {
            expected.push_back(written(500, "LinesField1=0x0000\r\n"));
            expected.push_back(written(1000, "LinesField2=0x0000\r\n"));
            end = 1500;
        }
        expected.push_back(written(end, "End" + block + "\r\n"));
        expected.push_back(written(end, "EndSetup\r\n"));
        EXPECT_EQ(sent(), expected);
        EXPECT_EQ(record(DataSource::LAN1).startTime, "7");
    }
}

// "Exit" ends the block at once and gives the module's streams (only those) its waveform: the
// amplitude as "0X" and its digits, the start count as the module holds it.
TEST_F(WaveformModuleTest, ExitHandsTheWaveformToTheModulesStreams) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.block);
        for (const ModuleCase& other : kModules) {
            const int source = DataSource::LAN1 + static_cast<int>(&other - kModules);
            record(source).streamType = moduleBit(other.module->kind);
            record(source).amplitude = "0x10";
            record(source).startTime = "7";
        }
        module(c).amplitude = "0x48";
        module(c).startTime = "30";
        runOpener(c, "expect dialog \"" + std::string(c.title) +
                         "\"\nclick \"Exit\"\nexpect dialog \"Owner\"\n");
        const std::vector<LinkEvent> lines = sent();
        ASSERT_GE(lines.size(), 2u);
        const std::uint32_t end = c.sampleLines ? 1500 : 500;
        EXPECT_EQ(lines[lines.size() - 2], written(end, "End" + std::string(c.block) + "\r\n"));
        EXPECT_EQ(lines.back(), written(end, "EndSetup\r\n"));
        for (const ModuleCase& other : kModules) {
            const int source = DataSource::LAN1 + static_cast<int>(&other - kModules);
            SCOPED_TRACE(other.block);
            const bool ours = &other == &c;
            EXPECT_EQ(record(source).amplitude, ours ? "0X48" : "0x10");
            EXPECT_EQ(record(source).startTime, ours ? "30" : "7");
        }
    }
}

// The lists show the waveform of the line mode; "Apply" sends the chosen amplitude and start
// count (and the teletext module's sample line, none yet) and keeps them in the record.
TEST_F(WaveformModuleTest, ApplySendsAndStoresTheWaveform) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.block);
        open(c);
        EXPECT_EQ(form().items(res::kWaveformAmplitudeId).size(), 255u);
        EXPECT_EQ(form().items(res::kWaveformStartTimeId).size(), c.starts625);
        EXPECT_EQ(form().selectedText(res::kWaveformStartTimeId), c.selected625);
        click(res::kWaveformNominalId);
        EXPECT_EQ(form().selectedText(res::kWaveformAmplitudeId), c.nominalAmplitude625);
        EXPECT_EQ(form().selectedText(res::kWaveformStartTimeId), c.selected625);
        host.choose(*editor, res::kWaveformAmplitudeId, 0xFE);
        host.choose(*editor, res::kWaveformStartTimeId, 0);
        mark();
        click(res::kWaveformApplyId);
        std::vector<LinkEvent> expected{
            written(0, "amplitude=0xfe\r\n"),
            written(500, "startTime=" + std::to_string(c.firstCount625) + "\r\n")};
        if (c.sampleLines) {
            expected.push_back(written(1000, "LinesField1=0x0000\r\n"));
            expected.push_back(written(1500, "LinesField2=0x0000\r\n"));
        }
        EXPECT_EQ(sent(), expected);
        EXPECT_FALSE(editor->ended());
        EXPECT_EQ(module(c).amplitude, "0xfe");
        EXPECT_EQ(module(c).startTime, std::to_string(c.firstCount625));
        editor->end(0);
    }
}

// In 525-line mode both modules read the record's own waveform.
TEST_F(WaveformModuleTest, In525LineModeTheRecordsOwnWaveform) {
    session.params.encoder.line625 = 0;
    const struct {
        const ModuleCase* module;
        const char* selected;
        const char* nominalAmplitude;
        int firstCount;
    } cases[] = {
        {&kModules[0], "11.35", "31.4", 2},
        {&kModules[1], "10.60", "28.2", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module->block);
        open(*c.module);
        EXPECT_EQ(form().items(res::kWaveformStartTimeId).size(), 41u);
        EXPECT_EQ(form().selectedText(res::kWaveformStartTimeId), c.selected);
        click(res::kWaveformNominalId);
        EXPECT_EQ(form().selectedText(res::kWaveformAmplitudeId), c.nominalAmplitude);
        host.choose(*editor, res::kWaveformStartTimeId, 0);
        mark();
        click(res::kWaveformApplyId);
        ASSERT_GE(sent().size(), 2u);
        EXPECT_EQ(sent()[1].bytes, "startTime=" + std::to_string(c.firstCount) + "\r\n");
        editor->end(0);
    }
}

// The record keeps the 625-line nominal start time in two characters more than the 525-line
// one: a text that uses them is read for its value, not cut.
TEST_F(WaveformModuleTest, ALong625LineNominalStartKeepsItsValue) {
    const ModuleCase& vitc = kModules[0];
    for (const char* nominal : {"000011.35", "11.350000"}) {
        SCOPED_TRACE(nominal);
        module(vitc).actualNominalStart625 = nominal;
        open(vitc);
        EXPECT_EQ(form().selectedText(res::kWaveformStartTimeId), "11.35");
        EXPECT_EQ(form().items(res::kWaveformStartTimeId).front(), " 9.87");
        editor->end(0);
    }
}

// A stored value the lists do not offer is sent as it reads and kept as its text stands.
TEST_F(WaveformModuleTest, ApplyKeepsStoredValuesTheListsDoNotOffer) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.block);
        module(c).amplitude = "0xFF";
        module(c).startTime = "400";
        open(c);
        EXPECT_EQ(form().selection(res::kWaveformAmplitudeId), -1);
        EXPECT_EQ(form().selection(res::kWaveformStartTimeId), -1);
        mark();
        click(res::kWaveformApplyId);
        const std::vector<LinkEvent> lines = sent();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].bytes, "amplitude=0xff\r\n");
        EXPECT_EQ(lines[1].bytes, "startTime=400\r\n");
        EXPECT_EQ(module(c).amplitude, "0xFF");
        EXPECT_EQ(module(c).startTime, "400");
        editor->end(0);
    }
}

// The sample buttons read the encoder's window; a line below 6 and, over the LAN, every line
// cannot be chosen. A click checks its button alone, without any conflict test, and "Apply"
// sends its line in both fields.
TEST_F(WaveformModuleTest, TeletextSampleLines) {
    const ModuleCase& jttx = kModules[1];
    session.params.encoder.auxLinesField1 = "0x00000200";  // no test is made
    open(jttx);
    EXPECT_EQ(form().control(res::waveformSampleId(0)).label, "Line 5");
    EXPECT_EQ(form().control(res::waveformSampleId(1)).label, "Line 6");
    for (int bit = 0; bit < 18; ++bit) {
        EXPECT_FALSE(form().enabled(res::waveformSampleId(bit))) << bit;
    }
    editor->end(0);

    connectSerial();
    open(jttx);
    EXPECT_FALSE(form().enabled(res::waveformSampleId(0)));
    EXPECT_TRUE(form().enabled(res::waveformSampleId(1)));
    EXPECT_TRUE(form().enabled(res::waveformSampleId(17)));
    click(res::waveformSampleId(9));
    click(res::waveformSampleId(3));
    EXPECT_TRUE(form().checked(res::waveformSampleId(3)));
    EXPECT_FALSE(form().checked(res::waveformSampleId(9)));
    mark();
    click(res::kWaveformApplyId);
    const std::vector<LinkEvent> lines = sent();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], written(1000, "LinesField1=0x0008\r\n"));
    EXPECT_EQ(lines[3], written(1500, "LinesField2=0x0008\r\n"));
    EXPECT_TRUE(host.messages().empty());
    editor->end(0);

    session.params.encoder.line625 = 0;
    session.params.encoder.insertBlock = "1";
    open(jttx);
    EXPECT_FALSE(form().has(res::waveformSampleId(1)));
    EXPECT_EQ(form().control(res::waveformSampleId(2)).label, "Line 18");
    EXPECT_EQ(form().control(res::waveformSampleId(17)).label, "Line 33");
    EXPECT_TRUE(form().enabled(res::waveformSampleId(2)));
}

}  // namespace
}  // namespace kvx
