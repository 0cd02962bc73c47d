// The Japanese teletext stream editor: the common stream-editor frame without the test source,
// storing its streams with the module's one data mode, and its way to the module-wide editor.

#include "dialogs/jttx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/editor_operations.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/jttx_templates.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/form.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using resources::lineBoxId;
using resources::sourceButtonId;
using ui::MessageAnswer;

constexpr std::uint32_t kJttx = 0x0008;

TEST(JttxTemplates, FourVariantsWithoutTheTestSource) {
    const struct {
        int encType;
        bool line625;
        bool lan;
        bool firstLines;
    } cases[] = {
        {1, false, true, false}, {1, true, true, true},  {0, false, false, false},
        {0, true, false, true},  {7, false, true, true},  // a type the encoder does not define:
                                                          // LAN, 625 lines
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.encType) + (c.line625 ? " 625" : " 525"));
        const ui::DialogTemplate t = res::jttxStreamTemplateFor(c.encType, c.line625);
        EXPECT_EQ(t.title, "Japanese Teletext Stream Configuration");
        EXPECT_EQ(t.defaultButton, std::string(res::kApplyId));
        EXPECT_EQ(t.cancelButton, std::string(res::kCancelId));
        const ui::Form form(t);
        EXPECT_FALSE(form.has(sourceButtonId(DataSource::BTEST)));
        EXPECT_TRUE(form.has(sourceButtonId(DataSource::None)));
        EXPECT_EQ(form.has(sourceButtonId(DataSource::LAN8)), c.lan);
        EXPECT_EQ(form.has(sourceButtonId(DataSource::MODEM)), !c.lan);
        EXPECT_EQ(form.has(res::kConfigurePortId), !c.lan);
        for (const VideoField field : {VideoField::One, VideoField::Two}) {
            EXPECT_EQ(form.has(lineBoxId(res::kLinesGroup, field, 1)), c.firstLines);
            EXPECT_TRUE(form.has(lineBoxId(res::kLinesGroup, field, 17)));
        }
        EXPECT_TRUE(form.has(res::frameBoxId(res::kFramesGroup, 29)));
        EXPECT_TRUE(form.has(res::setAllId(res::kFramesGroup)));
        EXPECT_TRUE(form.has(res::setAllId(res::kLinesGroup)));
        EXPECT_EQ(form.control(res::kPriorityId).definition.maxLength, 1);
        EXPECT_EQ(form.control(res::kJttxGeneralId).label, "General  Module Configuration");
    }
}

class JttxTest : public test::EditorTest {
  protected:
    JttxTest() {
        ModuleSettings& j = moduleRecord(ModuleKind::JTTX);
        j.amplitude = "0x4a";
        j.startTime = "32";
    }

    JttxStreamEditor& open(int source) {
        session.editors.currentSource = source;
        editor = std::make_unique<JttxStreamEditor>(session);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }

    std::unique_ptr<JttxStreamEditor> editor;
};

// A new stream gets the module's defaults and is stored with its lines, frames and priority, and
// always with the mode "0x0000"; nothing is sent.
TEST_F(JttxTest, ANewStreamIsStoredWithTheModulesMode) {
    record(DataSource::LAN1).streamType = 0x0001;
    record(DataSource::LAN1).priority = 3;
    record(DataSource::LAN4).mode = "0x0002";  // left over from an earlier stream
    open(DataSource::LAN4);
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::LAN4)));
    EXPECT_EQ(form().control(sourceButtonId(DataSource::LAN4)).label, "Port 2004");
    EXPECT_EQ(form().text(res::kPriorityId), "4");
    EXPECT_EQ(frameBoxMask(form(), res::kFramesGroup), kAllFrames);
    // 625-line mode at block 0: the first line of field 1 is line 5, which takes no data.
    EXPECT_EQ(form().control(lineBoxId(res::kLinesGroup, VideoField::One, 0)).label, "Line 5");
    EXPECT_FALSE(form().enabled(lineBoxId(res::kLinesGroup, VideoField::One, 0)));
    click(lineBoxId(res::kLinesGroup, VideoField::One, 3));
    click(lineBoxId(res::kLinesGroup, VideoField::Two, 17));
    click(res::kApplyId);
    ASSERT_TRUE(editor->ended());
    EXPECT_TRUE(host.messages().empty());
    const StreamSettings& stored = record(DataSource::LAN4);
    EXPECT_EQ(stored.streamType, kJttx);
    EXPECT_EQ(stored.mode, "0x0000");
    EXPECT_EQ(stored.priority, 4);
    EXPECT_EQ(stored.field1Lines, "0X00000008");
    EXPECT_EQ(stored.field2Lines, "0X00020000");
    EXPECT_EQ(stored.frames, "0X3FFFFFFF");
    EXPECT_TRUE(events.empty());
}

