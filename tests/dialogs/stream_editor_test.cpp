// The frame every stream editor shares, on a small editor of its own: the data-source buttons,
// the line and frame boxes, the priority, and "Apply" with its checks in the encoder's order.

#include "dialogs/stream_editor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/editor_operations.h"
#include "link/session.h"
#include "platform/clock.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "support/temp_dir.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"
#include "ui/script.h"

namespace kvx {
namespace {

using resources::frameBoxId;
using resources::lineBoxId;
using resources::sourceButtonId;
using ui::MessageAnswer;

// A stream editor with only the shared parts: LAN or serial sources, the 525-line or 625-line
// boxes. Its own field is the data mode, which it stores.
ui::DialogTemplate fixtureTemplate(bool lanEncoder, bool line625) {
    return ui::DialogTemplate{
        "fixtureStream",
        "Fixture Stream Configuration",
        ui::column({
            resources::sourceButtons(lanEncoder),
            ui::labelledRow("Priority", {ui::edit("priority", "", resources::kPriorityLength)}),
            resources::lineBoxes("lines", "Insertion Lines", line625, line625 ? 0 : 2,
                                 resources::GroupButtons::SetAndClearAll),
            resources::frameBoxes("frames", "Frames Enabled"),
            ui::row({ui::button("apply", "Apply"), ui::button("cancel", "Cancel")}),
        }),
        "apply",
        "cancel",
    };
}

// Overrides the module hooks so the tests can see the order Apply reaches them, in steps, and can
// make either check fail through the two flags.
class FixtureEditor : public StreamEditor {
  public:
    FixtureEditor(Session& session, bool lanEncoder, bool line625)
        : StreamEditor(session, fixtureTemplate(lanEncoder, line625), {ModuleKind::NDBS}) {}

    // Set from openModule; the tests expect true when the editor opens on DataSource::None and
    // false on a stored stream.
    bool newStream = false;
    // When true, confirmModuleWarnings returns false, which Apply must treat like a "No": nothing
    // stored and the fields check never reached.
    bool declineModuleWarning = false;
    bool refuseModuleField = false;
    // Hook names in call order, compared whole against the expected sequences in the Apply tests.
    std::vector<std::string> steps;

  protected:
    void openModule(bool isNew) override { newStream = isNew; }
    bool confirmModuleWarnings() override {
        steps.push_back("module warnings");
        return !declineModuleWarning;
    }
    bool checkModuleFields() override {
        steps.push_back("module fields");
        return !refuseModuleField;
    }
    // Copies the working mode into the record being stored, so a moved stream keeps its mode, as
    // the Apply test expects with "0x0001".
    void storeModuleFields(StreamSettings& record) override { record.mode = working().mode; }
};

class StreamEditorTest : public ::testing::Test {
  protected:
    // Sets up a 625-line LAN encoder with insertion block 0 and LAN ports 2001 to 2008, and leaves
    // the caption output port at "-1"; tests that need a caption port set it themselves.
    StreamEditorTest() {
        EncoderSettings& encoder = session.params.encoder;
        encoder.line625 = 1;
        encoder.insertBlock = "0x0000";
        encoder.encType = 1;
        // Both types start at 1; the serial test shows that the accepted sources follow
        // programEncType, not encoder.encType.
        session.params.programEncType = 1;
        // Port is 2000 plus the source value, e.g. LAN1 gives 2001, which the source buttons show
        // as "Port 2001".
        for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
            streamSettingsFor(session.params, source).LANport =
                2000u + static_cast<unsigned>(source);
        }
        moduleSettingsFor(session.params, ModuleKind::CAP)->outPort = "-1";
        ModuleSettings& nabts = *moduleSettingsFor(session.params, ModuleKind::NDBS);
        nabts.amplitude = "0x66";
        nabts.startTime = "120";
    }

    // Returns a reference into session.params, so writes through it change what the editor will
    // read and what Apply leaves behind.
    StreamSettings& record(int source) { return streamSettingsFor(session.params, source); }

    // A NABTS stream on `source` with priority `priority` on lines 13-14 of field 1.
    void existing(int source, int priority) {
        StreamSettings& r = record(source);
        r.streamType = 0x0001;
        r.priority = priority;
        r.mode = "0x0001";
        r.field1Lines = "0x00000300";
        r.field2Lines = "0x0";
        // Bits 0 and 2 give frames 0 and 2; the uppercase "0X" is accepted on reading.
        r.frames = "0X00000005";
    }

    FixtureEditor& open(int source, bool lanEncoder = true) {
        // The editor finds the source to edit in session.editors.currentSource, so it must be set
        // before construction.
        session.editors.currentSource = source;
        // line625 is read here, once per open, so a test that changes the line mode must end the
        // editor and open again; replacing the pointer destroys any previous editor.
        editor = std::make_unique<FixtureEditor>(session, lanEncoder,
                                                 session.params.encoder.line625 == 1);
        host.showModeless(*editor);
        return *editor;
    }
    // Goes through the host so that refusal messages are recorded and queued answers are used.
    void click(std::string_view id) { host.click(*editor, id); }
    const ui::Form& form() const { return editor->form(); }
    // Formats each recorded message as "caption: text", the form used by the expected strings in
    // the Apply tests.
    std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (const auto& m : host.messages()) {
            texts.push_back(m.caption + ": " + m.text);
        }
        return texts;
    }

    // Members are built in declaration order: clock before session and host, which both take it,
    // home before session, out before host; editor is declared last so it is destroyed before the
    // host and session it refers to.
    ManualClock clock{0};
    test::TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    std::unique_ptr<FixtureEditor> editor;
};

TEST_F(StreamEditorTest, OpensAStoredStreamAsItIs) {
    existing(DataSource::LAN3, 4);
    const FixtureEditor& e = open(DataSource::LAN3);
    EXPECT_FALSE(e.newStream);
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::LAN3)));
    EXPECT_EQ(form().control(sourceButtonId(DataSource::LAN1)).label, "Port 2001");
    EXPECT_EQ(form().control(sourceButtonId(DataSource::LAN8)).label, "Port 2008");
    EXPECT_EQ(form().text("priority"), "4");
    EXPECT_TRUE(form().checked(lineBoxId("lines", VideoField::One, 8)));
    EXPECT_TRUE(form().checked(lineBoxId("lines", VideoField::One, 9)));
    EXPECT_FALSE(form().checked(lineBoxId("lines", VideoField::One, 10)));
    EXPECT_TRUE(form().checked(frameBoxId("frames", 0)));
    EXPECT_FALSE(form().checked(frameBoxId("frames", 1)));
    EXPECT_TRUE(form().checked(frameBoxId("frames", 2)));
    // 625 lines, block 0: line 5 cannot carry data.
    EXPECT_EQ(form().control(lineBoxId("lines", VideoField::One, 0)).label, "Line 5");
    EXPECT_FALSE(form().enabled(lineBoxId("lines", VideoField::One, 0)));
    EXPECT_EQ(form().control(lineBoxId("lines", VideoField::Two, 0)).label, "Line 318");
}

TEST_F(StreamEditorTest, ANewStreamStartsFromTheModuleDefaultsAndTheNextPriority) {
    existing(DataSource::LAN1, 3);
    existing(DataSource::LAN2, 9);
    // Priorities 3 and 9 are stored; one above the highest would be 10, so the default stops at 9.
    const FixtureEditor& e = open(DataSource::None);
    EXPECT_TRUE(e.newStream);
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::None)));
    EXPECT_EQ(form().text("priority"), "9");  // one above the highest, but never above 9
    for (int frame = 0; frame < resources::kFrames; ++frame) {
        EXPECT_TRUE(form().checked(frameBoxId("frames", frame))) << frame;
    }
    // A new stream starts with every frame enabled but no line in field 1.
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::One), 0u);
}