// A stored stream keeps its settings and is stored back with the module's mode, whatever mode
// its record held; in 525-line mode the window's first two lines are dropped.
TEST_F(JttxTest, AStoredStreamIsStoredBackWithTheModulesMode) {
    session.params.encoder.line625 = 0;
    StreamSettings& r = record(DataSource::LAN2);
    r.streamType = kJttx;
    r.mode = "0x0103";
    r.priority = 2;
    r.field1Lines = "0X00000403";
    r.field2Lines = "0X00000000";
    r.frames = "0X00000005";
    open(DataSource::LAN2);
    EXPECT_EQ(form().text(res::kPriorityId), "2");
    EXPECT_EQ(frameBoxMask(form(), res::kFramesGroup), 5u);
    click(res::kApplyId);
    ASSERT_TRUE(editor->ended());
    EXPECT_EQ(r.mode, "0x0000");
    EXPECT_EQ(r.field1Lines, "0X00000400");
    EXPECT_EQ(r.field2Lines, "0X00000000");
    EXPECT_EQ(r.frames, "0X00000005");
    EXPECT_EQ(r.streamType, kJttx);
}

// The frame's questions and refusals keep the dialog open with every record as it was.
TEST_F(JttxTest, ApplyAsksTheFramesQuestions) {
    const std::string noFrames = "No Frames: Warning : No Frames Enabled\nDo you wish to continue?";
    const std::string noLines = "No Lines: Warning : No Lines Enabled\nDo you wish to continue?";
    const Parameters before = session.params;
    open(DataSource::LAN3);
    click(res::clearAllId(res::kFramesGroup));
    host.queueAnswer(MessageAnswer::Yes);
    host.queueAnswer(MessageAnswer::No);
    click(res::kApplyId);
    EXPECT_EQ(shown(), (std::vector<std::string>{noFrames, noLines}));
    EXPECT_FALSE(editor->ended());
    EXPECT_TRUE(session.params == before);
}

// "General  Module Configuration" runs "Japanese Teletext General Parameters" inside its own
// Setup bracket; pressing "Apply" at once sends the waveform and no sample line in both fields.
TEST_F(JttxTest, GeneralModuleConfigurationOpensTheModuleWideEditor) {
    ModuleSettings& j = moduleRecord(ModuleKind::JTTX);
    j.minStart = "12";
    j.nominalStart = "32";
    j.maxStart = "52";
    j.actualNominalStart = "10.60";
    open(DataSource::LAN2);
    mark();
    runScript(
        "click \"General  Module Configuration\"\n"
        "expect dialog \"Japanese Teletext General Parameters\"\n"
        "click \"Apply\"\n"
        "click \"Exit\"\n"
        "expect dialog \"Japanese Teletext Stream Configuration\"\n");
    EXPECT_EQ(sentText(),
              "Setup\r\nJTTX\r\nLinesField1=0x0000\r\nLinesField2=0x0000\r\n"
              "amplitude=0x4a\r\nstartTime=32\r\nLinesField1=0x0000\r\nLinesField2=0x0000\r\n"
              "EndJTTX\r\nEndSetup\r\n");
    EXPECT_FALSE(editor->ended());
}

}  // namespace
}  // namespace kvx