TEST_F(StreamEditorTest, SourcesThatAreTakenOrNotThisEncodersAreRefused) {
    existing(DataSource::LAN2, 1);
    existing(DataSource::LAN4, 2);
    // From here LAN5 is held as the caption output and cannot be chosen.
    moduleSettingsFor(session.params, ModuleKind::CAP)->outPort = "9";  // LAN5 outputs captions
    open(DataSource::LAN4);
    struct Case {
        int source;
        int current;  // the source afterwards
    };
    // The cases run in order on one editor, so each click starts from the source the previous case
    // left; a refused click keeps the earlier choice.
    const Case cases[] = {
        {DataSource::LAN2, DataSource::LAN4},  // another stream's
        {DataSource::LAN5, DataSource::LAN4},  // the caption output port
        {DataSource::LAN6, DataSource::LAN6},  // free
        {DataSource::LAN4, DataSource::LAN4},  // the stream's own source is never taken
        {DataSource::BTEST, DataSource::BTEST}, {DataSource::None, DataSource::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // After each click exactly one source button must be checked, the current one; a refused
        // click must also undo its own check mark.
        click(sourceButtonId(c.source));
        EXPECT_EQ(session.editors.currentSource, c.current);
        for (int source = DataSource::None; source < DataSource::kCount; ++source) {
            const std::string id = sourceButtonId(source);
            // Only sources that have a button on this form are compared.
            if (form().has(id)) {
                EXPECT_EQ(form().checked(id), source == c.current) << id;
            }
        }
    }
}

TEST_F(StreamEditorTest, SerialSourcesNeedASerialEncoderAndOpenThePortSettings) {
    // The General dialog switched the type in memory: the sources still follow the encoder's.
    session.params.encoder.encType = 0;
    // Opened with the serial button set, on no source, so "Configure" starts disabled.
    open(DataSource::None, false);
    EXPECT_FALSE(form().enabled("configurePort"));
    click(sourceButtonId(DataSource::PORTA));
    // Refused while programEncType still says LAN, even though encoder.encType is already serial.
    EXPECT_EQ(session.editors.currentSource, DataSource::None);
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::None)));

    session.params.programEncType = 0;
    moduleSettingsFor(session.params, ModuleKind::CAP)->outPort = "2";  // PORTB outputs captions
    // Refused because PORTB is now the caption output port.
    click(sourceButtonId(DataSource::PORTB));
    EXPECT_EQ(session.editors.currentSource, DataSource::None);
    click(sourceButtonId(DataSource::PORTA));
    EXPECT_EQ(session.editors.currentSource, DataSource::PORTA);
    EXPECT_TRUE(form().enabled("configurePort"));
    // BTEST disables "Configure" while PORTA and MODEM enable it.
    click(sourceButtonId(DataSource::BTEST));
    EXPECT_FALSE(form().enabled("configurePort"));
    click(sourceButtonId(DataSource::MODEM));
    EXPECT_TRUE(form().enabled("configurePort"));

    // "Configure" sets up the chosen input in its own dialog.
    record(DataSource::MODEM).baud = "9600";
    std::string error;
    // The script drives the host: "Configure" opens the serial dialog, its Apply must return to
    // the stream editor, and the chosen baud must reach the MODEM record.
    auto script = ui::Script::parse(
        "click \"Configure\"\n"
        "expect dialog \"Serial Port Configuration\"\n"
        "choose \"Baud Rate\" \"19200\"\n"
        "click \"Apply\"\n"
        "expect dialog \"Fixture Stream Configuration\"\n",
        "configure.txt", error);
    ASSERT_TRUE(script) << error;
    ui::ScriptRunner runner(std::move(*script), host, out);
    host.setScript(&runner);
    EXPECT_EQ(host.run(), 0) << out.str();
    // The runner is a local and the host outlives it, so the host must drop its pointer before the
    // test ends.
    host.setScript(nullptr);
    EXPECT_EQ(record(DataSource::MODEM).baud, "19200");
}

TEST_F(StreamEditorTest, LineBoxesRefuseLinesOtherUsesHold) {
    // Bit 4 of field 1 is box 4 of field 1, which the first click tries to check.
    session.params.encoder.auxLinesField1 = "0x00000010";  // bit 4
    open(DataSource::LAN1);
    const std::string aux = lineBoxId("lines", VideoField::One, 4);
    const std::string free = lineBoxId("lines", VideoField::Two, 4);
    click(aux);
    EXPECT_FALSE(form().checked(aux));
    EXPECT_EQ(
        shown(),
        (std::vector<std::string>{"Error: Line number currently used for an auxillary line"}));
    click(free);
    EXPECT_TRUE(form().checked(free));
    // Clearing a line needs no test, even where another use has come since.
    session.params.encoder.auxLinesField2 = "0x00000010";
    click(free);
    EXPECT_FALSE(form().checked(free));
    EXPECT_EQ(host.messages().size(), 1u);
}

TEST_F(StreamEditorTest, SetAllTakesEveryFreeLineTheModeAllows) {
    session.params.encoder.auxLinesField2 = "0x00000020";  // bit 5 of field 2
    // 625 lines: field 1 without its first line, field 2 whole except the auxiliary line.
    open(DataSource::LAN1);
    click(lineBoxId("lines", VideoField::Two, 5));  // refused, with its message
    click("linesSetAll");
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::One), 0x3FFFEu);
    // 0x3FFFF without bit 5 (0x20), the auxiliary line, is 0x3FFDF.
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::Two), 0x3FFDFu);
    // Set All skips the auxiliary line quietly; the one message is from the refused click at the
    // start.
    EXPECT_EQ(host.messages().size(), 1u);  // the silent test shows nothing
    click("linesClearAll");
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::One), 0u);
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::Two), 0u);

    // 525 lines: the first two lines of both fields never carry data.
    editor->end(0);
    session.params.encoder.line625 = 0;
    session.params.encoder.auxLinesField2 = "0";
    open(DataSource::LAN1);
    EXPECT_FALSE(form().has(lineBoxId("lines", VideoField::One, 1)));
    EXPECT_EQ(form().control(lineBoxId("lines", VideoField::One, 2)).label, "Line 10");
    click("linesSetAll");
    click("framesClearAll");
    click(frameBoxId("frames", 29));
    click("apply");
    // 525 lines have no boxes 0 and 1, so Set All gives 0x3FFFF without bits 0 and 1, 0x3FFFC,
    // stored as uppercase "0X" with eight digits.
    EXPECT_EQ(record(DataSource::LAN1).field1Lines, "0X0003FFFC");
    EXPECT_EQ(record(DataSource::LAN1).field2Lines, "0X0003FFFC");
    // Clear All and then frame 29 leaves only bit 29, 0x20000000.
    EXPECT_EQ(record(DataSource::LAN1).frames, "0X20000000");
}

TEST_F(StreamEditorTest, ApplyStoresTheStreamOnItsNewSourceAndRenumbers) {
    existing(DataSource::LAN1, 2);
    existing(DataSource::LAN2, 3);
    existing(DataSource::LAN3, 5);
    existing(DataSource::LAN4, 6);
    FixtureEditor& e = open(DataSource::LAN1);
    click(sourceButtonId(DataSource::LAN6));
    ui::Form& f = e.form();
    f.setText("priority", "5");
    // Box 17 of field 2 is bit 17, 0x00020000 in the stored field2Lines.
    click(lineBoxId("lines", VideoField::Two, 17));
    click("apply");
    EXPECT_TRUE(e.ended());
    EXPECT_EQ(e.result(), 1);
    EXPECT_EQ(e.steps, (std::vector<std::string>{"module warnings", "module fields"}));
    EXPECT_EQ(record(DataSource::LAN1).streamType, 0u);  // the stream left its old source
    const StreamSettings& moved = record(DataSource::LAN6);
    EXPECT_EQ(moved.streamType, 0x0001u);
    EXPECT_EQ(moved.priority, 5);
    EXPECT_EQ(moved.field1Lines, "0X00000300");
    EXPECT_EQ(moved.field2Lines, "0X00020000");
    EXPECT_EQ(moved.frames, "0X00000005");
    EXPECT_EQ(moved.mode, "0x0001");
    // Priority 3 becomes 2 and 5 becomes 4, while 6 stays: the numbers fit closing the gap left by
    // the old priority 2 and opening one at 5.
    EXPECT_EQ(record(DataSource::LAN2).priority, 2);
    EXPECT_EQ(record(DataSource::LAN3).priority, 4);
    EXPECT_EQ(record(DataSource::LAN4).priority, 6);
    EXPECT_TRUE(host.messages().empty());
}

// Each check in its place; a "No" or a refusal leaves every record as it was.
TEST_F(StreamEditorTest, ApplyChecksInTheEncodersOrder) {
    struct Case {
        std::string name;
        int source;
        std::string priority;
        bool clearFrames;
        bool clearLines;
        std::vector<MessageAnswer> answers;
        bool declineModule;
        bool refuseModule;
        std::vector<std::string> messages;
        std::vector<std::string> steps;
        bool stored;
    };
    const std::string kNoSource =
        "No Data Source: Warning : No Data Source Selected\nDo you wish to continue?";
    const std::string kPriority = "Invalid Priority: Error : Priority is not in the 0-9 range.";
    const std::string kNoFrames =
        "No Frames: Warning : No Frames Enabled\nDo you wish to continue?";
    const std::string kNoLines = "No Lines: Warning : No Lines Enabled\nDo you wish to continue?";
    const std::vector<std::string> both = {"module warnings", "module fields"};
    const std::vector<std::string> first = {"module warnings"};
    // Read from the cases: with no source, "No" stops before any hook, while "Yes" skips the frame
    // and line checks; otherwise Apply calls the module warnings, then checks priority, frames and
    // lines, then calls the module fields check.
    const Case cases[] = {
        {"no source, No",
         DataSource::None,
         "1",
         false,
         false,
         {MessageAnswer::No},
         false,
         false,
         {kNoSource},
         {},
         false},
        {"no source, Yes: nothing to check of frames and lines",
         DataSource::None,
         "1",
         true,
         true,
         {MessageAnswer::Yes},
         false,
         false,
         {kNoSource},
         both,
         true},
        {"module warning declined",
         DataSource::LAN6,
         "1",
         false,
         false,
         {},
         true,
         false,
         {},
         first,
         false},
        {"priority not a digit",
         DataSource::LAN6,
         "x",
         false,
         false,
         {},
         false,
         false,
         {kPriority},
         first,
         false},
        {"priority empty",
         DataSource::LAN6,
         "",
         false,
         false,
         {},
         false,
         false,
         {kPriority},
         first,
         false},
        {"no frames, No",
         DataSource::LAN6,
         "1",
         true,
         false,
         {MessageAnswer::No},
         false,
         false,
         {kNoFrames},
         first,
         false},
        {"no frames and no lines, Yes twice",
         DataSource::LAN6,
         "1",
         true,
         true,
         {MessageAnswer::Yes, MessageAnswer::Yes},
         false,
         false,
         {kNoFrames, kNoLines},
         both,
         true},
        {"no lines, No",
         DataSource::LAN6,
         "1",
         false,
         true,
         {MessageAnswer::No},
         false,
         false,
         {kNoLines},
         first,
         false},
        {"module field refused",
         DataSource::LAN6,
         "1",
         false,
         false,
         {},
         false,
         true,
         {},
         both,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored on every pass, since the loop ends by putting back the snapshot taken from
        // these records.
        existing(DataSource::LAN1, 2);
        existing(DataSource::LAN2, 1);
        const Parameters before = session.params;
        FixtureEditor& e = open(DataSource::LAN1);
        e.declineModuleWarning = c.declineModule;
        e.refuseModuleField = c.refuseModule;
        click(sourceButtonId(c.source));
        e.form().setText("priority", c.priority);
        if (c.clearFrames) {
            click("framesClearAll");
        }
        if (c.clearLines) {
            click("linesClearAll");
        }
        // Answers are queued before Apply, so each Yes or No message takes the next one in order.
        for (const MessageAnswer answer : c.answers) {
            host.queueAnswer(answer);
        }
        // Messages collect across passes, so only those shown after this count belong to this
        // Apply.
        const std::size_t seen = host.messages().size();
        click("apply");
        std::vector<std::string> messages = shown();
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(seen));
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(e.steps, c.steps);
        EXPECT_EQ(e.ended(), c.stored);
        if (!c.stored) {
            // A refusal or "No" must leave the parameters equal to the snapshot; the editor stays
            // open, so it is ended here before the next open.
            EXPECT_TRUE(session.params == before);
            e.end(0);
        }
        // Also undoes what a stored case wrote, so each case starts from the same records.
        session.params = before;
    }
}

TEST_F(StreamEditorTest, CancelKeepsEveryRecord) {
    existing(DataSource::LAN1, 2);
    const Parameters before = session.params;
    FixtureEditor& e = open(DataSource::LAN1);
    // A new source and every line changed in the form; Cancel must store none of it.
    click(sourceButtonId(DataSource::LAN3));
    click("linesSetAll");
    click("cancel");
    EXPECT_TRUE(e.ended());
    EXPECT_EQ(e.result(), 0);
    EXPECT_TRUE(session.params == before);
}

}  // namespace
}  // namespace kvx
