// The caption editors: the stream dialog that forms the caption/XDS pair, chooses their sources
// and their one insert line, and stores both members; the caption line owners; and the module-wide
// dialog's live exchange, its output port reservation and what it keeps in the records.

#include "dialogs/caption.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dialogs/editor_operations.h"
#include "protocol/records.h"
#include "resources/caption_templates.h"
#include "resources/editor_parts.h"
#include "support/editor_fixture.h"
#include "support/fake_endpoints.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using res::insertLineId;
using res::sampleLineId;
using res::sourceButtonId;
using res::xdsSourceButtonId;
using test::LinkEvent;
using test::written;
using ui::MessageAnswer;

// Stream type the fixture writes on both caption members, and the type Apply is expected to leave
// on them. Records of any other nonzero type, such as kNabts below, occupy their source and are
// refused as caption or XDS choices.
constexpr std::uint32_t kCaption = 0x10;
constexpr std::uint32_t kNabts = 0x01;

// The one source whose button of the group is checked: 0 for "no source", -1 for none, -2 for
// more than one.
int checkedSource(const ui::Form& form, bool xds) {
    // Starts at -1 so the first checked button replaces it. A second checked button sets -2, and
    // since -2 is not -1, any further one keeps it there. Example: None and LAN3 both checked
    // gives -2, never LAN3.
    int checked = -1;
    // Walks every source from None up to kCount - 1. The has() guard skips ids the shown template
    // lacks, since the serial and LAN variants carry different buttons and BTEST has none in
    // either.
    for (int source = DataSource::None; source < DataSource::kCount; ++source) {
        const std::string id = xds ? xdsSourceButtonId(source) : sourceButtonId(source);
        if (form.has(id) && form.checked(id)) {
            checked = checked == -1 ? source : -2;
        }
    }
    return checked;
}

// The window lines whose "Insert Line" buttons are checked.
std::uint32_t insertLinesShown(const ui::Form& form) {
    // Bit n of the result stands for insertLineId(n): with buttons 9 and 11 checked this returns
    // 0x200 | 0x800 = 0xA00. The has() guard matters in 525-line mode, whose template omits the
    // window's first buttons.
    std::uint32_t mask = 0;
    for (int bit = 0; bit < res::kWindowLines; ++bit) {
        if (form.has(insertLineId(bit)) && form.checked(insertLineId(bit))) {
            mask |= 1u << bit;
        }
    }
    return mask;
}

// ---------------------------------------------------------------------------------------------
// Templates

TEST(CaptionTemplates, StreamDialogVariantsFollowTheEncoder) {
    // Each row pairs the encoder type and line mode passed to the template factory with the
    // expected variant. lan picks LAN port buttons over serial ports and Configure buttons, and
    // lines is the number of insert-line buttons.
    const struct {
        const char* what;
        int encType;
        bool line625;
        bool lan;
        int lines;
    } cases[] = {
        {"serial, 525 lines", 0, false, false, 16},
        {"serial, 625 lines", 0, true, false, 18},
        {"LAN, 525 lines", 1, false, true, 16},
        {"LAN, 625 lines", 1, true, true, 18},
        {"unknown type: LAN, 625 lines", 5, false, true, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last row passes type 5 with line625 false yet expects the LAN buttons and 18 lines,
        // so an unlisted type yields the LAN, 625-line template whatever the flag says.
        const ui::DialogTemplate t = res::captionStreamTemplateFor(c.encType, c.line625);
        EXPECT_EQ(t.title, "Caption Stream Configuration");
        EXPECT_EQ(t.defaultButton, std::string("apply"));
        EXPECT_EQ(t.cancelButton, std::string("cancel"));
        const ui::Form form(t);
        EXPECT_EQ(form.control(res::kCaptionGroupId).label,
                  c.lan ? "Caption Stream" : "Caption Source");
        EXPECT_EQ(form.control(res::kXdsGroupId).label, c.lan ? "XDS Stream" : "XDS Source");
        // One lambda checks both radio groups so the caption and XDS groups are held to the same
        // rules: LAN1 and LAN8 only on LAN, PORTA and MODEM only on serial, BTEST never, and a "no
        // source" button always.
        for (const bool xds : {false, true}) {
            const auto id = [xds](int source) {
                return xds ? xdsSourceButtonId(source) : sourceButtonId(source);
            };
            EXPECT_EQ(form.has(id(DataSource::LAN1)), c.lan);
            EXPECT_EQ(form.has(id(DataSource::LAN8)), c.lan);
            EXPECT_EQ(form.has(id(DataSource::PORTA)), !c.lan);
            EXPECT_EQ(form.has(id(DataSource::MODEM)), !c.lan);
            EXPECT_FALSE(form.has(id(DataSource::BTEST)));
            EXPECT_EQ(form.control(id(DataSource::None)).label, "no source");
        }
        EXPECT_EQ(form.has(res::kCaptionConfigureId), !c.lan);
        EXPECT_EQ(form.has(res::kXdsConfigureId), !c.lan);
        // Counts the insert-line buttons present: 16 in 525-line mode and 18 in 625-line mode.
        // Button 0 exists only in the 18-line variant, so the two extra buttons include the
        // window's first.
        int lines = 0;
        for (int bit = 0; bit < res::kWindowLines; ++bit) {
            if (form.has(insertLineId(bit))) {
                ++lines;
                EXPECT_EQ(form.control(insertLineId(bit)).containers.front(), "Insert Line");
            }
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(form.has(insertLineId(0)), c.lines == 18);
        EXPECT_EQ(form.control(res::kEchoOnId).containers.front(), "Echo");
        EXPECT_EQ(form.control(res::kFieldMarkedInputId).label, "Field Marked");
        EXPECT_EQ(form.control(res::kNormalInputId).label, "Normal");
        EXPECT_EQ(form.control(res::kEchoCommandsOffId).containers.front(), "Echo Commands");
        EXPECT_EQ(form.control(res::kCaptionGeneralId).label, "General  Module Configuration");
    }
}

// The general template differs by encoder only in its output group. The LAN variant adds
// LAN1..LAN8 output buttons and drops the parity box; the serial variant keeps the box. Both keep
// PORTA, PORTC and "No Output".
TEST(CaptionTemplates, GeneralDialogHasLanPortsOrTheParityCheck) {
    for (const bool lan : {false, true}) {
        SCOPED_TRACE(lan ? "LAN" : "serial");
        const ui::DialogTemplate t = res::captionGeneralTemplate(lan);
        EXPECT_EQ(t.title, "General Caption Parameters");
        EXPECT_EQ(t.defaultButton, std::string("apply"));
        EXPECT_EQ(t.cancelButton, std::string("exit"));
        const ui::Form form(t);
        EXPECT_EQ(form.has(sourceButtonId(DataSource::LAN1)), lan);
        EXPECT_EQ(form.has(sourceButtonId(DataSource::LAN8)), lan);
        EXPECT_EQ(form.has(res::kParityCheckId), !lan);
        if (!lan) {
            EXPECT_EQ(form.control(res::kParityCheckId).label, "Check Parity on Modem Connections");
        }
        for (const auto& [id, label, group] :
             std::vector<std::tuple<std::string, std::string, std::string>>{
                 {sourceButtonId(DataSource::PORTA), "Port A", "Caption Data Output"},
                 {sourceButtonId(DataSource::PORTC), "Port C", "Caption Data Output"},
                 {std::string(res::kNoOutputId), "No Output", "Caption Data Output"},
                 {std::string(res::kOutField1Id), "Field1", "Output Field"},
                 {std::string(res::kOutBothFieldsId), "Both", "Output Field"},
                 {std::string(res::kMarkedOutputId), "Field Marked", "Output Protocol"},
                 {std::string(res::kRawOutputId), "Raw Data", "Output Protocol"},
                 {std::string(res::kBridgingId), "Bridging", "Start-up Mode"},
                 {std::string(res::kTransparentId), "Transparent", "Start-up Mode"},
                 {sampleLineId(2), "Line 10", "Sample Data"},
                 {sampleLineId(17), "Line 25", "Sample Data"},
                 {res::upstreamLineId(15), "Line 25", "Upstream Data"},
             }) {
            EXPECT_EQ(form.control(id).label, label) << id;
            EXPECT_EQ(form.control(id).containers.front(), group) << id;
        }
        // Sample buttons start above bit 1, and upstream ids stop at index 15.
        EXPECT_FALSE(form.has(sampleLineId(1)));
        EXPECT_FALSE(form.has(res::upstreamLineId(16)));
        EXPECT_EQ(form.control(res::kCaptionAmplitudeListId).containers.front(), "Amplitude (IRE)");
        EXPECT_EQ(form.control(res::kCaptionStartTimeListId).containers.front(), "Start Time (us)");
        EXPECT_EQ(form.control(res::kCaptionNominalId).label, "Nominal");
        EXPECT_EQ(form.control(res::kConstantXdsId).label, "Constant XDS Parameters");
        EXPECT_EQ(form.control("exit").label, "Exit");
    }
}

// ---------------------------------------------------------------------------------------------
// Fixture

class CaptionTest : public test::EditorTest {
  protected:
    // Every case starts from this encoder and CAP record. The software and revision enable the XDS
    // group, and revision 'H' is past the G the parity box needs. The start range 22..62 yields
    // the 41-entry start list, and nominal start 42 is shown as actualNominalStart "10.65".
    CaptionTest() {
        EncoderSettings& encoder = session.params.encoder;
        encoder.software = "47-319-995";
        encoder.Rev = 'H';
        ModuleSettings& cap = caption();
        cap.amplitude = "0x34";
        cap.startTime = "42";
        cap.nominalAmplitude = "0x32";
        cap.minStart = "22";
        cap.nominalStart = "42";
        cap.maxStart = "62";
        cap.actualNominalStart = "10.65";
        // insertLine "11" is an index, i.e. window bit 13 (index plus two), which a new pair would
        // take. Mode "transparent" and the OFF flags mean nothing keeps inserting when both
        // sources are dropped.
        cap.insertLine = "11";
        cap.decodeLine = "0";
        cap.outField = "1";
        cap.mode = "transparent";
        cap.marked = "OFF";
        cap.parity_check = "OFF";
        cap.text_channel = "0";
        cap.tsid_on = "OFF";
        cap.station_on = "OFF";
        cap.network_on = "OFF";
        cap.vchip_on = "OFF";
    }

    // Returns the session's CAP module record by reference, so edits made here are what the
    // editors read when built and what assertions read after Apply.
    ModuleSettings& caption() { return moduleRecord(ModuleKind::CAP); }

    // A caption stream (mode 0x0400: the XDS stream) on `source`, inserting on `lines`.
    void captionStream(int source, std::string_view mode, std::string_view lines = "0X00000800") {
        // Writes the record in place. The default mask 0X00000800 sets only window bit 11, which
        // the stream dialog reports as insert index 9 (highest bit less two). Both fields get the
        // same mask because the dialog keeps one line for both.
        StreamSettings& r = record(source);
        r.streamType = kCaption;
        r.mode = mode;
        // group 1 is what Apply writes on the caption member, so seeded records already match what
        // a stored pair holds.
        r.group = 1;
        r.echo = "OFF";
        r.field_marked = "OFF";
        r.field1Lines = lines;
        r.field2Lines = lines;
    }
    // No data source carries anything; the LAN ports keep their numbers.
    void clearStreams() {
        // Only type, mode and the line masks are cleared. Echo, group, priority and the rest stay,
        // so cases that call this keep whatever earlier cases left in those fields.
        for (StreamSettings& r : session.params.streams) {
            r.streamType = 0;
            r.mode = "";
            r.field1Lines = "";
            r.field2Lines = "";
        }
    }
    // The pair used most: captions on LAN2, XDS on LAN3, both on window line 11.
    void pair() {
        // The XDS member is told apart by the 0x0400 bit in its mode. Both members take the
        // default mask, window bit 11.
        captionStream(DataSource::LAN2, "0x0000");
        captionStream(DataSource::LAN3, "0x0400");
    }
    void connectSerial() {
        // Attaches a scripted serial port that shares the fixture's clock and event log. The
        // general dialog's sample-line buttons are enabled only once this link is in place.
        session.link.selectSerial();
        session.link.attachSerial(std::make_unique<test::ScriptedSerialPort>(clock, &events));
    }

    CaptionStreamEditor& open(int source) {
        // Set before construction because the editor reads currentSource when built to find the
        // pair. Assigning `stream` destroys any earlier editor, so each call opens a fresh one.
        session.editors.currentSource = source;
        stream = std::make_unique<CaptionStreamEditor>(session);
        host.showModeless(*stream);
        return *stream;
    }
    CaptionGeneralEditor& openGeneral(int captionSource = DataSource::LAN2,
                                      int xdsSource = DataSource::LAN3) {
        // mark() runs before the editor is built so sent() and elapsed() include the writes the
        // general dialog makes on opening. The two sources are the stream dialog's choices, passed
        // so the output group can refuse them.
        mark();
        general = std::make_unique<CaptionGeneralEditor>(session, captionSource, xdsSource);
        host.showModeless(*general);
        return *general;
    }
    ui::Form& form() { return stream->form(); }
    ui::Form& generalForm() { return general->form(); }
    void click(std::string_view id) { host.click(*stream, id); }
    void clickGeneral(std::string_view id) { host.click(*general, id); }
    // The message boxes shown since `seen` of them had been.
    std::vector<std::string> shownSince(std::size_t seen) const {
        // Copies all messages and drops the first `seen`. `seen` must be a count taken earlier in
        // the same fixture; otherwise the iterator arithmetic runs past the end.
        std::vector<std::string> all = shown();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    }

    // Each is replaced by the next open() or openGeneral(). Assertions made after end() or Apply
    // still read the last editor's result and ended state.
    std::unique_ptr<CaptionStreamEditor> stream;
    std::unique_ptr<CaptionGeneralEditor> general;
};

// ---------------------------------------------------------------------------------------------
// Stream dialog: opening

TEST_F(CaptionTest, OpeningFormsThePair) {
    // type defaults to kCaption; a row overrides it only to plant the caption output port
    // reservation.
    struct Stream {
        int source;
        const char* mode;
        std::uint32_t type = kCaption;
    };
    // opened is the source the dialog is opened on, and caption and xds are the sources expected
    // checked. The opened record's mode decides which member it is, and any other caption-type
    // stream becomes its partner. A row without a stream sorts both by the 0x0400 mode bit.
    const struct {
        const char* what;
        std::vector<Stream> streams;
        int opened;
        int caption;
        int xds;
    } cases[] = {
        {"caption member with its XDS partner",
         {{DataSource::LAN2, "0x0000"}, {DataSource::LAN3, "0x0400"}},
         DataSource::LAN2,
         DataSource::LAN2,
         DataSource::LAN3},
        {"XDS member: the other is the caption member whatever its mode",
         {{DataSource::LAN3, "0x0400"}, {DataSource::LAN5, "0x0401"}},
         DataSource::LAN3,
         DataSource::LAN5,
         DataSource::LAN3},
        {"caption member: the other is the XDS member whatever its mode",
         {{DataSource::LAN2, "0x0001"}, {DataSource::LAN4, "0x0000"}},
         DataSource::LAN2,
         DataSource::LAN2,
         DataSource::LAN4},
        {"a row without a stream: each partner by its mode",
         {{DataSource::LAN6, "0x0400"}, {DataSource::LAN1, "0x0000"}},
         DataSource::None,
         DataSource::LAN1,
         DataSource::LAN6},
        {"a lone caption stream; the output port is no partner",
         {{DataSource::LAN2, "0x0000"}, {DataSource::LAN7, "0x0000", kCaptionOutputStreamType}},
         DataSource::LAN2,
         DataSource::LAN2,
         DataSource::None},
        {"nothing yet", {}, DataSource::None, DataSource::None, DataSource::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // clearStreams comes first so one row's streams do not leak into the next; open() then
        // destroys the previous row's editor.
        clearStreams();
        for (const Stream& s : c.streams) {
            captionStream(s.source, s.mode);
            // Overrides the type captionStream set. For example, LAN7 becomes the output
            // reservation, which must not be taken as the XDS partner.
            record(s.source).streamType = s.type;
        }
        open(c.opened);
        EXPECT_EQ(checkedSource(form(), false), c.caption);
        EXPECT_EQ(checkedSource(form(), true), c.xds);
        // Without captions the XDS stream cannot be chosen.
        const bool xdsUsable = c.caption != DataSource::None;
        EXPECT_EQ(form().enabled(res::kXdsGroupId), xdsUsable);
        EXPECT_EQ(form().enabled(xdsSourceButtonId(DataSource::LAN8)), xdsUsable);
        EXPECT_EQ(form().enabled(xdsSourceButtonId(DataSource::None)), xdsUsable);
        // LAN buttons are labelled with their port numbers: LAN1 reads "Port 2001" and LAN8 "Port
        // 2008".
        EXPECT_EQ(form().control(sourceButtonId(DataSource::LAN1)).label, "Port 2001");
        EXPECT_EQ(form().control(xdsSourceButtonId(DataSource::LAN8)).label, "Port 2008");
        stream->end(0);
    }
}

// Echo and the input mode are the caption member's, Echo Commands the XDS member's; a new pair
// opens with everything off.
TEST_F(CaptionTest, OpeningShowsEchoInputModeAndEchoCommands) {
    // The caption member LAN2 has echo and field marking on, and the XDS member LAN3 has echo off.
    // Echo and input mode read LAN2, while Echo Commands reads LAN3's echo, so it shows Off.
    pair();
    record(DataSource::LAN2).echo = "ON";
    record(DataSource::LAN2).field_marked = "ON";
    record(DataSource::LAN3).echo = "OFF";
    open(DataSource::LAN2);
    EXPECT_TRUE(form().checked(res::kEchoOnId));
    EXPECT_TRUE(form().checked(res::kFieldMarkedInputId));
    EXPECT_TRUE(form().checked(res::kEchoCommandsOffId));
    stream->end(0);

    // With every stream cleared and the dialog opened on None, each radio group shows its off or
    // "no source" choice.
    clearStreams();
    open(DataSource::None);
    EXPECT_TRUE(form().checked(res::kEchoOffId));
    EXPECT_TRUE(form().checked(res::kNormalInputId));
    EXPECT_TRUE(form().checked(res::kEchoCommandsOffId));
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::None)));
    EXPECT_TRUE(form().checked(xdsSourceButtonId(DataSource::None)));
}

// Software 981 before revision E has no XDS stream: its group stays disabled, and its
// "Configure" says why.
TEST_F(CaptionTest, SoftwareWithoutXdsDisablesTheXdsGroup) {
    const struct {
        const char* software;
        char rev;
        bool supported;
    } cases[] = {
        {"47-319-981", 'D', false},
        {"47-319-981", 'E', true},
        {"47-319-995", 'A', true},
    };
    // Serial encoder so the PORT buttons exist. Among these cases, only "47-319-981" at revision D
    // lacks XDS support.
    setEncoderType(0);
    captionStream(DataSource::PORTA, "0x0000");
    captionStream(DataSource::PORTB, "0x0400");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.software) + " " + c.rev);
        session.params.encoder.software = c.software;
        session.params.encoder.Rev = c.rev;
        // Taken per case so shownSince() returns only the warning this case raises.
        const std::size_t seen = host.messages().size();
        open(DataSource::PORTA);
        // Choosing a caption source normally enables the XDS group; here it must not override the
        // software check.
        click(sourceButtonId(DataSource::PORTC));  // a caption source does not enable it
        EXPECT_EQ(checkedSource(form(), false), DataSource::PORTC);
        EXPECT_EQ(form().enabled(res::kXdsGroupId), c.supported);
        EXPECT_EQ(form().enabled(xdsSourceButtonId(DataSource::MODEM)), c.supported);
        EXPECT_EQ(form().enabled(xdsSourceButtonId(DataSource::None)), c.supported);
        // Configure stays enabled even when its group is not, because clicking it is how the
        // warning gets shown.
        EXPECT_TRUE(form().enabled(res::kXdsConfigureId));
        if (!c.supported) {
            click(res::kXdsConfigureId);
            EXPECT_EQ(shownSince(seen),
                      (std::vector<std::string>{
                          "Warning: The encoder being configured does not support the XDS stream "
                          "feature.\r An upgrade is needed to be able to make use of this "
                          "feature."}));
            EXPECT_EQ(host.messages().back().icon, ui::MessageIcon::Information);
        }
        stream->end(0);
    }
}

// The caption member's line, else the XDS member's, else the module's insert line (window bit
// n + 2 for n in 1-15, else 13); only the window's lines count, and the index is the highest line
// less two.
TEST_F(CaptionTest, OpeningFindsTheInsertLine) {
    // Worked rows: caption mask 0x800 is bit 11, index 9. A zero caption mask falls to the XDS
    // member's 0x2000, bit 13, index 11. Module index 5 gives bit 7, 0x80. Indices 0 and 16 lie
    // outside 1-15 and fall back to bit 13. 0xA00 keeps both bits 9 and 11, but the index comes
    // from 11.
    const struct {
        const char* what;
        const char* captionLines;
        const char* xdsLines;
        const char* insertLine;
        std::uint32_t shown;
        const char* index;
    } cases[] = {
        {"the caption member's", "0X00000800", "0X00001000", "3", 0x800, "9"},
        {"the XDS member's", "0X00000000", "0x2000", "3", 0x2000, "11"},
        {"the module's", "0", "0", "5", 0x80, "5"},
        {"the module's highest", "0", "0", "15", 0x20000, "15"},
        {"the module's unknown 0", "0", "0", "0", 0x2000, "11"},
        {"the module's unknown 16", "0", "0", "16", 0x2000, "11"},
        {"several lines: the highest counts", "0x00000A00", "0", "3", 0xA00, "9"},
        {"the window's second line", "0x2", "0", "3", 0x2, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        captionStream(DataSource::LAN2, "0x0000", c.captionLines);
        captionStream(DataSource::LAN3, "0x0400", c.xdsLines);
        caption().insertLine = c.insertLine;
        open(DataSource::LAN2);
        EXPECT_EQ(insertLinesShown(form()), c.shown);
        // Apply must end the dialog before the stored index and masks are read; ASSERT stops the
        // case otherwise.
        click("apply");
        ASSERT_TRUE(stream->ended());
        EXPECT_EQ(caption().insertLine, c.index);
        // The shown mask is written, all checked bits included, to the caption member's field 1
        // and the XDS member's field 2 alike, in maskText's format.
        EXPECT_EQ(record(DataSource::LAN2).field1Lines, maskText(c.shown));
        EXPECT_EQ(record(DataSource::LAN3).field2Lines, maskText(c.shown));
    }
    // No row raises the no-lines or owner prompts, since every shown mask lies inside the window
    // and is free.
    EXPECT_TRUE(host.messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Stream dialog: sources

// LAN2 carries the captions and LAN3 the XDS stream; LAN5 runs NABTS, LAN4 is the caption
// output port ("8"). A refused click leaves the previous choice checked.
TEST_F(CaptionTest, SourceChoiceRules) {
    const struct {
        const char* what;
        std::vector<std::string> clicks;
        int caption;
        int xds;
    } cases[] = {
        {"a free port", {sourceButtonId(DataSource::LAN1)}, DataSource::LAN1, DataSource::LAN3},
        {"a port with a stream",
         {sourceButtonId(DataSource::LAN5)},
         DataSource::LAN2,
         DataSource::LAN3},
        {"the output port", {sourceButtonId(DataSource::LAN4)}, DataSource::LAN2, DataSource::LAN3},
        {"the XDS member's source",
         {sourceButtonId(DataSource::LAN3)},
         DataSource::LAN2,
         DataSource::LAN3},
        {"XDS: a free port",
         {xdsSourceButtonId(DataSource::LAN8)},
         DataSource::LAN2,
         DataSource::LAN8},
        {"XDS: the caption member's source",
         {xdsSourceButtonId(DataSource::LAN2)},
         DataSource::LAN2,
         DataSource::LAN3},
        {"XDS: the output port",
         {xdsSourceButtonId(DataSource::LAN4)},
         DataSource::LAN2,
         DataSource::LAN3},
        {"the XDS member's opening source once it has moved",
         {xdsSourceButtonId(DataSource::LAN8), sourceButtonId(DataSource::LAN3)},
         DataSource::LAN3,
         DataSource::LAN8},
        {"XDS: no source keeps the captions",
         {xdsSourceButtonId(DataSource::None)},
         DataSource::LAN2,
         DataSource::None},
        {"no source for the captions ends the pair",
         {sourceButtonId(DataSource::None)},
         DataSource::None,
         DataSource::None},
    };
    // Shared setup for every row: LAN5 runs NABTS, LAN4 holds the output reservation type, and
    // outPort "8" is the code this fixture pairs with LAN4.
    pair();
    record(DataSource::LAN5).streamType = kNabts;
    record(DataSource::LAN4).streamType = kCaptionOutputStreamType;
    caption().outPort = "8";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row reopens on LAN2 with the pair intact, because no row clicks Apply.
        open(DataSource::LAN2);
        for (const std::string& id : c.clicks) {
            click(id);
        }
        EXPECT_EQ(checkedSource(form(), false), c.caption);
        EXPECT_EQ(checkedSource(form(), true), c.xds);
        // The XDS group follows the caption choice live. Only the last row drops the captions,
        // which also clears the XDS choice to None and disables the group.
        EXPECT_EQ(form().enabled(res::kXdsGroupId), c.caption != DataSource::None);
        stream->end(0);
    }
    // The output port is refused for its code even before the port is marked.
    record(DataSource::LAN4).streamType = 0;
    open(DataSource::LAN2);
    click(sourceButtonId(DataSource::LAN4));
    EXPECT_EQ(checkedSource(form(), false), DataSource::LAN2);
    EXPECT_TRUE(host.messages().empty());
}

// The buttons of a source kind are taken only on an encoder of that kind (as the KVX block said);
// "Configure" sets up the serial input a member has.
TEST_F(CaptionTest, SerialSourcesNeedASerialEncoder) {
    // Serial encoder with captions on PORTA and no XDS member, so at first only the caption
    // Configure is enabled.
    setEncoderType(0);
    captionStream(DataSource::PORTA, "0x0000");
    open(DataSource::PORTA);
    EXPECT_TRUE(form().enabled(res::kCaptionConfigureId));
    EXPECT_FALSE(form().enabled(res::kXdsConfigureId));  // no XDS source yet
    click(xdsSourceButtonId(DataSource::MODEM));
    EXPECT_EQ(checkedSource(form(), true), DataSource::MODEM);
    EXPECT_TRUE(form().enabled(res::kXdsConfigureId));
    // Dropping the captions also clears the XDS choice, so both Configure buttons are disabled.
    click(sourceButtonId(DataSource::None));
    EXPECT_FALSE(form().enabled(res::kCaptionConfigureId));
    EXPECT_FALSE(form().enabled(res::kXdsConfigureId));
    stream->end(0);

    // The template is the serial one, but the encoder reported itself a LAN encoder.
    session.params.programEncType = 1;
    open(DataSource::PORTA);
    click(sourceButtonId(DataSource::PORTB));
    EXPECT_EQ(checkedSource(form(), false), DataSource::PORTA);
}

// Each "Configure" opens "Serial Port Configuration" for its member's port as the caption
// module's: its modem input runs with 8 data bits, no parity and 1 stop bit only.
TEST_F(CaptionTest, ConfigureSetsUpTheMembersSerialPorts) {
    setEncoderType(0);
    // Captions run on the modem with Even parity and 7-bit words; XDS runs on PORTC at 9600 baud.
    captionStream(DataSource::MODEM, "0x0000");
    captionStream(DataSource::PORTC, "0x0400");
    record(DataSource::MODEM).parity = "Even";
    record(DataSource::MODEM).wordSize = 7;
    record(DataSource::PORTC).baud = "9600";
    open(DataSource::MODEM);
    // The script drives the nested dialogs. The modem's parity list offers only "None", while
    // PORTC's offers all three. The XDS port is applied at 19200, and control returns to the
    // stream dialog, which stays open.
    runScript(
        "click @captionConfigure\n"
        "expect dialog \"Serial Port Configuration\"\n"
        "expect items @parity \"None\"\n"
        "click \"Cancel\"\n"
        "click @xdsConfigure\n"
        "expect dialog \"Serial Port Configuration\"\n"
        "expect items @parity \"Even\" \"Odd\" \"None\"\n"
        "choose @baud \"19200\"\n"
        "click \"Apply\"\n"
        "expect dialog \"Caption Stream Configuration\"\n");
    // After a Cancel, the modem record reads parity None and 8-bit words, so these values do not
    // wait on that dialog's Apply. PORTC's baud, by contrast, comes from its Apply.
    EXPECT_EQ(record(DataSource::MODEM).parity, "None");
    EXPECT_EQ(record(DataSource::MODEM).wordSize, 8);
    EXPECT_EQ(record(DataSource::PORTC).baud, "19200");
    EXPECT_FALSE(stream->ended());
}

// ---------------------------------------------------------------------------------------------
// Caption line owners

TEST(CaptionLineConflict, OwnersInTheEncodersOrder) {
    // The expected owner texts, spelled as the code emits them. A case expects the first owner
    // found, or an empty string when window bit 11 is free.
    const std::string stream = "Line number currently in use by an encoder stream";
    const std::string aux = "Line number currently used for an auxillary line";
    const std::string ndbs = "Line number currently used for NDBS BERT data";
    const std::string wdbs = "Line number currently used for WDBS BERT data";
    const std::string wdbs2 = "Line number currently used for WST X31 / IETF BERT data";
    const std::string vitc = "Line number currently used for VITC data";
    using Setup = std::function<void(Parameters&)>;
    // Each helper returns a setup closure that copies its arguments, so a case can list several
    // owners and apply them in order to a fresh Parameters.
    const auto lines = [](int source, std::uint32_t type, const char* field1, const char* field2) {
        return [=](Parameters& p) {
            StreamSettings& r = streamSettingsFor(p, source);
            r.streamType = type;
            r.field1Lines = field1;
            r.field2Lines = field2;
        };
    };
    const auto bert = [](ModuleKind kind, const char* field1, const char* field2) {
        return [=](Parameters& p) {
            moduleSettingsFor(p, kind)->BERTLinesField1 = field1;
            moduleSettingsFor(p, kind)->BERTLinesField2 = field2;
        };
    };
    // line1 and line2 are VITC line numbers; -1 leaves a slot unused.
    const auto vitcLines = [](std::uint32_t enabled, int line1, int line2) {
        return [=](Parameters& p) {
            ModuleSettings& v = *moduleSettingsFor(p, ModuleKind::VITC);
            v.vitc_enabled = enabled;
            v.line1 = line1;
            v.line2 = line2;
        };
    };
    const auto auxLines = [](const char* field1, const char* field2) {
        return [=](Parameters& p) {
            p.encoder.auxLinesField1 = field1;
            p.encoder.auxLinesField2 = field2;
        };
    };
    // The ordered pairs at the end fix the search order: streams before the auxiliary input, the
    // auxiliary input before BERT lines, BERT before VITC, and every field-1 owner before any
    // field-2 owner. That is why a NABTS field-2 use loses to WST BERT on field 1.
    const struct {
        const char* what;
        std::vector<Setup> setup;
        std::string message;  // "" for free
    } cases[] = {
        {"free", {}, ""},
        {"a NABTS stream, field 1", {lines(DataSource::LAN5, kNabts, "0x800", "0")}, stream},
        {"a NABTS stream, field 2", {lines(DataSource::LAN5, kNabts, "0", "0x800")}, stream},
        {"a stream on the test source", {lines(DataSource::BTEST, 0x400, "0x800", "0")}, stream},
        {"another stream's other line", {lines(DataSource::LAN5, kNabts, "0x400", "0x1000")}, ""},
        {"a caption stream shares", {lines(DataSource::LAN5, kCaption, "0x800", "0x800")}, ""},
        {"the output port never conflicts",
         {lines(DataSource::LAN5, kCaptionOutputStreamType, "0x800", "0x800")},
         ""},
        {"the caption member's own source is not looked at",
         {lines(DataSource::LAN2, kNabts, "0x800", "0x800")},
         ""},
        {"auxiliary line, field 1", {auxLines("0x800", "0")}, aux},
        {"auxiliary line, field 2 only", {auxLines("0", "0x800")}, aux},
        {"NABTS BERT", {bert(ModuleKind::NDBS, "0X800", "0")}, ndbs},
        {"WST BERT, field 2", {bert(ModuleKind::WDBS, "0", "0X800")}, wdbs},
        {"WST IDL BERT", {bert(ModuleKind::WDBS2, "0X800", "0")}, wdbs2},
        {"VITC line 1", {vitcLines(1, 11, -1)}, vitc},
        {"VITC line 2", {vitcLines(1, 18, 11)}, vitc},
        {"VITC off", {vitcLines(0, 11, 11)}, ""},
        {"VITC outside the window", {vitcLines(1, 18, -1)}, ""},
        {"a stream before the auxiliary input",
         {auxLines("0x800", "0"), lines(DataSource::LAN5, kNabts, "0x800", "0")},
         stream},
        {"the auxiliary input before the BERT lines",
         {bert(ModuleKind::NDBS, "0x800", "0"), auxLines("0x800", "0")},
         aux},
        {"every owner of field 1 before field 2",
         {lines(DataSource::LAN5, kNabts, "0", "0x800"), bert(ModuleKind::WDBS, "0x800", "0")},
         wdbs},
        {"BERT lines before VITC",
         {vitcLines(1, 11, -1), bert(ModuleKind::WDBS2, "0x800", "0")},
         wdbs2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parameters params;
        for (const Setup& setup : c.setup) {
            setup(params);
        }
        // Asks about window bit 11 (mask 0x800) with LAN2 as the caption member's source, which is
        // why a stream on LAN2 is not reported. Caption-type and output-type streams never own the
        // line, but BTEST's stream does.
        const auto conflict = captionLineConflict(params, 1u << 11, DataSource::LAN2);
        // An empty optional is written as "" so free and conflicting cases compare in one
        // expression.
        EXPECT_EQ(conflict ? std::string(*conflict) : std::string(), c.message);
    }
}

// A refused line shows its owner once and stays refused while the dialog is open; the line
// chosen before stays chosen.
TEST_F(CaptionTest, InsertLineClicksCheckTheOwners) {
    // The auxiliary field-2 bit 0x200 owns window bit 9, while the pair starts on bit 11.
    pair();
    session.params.encoder.auxLinesField2 = "0x00000200";  // window line 9 of field 2
    open(DataSource::LAN2);
    // The first refused click shows the error; the second is refused silently. Either way the
    // choice stays on 0x800.
    click(insertLineId(9));
    EXPECT_EQ(insertLinesShown(form()), 0x800u);
    click(insertLineId(9));
    EXPECT_EQ(insertLinesShown(form()), 0x800u);
    EXPECT_EQ(
        shown(),
        (std::vector<std::string>{"Error: Line number currently used for an auxillary line"}));
    EXPECT_EQ(host.messages().front().icon, ui::MessageIcon::Error);
    // Freed meanwhile, the line stays refused until the dialog opens again.
    session.params.encoder.auxLinesField2 = "0";
    click(insertLineId(9));
    EXPECT_EQ(insertLinesShown(form()), 0x800u);
    // A free line replaces the previous one, since only one insert line is kept: 0x1000 alone,
    // stored as index 10 after Apply.
    click(insertLineId(12));
    EXPECT_EQ(insertLinesShown(form()), 0x1000u);
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(caption().insertLine, "10");
    EXPECT_EQ(shown().size(), 1u);

    // A new dialog forgets the refusal and accepts bit 9.
    open(DataSource::LAN2);
    click(insertLineId(9));
    EXPECT_EQ(insertLinesShown(form()), 0x200u);
}

// The window's first line is never offered; its second counts as index 0, its last as 15. Lines
// below 6 are disabled.
TEST_F(CaptionTest, InsertLineButtonsFollowTheWindow) {
    pair();
    session.params.encoder.insertBlock = "1";
    open(DataSource::LAN2);
    EXPECT_EQ(form().control(insertLineId(0)).label, "Line 13");
    EXPECT_EQ(form().control(insertLineId(17)).label, "Line 30");
    EXPECT_FALSE(form().enabled(insertLineId(0)));
    // Bit 1 is the lowest usable choice and maps to index 0, stored as mask "0X00000002". Bit 17
    // gives index 15.
    click(insertLineId(1));
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(caption().insertLine, "0");
    EXPECT_EQ(record(DataSource::LAN2).field1Lines, "0X00000002");

    open(DataSource::LAN2);
    click(insertLineId(17));
    click("apply");
    EXPECT_EQ(caption().insertLine, "15");

    // In 525-line mode the window's first two lines are not offered, and not kept.
    session.params.encoder.insertBlock = "0";
    session.params.encoder.line625 = 0;
    // Bits 0, 1 and 11 are stored, but only bit 11 is shown. Apply writes 0X00000800 with index 9,
    // dropping the two bits the dialog does not offer.
    record(DataSource::LAN2).field1Lines = "0x00000803";
    open(DataSource::LAN2);
    EXPECT_FALSE(form().has(insertLineId(1)));
    EXPECT_EQ(form().control(insertLineId(2)).label, "Line 10");
    EXPECT_TRUE(form().enabled(insertLineId(2)));
    EXPECT_EQ(insertLinesShown(form()), 0x800u);
    click("apply");
    EXPECT_EQ(record(DataSource::LAN2).field1Lines, "0X00000800");
    EXPECT_EQ(caption().insertLine, "9");
}

// ---------------------------------------------------------------------------------------------
// Stream dialog: Apply, Cancel

TEST_F(CaptionTest, ApplyStoresBothMembersAndTheInsertLine) {
    // LAN3 is opened as the XDS member. LAN2 is taken as the caption member even though its mode
    // also carries 0x0400.
    pair();
    // Opened on the XDS member, the other stream is the caption member whatever its mode: the
    // XDS bit is the XDS member's alone.
    record(DataSource::LAN2).mode = "0x0401";
    record(DataSource::LAN3).mode = "0x0402";
    record(DataSource::LAN2).group = 0;
    record(DataSource::LAN3).priority = 4;
    // The clicks turn on echo, field-marked input and Echo Commands, and choose window bit 14.
    open(DataSource::LAN3);
    click(res::kEchoOnId);
    click(res::kFieldMarkedInputId);
    click(res::kEchoCommandsOnId);
    click(insertLineId(14));
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(stream->result(), CaptionStreamEditor::kStored);
    EXPECT_TRUE(host.messages().empty());
    const StreamSettings& captions = record(DataSource::LAN2);
    EXPECT_EQ(captions.streamType, kCaption);
    // The caption member's mode loses the 0x0400 bit and keeps its low bits, so 0x0401 becomes
    // 0x0001. The XDS member's 0x0402 is kept as it was.
    EXPECT_EQ(captions.mode, "0x0001");
    EXPECT_EQ(captions.echo, "ON");
    EXPECT_EQ(captions.field_marked, "ON");
    // group is rewritten to 1 on the caption member; the XDS member's priority 4 is untouched.
    EXPECT_EQ(captions.group, 1);
    EXPECT_EQ(captions.field1Lines, "0X00004000");
    EXPECT_EQ(captions.field2Lines, "0X00004000");
    const StreamSettings& xds = record(DataSource::LAN3);
    EXPECT_EQ(xds.streamType, kCaption);
    EXPECT_EQ(xds.mode, "0x0402");
    // The XDS member's echo comes from Echo Commands, which was turned on. Its field marking stays
    // OFF because the input mode belongs to the caption member.
    EXPECT_EQ(xds.echo, "ON");
    EXPECT_EQ(xds.field_marked, "OFF");
    EXPECT_EQ(xds.priority, 4);
    EXPECT_EQ(xds.field1Lines, "0X00004000");
    EXPECT_EQ(xds.field2Lines, "0X00004000");
    // Bit 14 is mask 0X00004000 in both fields of both members, and index 12 in the module.
    EXPECT_EQ(caption().insertLine, "12");
    // A stream dialog sends nothing.
    EXPECT_TRUE(events.empty());
}

// A member that moves leaves its opening source; a new pair takes the module's line.
TEST_F(CaptionTest, ApplyMovesAndCreatesMembers) {
    pair();
    open(DataSource::LAN2);
    // With XDS dropped and the captions moved to LAN6, both opening sources lose their type, and
    // LAN6 carries the pair's old mask 0X00000800.
    click(xdsSourceButtonId(DataSource::None));
    click(sourceButtonId(DataSource::LAN6));
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(record(DataSource::LAN2).streamType, 0u);
    EXPECT_EQ(record(DataSource::LAN3).streamType, 0u);
    EXPECT_EQ(record(DataSource::LAN6).streamType, kCaption);
    EXPECT_EQ(record(DataSource::LAN6).field1Lines, "0X00000800");

    clearStreams();
    open(DataSource::None);
    // A new pair is built from a row without a stream: LAN1 gets caption mode 0x0000, LAN7 the XDS
    // mode 0x0400, and echo stays OFF because the dialog opened with everything off.
    click(sourceButtonId(DataSource::LAN1));
    click(xdsSourceButtonId(DataSource::LAN7));
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(record(DataSource::LAN1).streamType, kCaption);
    EXPECT_EQ(record(DataSource::LAN1).mode, "0x0000");
    // The module's line, index 9 since the first "Apply".
    EXPECT_EQ(record(DataSource::LAN1).field1Lines, "0X00000800");
    EXPECT_EQ(record(DataSource::LAN7).streamType, kCaption);
    EXPECT_EQ(record(DataSource::LAN7).mode, "0x0400");
    EXPECT_EQ(record(DataSource::LAN7).echo, "OFF");
    EXPECT_TRUE(host.messages().empty());
}

// Opened on a row without a stream, an XDS stream without captions cannot be chosen, and is
// stored without a stream.
TEST_F(CaptionTest, AnXdsStreamWithoutCaptionsIsStoredAsNone) {
    // Only an XDS-mode stream exists. Opened on None, the dialog shows LAN3 in the XDS group but
    // no source in the caption group.
    captionStream(DataSource::LAN3, "0x0400");
    open(DataSource::None);
    EXPECT_EQ(checkedSource(form(), true), DataSource::LAN3);
    click("apply");
    ASSERT_TRUE(stream->ended());
    // Without captions, the XDS member is written with type 0 but keeps its mode text.
    EXPECT_EQ(record(DataSource::LAN3).streamType, 0u);
    EXPECT_EQ(record(DataSource::LAN3).mode, "0x0400");
}

TEST_F(CaptionTest, ApplyWithoutSourcesSaysWhatGoesOnInserting) {
    // Every prompt opens with this head. The middle sentence names what keeps inserting: constant
    // data when tsid_on or vchip_on is ON or text_channel is nonzero, bridging when mode is
    // "bridge".
    const std::string head = "No Data Source: Warning : No Data Source Selected\n";
    const struct {
        const char* what;
        std::function<void(ModuleSettings&)> setup;
        std::string question;
    } cases[] = {
        {"nothing goes on", [](ModuleSettings&) {}, head + "Do you wish to continue?"},
        {"constant data: the TSID", [](ModuleSettings& m) { m.tsid_on = "ON"; },
         head + "Constant Data Insertion is still active and will continue to insert data.\n"
                "Do you wish to continue?"},
        {"constant data: the URL", [](ModuleSettings& m) { m.text_channel = "2"; },
         head + "Constant Data Insertion is still active and will continue to insert data.\n"
                "Do you wish to continue?"},
        {"bridging", [](ModuleSettings& m) { m.mode = "bridge"; },
         head + "Bridging is still active and will continue to insert data.\n"
                "Do you wish to continue?"},
        {"both",
         [](ModuleSettings& m) {
             m.vchip_on = "ON";
             m.mode = "bridge";
         },
         head + "Constant Data Insertion and Bridging are still active and will continue to "
                "insert data.\nDo you wish to continue?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearStreams();
        pair();
        // caption() persists between cases, so the four fields a case may change are reset before
        // its own setup.
        caption().tsid_on = "OFF";
        caption().vchip_on = "OFF";
        caption().text_channel = "0";
        caption().mode = "transparent";
        c.setup(caption());
        // The snapshot lets the No answer be shown to leave every parameter untouched and the
        // dialog open.
        const Parameters before = session.params;
        const std::size_t seen = host.messages().size();
        open(DataSource::LAN2);
        click(sourceButtonId(DataSource::None));
        // Each answer is queued before the click that raises the prompt. The same question is
        // asked again on the second Apply, hence two copies in the messages.
        host.queueAnswer(MessageAnswer::No);
        click("apply");
        EXPECT_FALSE(stream->ended());
        EXPECT_TRUE(session.params == before);
        host.queueAnswer(MessageAnswer::Yes);
        click("apply");
        EXPECT_TRUE(stream->ended());
        EXPECT_EQ(shownSince(seen), (std::vector<std::string>{c.question, c.question}));
        EXPECT_EQ(record(DataSource::LAN2).streamType, 0u);
        EXPECT_EQ(record(DataSource::LAN3).streamType, 0u);
    }
}

// A stored line outside the window is no line: "Apply" asks first, then stores none and keeps
// the module's insert line.
TEST_F(CaptionTest, ApplyWithoutALineAsksFirst) {
    // Mask 0x40000 is bit 18, past the window's 18 bits, so no insert line is shown.
    captionStream(DataSource::LAN2, "0x0000", "0x40000");
    caption().insertLine = "7";
    const Parameters before = session.params;
    open(DataSource::LAN2);
    EXPECT_EQ(insertLinesShown(form()), 0u);
    host.queueAnswer(MessageAnswer::No);
    click("apply");
    EXPECT_FALSE(stream->ended());
    // No keeps the dialog open and stores nothing.
    EXPECT_TRUE(session.params == before);
    host.queueAnswer(MessageAnswer::Yes);
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "No Lines: Warning : No Lines Enabled\nDo you wish to continue?",
                           "No Lines: Warning : No Lines Enabled\nDo you wish to continue?"}));
    // Yes stores an empty mask and leaves the module's insertLine "7" as it was.
    EXPECT_EQ(record(DataSource::LAN2).field1Lines, "0X00000000");
    EXPECT_EQ(caption().insertLine, "7");
}

TEST_F(CaptionTest, CancelAndTheCloseBoxChangeNothing) {
    // pair() restores the records on each pass. Every kind of choice is changed before leaving, so
    // any leak would show in the comparison.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        pair();
        const Parameters before = session.params;
        open(DataSource::LAN2);
        click(sourceButtonId(DataSource::LAN6));
        click(xdsSourceButtonId(DataSource::None));
        click(insertLineId(15));
        click(res::kEchoOnId);
        if (closeBox) {
            host.close(*stream);
        } else {
            click("cancel");
        }
        EXPECT_TRUE(stream->ended());
        // Both ways out give kCancelled and leave params equal to the snapshot.
        EXPECT_EQ(stream->result(), CaptionStreamEditor::kCancelled);
        EXPECT_TRUE(session.params == before);
    }
}

// ---------------------------------------------------------------------------------------------
// General dialog

TEST_F(CaptionTest, GeneralModuleConfigurationBracketsTheGeneralDialog) {
    // The general dialog is opened from the stream dialog. mark() comes after the stream dialog
    // opens, so the writes below are only those of the general dialog's two visits.
    pair();
    open(DataSource::LAN2);
    mark();
    runScript(
        "click @generalModule\n"
        "expect dialog \"General Caption Parameters\"\n"
        "click @exit\n"
        "expect dialog \"Caption Stream Configuration\"\n"
        "click @generalModule\n"
        "close\n"
        "expect dialog \"Caption Stream Configuration\"\n");
    // Each opening writes Setup and CAP at tick 0, then the two sample-line fields as zero at 500
    // and 1000. Exit then writes EndCAP at 1500 and EndSetup at 2000.
    const std::vector<LinkEvent> opening{written(0, "Setup\r\n"), written(0, "CAP\r\n"),
                                         written(500, "LinesField1=0x0000\r\n"),
                                         written(1000, "LinesField2=0x0000\r\n")};
    std::vector<LinkEvent> expected = opening;
    expected.push_back(written(1500, "EndCAP\r\n"));
    expected.push_back(written(2000, "EndSetup\r\n"));
    // The second visit repeats the opening shifted by 2000 ticks. The close box then writes EndCAP
    // and EndSetup together at 3500, which is also the total elapsed.
    for (LinkEvent event : opening) {
        event.tick += 2000;
        expected.push_back(event);
    }
    expected.push_back(written(3500, "EndCAP\r\n"));
    expected.push_back(written(3500, "EndSetup\r\n"));
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(elapsed(), 3500u);
    // Neither way out of the general dialog closes the stream dialog.
    EXPECT_FALSE(stream->ended());
}

TEST_F(CaptionTest, GeneralDialogOpensOnTheCapRecord) {
    // Rows map the CAP record to checked buttons: decodeLine n checks upstream index n, outPort
    // "6" checks LAN2 and "3" PORTC, mode "bridge" checks Bridging, outField 1/2/3 picks
    // Field1/Field2/Both, and marked "ON" picks field-marked output.
    const struct {
        const char* what;
        const char* decodeLine;
        const char* outPort;
        const char* mode;
        const char* outField;
        const char* marked;
        std::string upstream;  // "" for none
        std::string output;
        std::string startup;
        std::string field;
        std::string protocol;
    } cases[] = {
        {"stored values", "3", "6", "bridge", "3", "ON", res::upstreamLineId(3),
         sourceButtonId(DataSource::LAN2), "bridging", "outBoth", "outputFieldMarked"},
        {"serial port, field 2", "15", "3", "transparent", "2", "OFF", res::upstreamLineId(15),
         sourceButtonId(DataSource::PORTC), "transparent", "outField2", "outputRaw"},
        {"values the encoder does not define", "16", "4", "", "7", "", "", "noOutput",
         "transparent", "outField1", "outputRaw"},
        {"no output", "0", "-1", "bridge-x", "1", "ONE", res::upstreamLineId(0), "noOutput",
         "bridging", "outField1", "outputFieldMarked"},
    };
    // Worked fallbacks: decodeLine 16, outPort 4, an empty mode, outField 7 and an empty marked
    // give no upstream line, No Output, Transparent, Field1 and Raw. outPort -1 gives No Output,
    // while "bridge-x" and "ONE" still show Bridging and Field Marked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        caption().decodeLine = c.decodeLine;
        caption().outPort = c.outPort;
        caption().mode = c.mode;
        caption().outField = c.outField;
        caption().marked = c.marked;
        openGeneral();
        for (int index = 0; index < res::kUpstreamLines; ++index) {
            EXPECT_EQ(generalForm().checked(res::upstreamLineId(index)),
                      res::upstreamLineId(index) == c.upstream);
        }
        for (const std::string& id : {c.output, c.startup, c.field, c.protocol}) {
            EXPECT_TRUE(generalForm().checked(id)) << id;
        }
        // 255 amplitude entries, and 41 start entries, one for each start value from minStart 22
        // to maxStart 62. 0x34 shows as "20.4", and startTime 42, the nominal value, shows as
        // actualNominalStart.
        EXPECT_EQ(generalForm().items(res::kCaptionAmplitudeListId).size(), 255u);
        EXPECT_EQ(generalForm().selectedText(res::kCaptionAmplitudeListId), "20.4");  // 0x34
        EXPECT_EQ(generalForm().items(res::kCaptionStartTimeListId).size(), 41u);
        EXPECT_EQ(generalForm().selectedText(res::kCaptionStartTimeListId), "10.65");
        general->end(0);
    }
}

// The line buttons read the encoder's window; the output's LAN buttons read their ports.
TEST_F(CaptionTest, GeneralDialogLabelsItsButtons) {
    session.params.encoder.insertBlock = "2";
    openGeneral();
    EXPECT_EQ(generalForm().control(sampleLineId(2)).label, "Line 23");
    EXPECT_EQ(generalForm().control(res::upstreamLineId(15)).label, "Line 38");
    EXPECT_EQ(generalForm().control(sourceButtonId(DataSource::LAN3)).label, "Port 2003");
}

// Over the LAN the sample-data generator cannot be driven: its buttons are disabled.
TEST_F(CaptionTest, SampleLinesNeedTheSerialLine) {
    // Without a serial link, every sample button from kFirstSampleBit up is disabled;
    // connectSerial() enables them for the next dialog.
    openGeneral();
    for (int bit = res::kFirstSampleBit; bit < res::kWindowLines; ++bit) {
        EXPECT_FALSE(generalForm().enabled(sampleLineId(bit)));
    }
    general->end(0);
    connectSerial();
    openGeneral();
    for (int bit = res::kFirstSampleBit; bit < res::kWindowLines; ++bit) {
        EXPECT_TRUE(generalForm().enabled(sampleLineId(bit)));
    }
}

// A sample line on the auxiliary input is warned about by the button's position, whatever line
// it shows, and the click after the warning is swallowed. "Apply" sends the line last clicked.
TEST_F(CaptionTest, SampleLinesWarnAboutTheAuxiliaryInput) {
    // insertBlock "1", with auxiliary bit 2 in field 1 and bit 17 in field 2.
    setEncoderType(0);
    connectSerial();
    session.params.encoder.insertBlock = "1";
    session.params.encoder.auxLinesField1 = "0x00000004";  // bit 2
    session.params.encoder.auxLinesField2 = "0x00020000";  // bit 17
    openGeneral(DataSource::PORTA, DataSource::None);
    // Marks, applies and returns the two LinesField writes, which are the third and fourth of
    // Apply's four; any other count returns "?".
    const auto applied = [this]() {
        mark();
        clickGeneral("apply");
        const std::vector<LinkEvent> lines = sent();
        return lines.size() == 4 ? lines[2].bytes + lines[3].bytes : std::string("?");
    };
    // Bit 9 is free: it is checked and sent as 0x0200 in both fields.
    clickGeneral(sampleLineId(9));
    EXPECT_TRUE(generalForm().checked(sampleLineId(9)));
    EXPECT_EQ(applied(), "LinesField1=0x0200\r\nLinesField2=0x0200\r\n");

    clickGeneral(sampleLineId(17));
    EXPECT_FALSE(generalForm().checked(sampleLineId(17)));
    EXPECT_FALSE(generalForm().checked(sampleLineId(9)));
    // The click right after a warning is ignored. Apply still sends bit 17, the last line clicked,
    // even though no button shows checked; the hex keeps at least four digits.
    clickGeneral(sampleLineId(5));  // swallowed
    EXPECT_FALSE(generalForm().checked(sampleLineId(5)));
    EXPECT_EQ(applied(), "LinesField1=0x20000\r\nLinesField2=0x20000\r\n");
    clickGeneral(sampleLineId(5));
    EXPECT_TRUE(generalForm().checked(sampleLineId(5)));
    clickGeneral(sampleLineId(2));
    clickGeneral(sampleLineId(2));  // swallowed
    EXPECT_FALSE(generalForm().checked(sampleLineId(2)));
    clickGeneral(sampleLineId(2));
    EXPECT_EQ(generalForm().control(sampleLineId(2)).label, "Line 15");
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Auxillary line conflict: Conflicting auxillary input on line 25",
                           "Auxillary line conflict: Conflicting auxillary input on line 10",
                           "Auxillary line conflict: Conflicting auxillary input on line 10"}));
    EXPECT_EQ(host.messages().front().icon, ui::MessageIcon::Warning);
}

TEST_F(CaptionTest, ApplySendsTheWaveformAndStoresTheModule) {
    // The serial link enables the sample buttons, the serial encoder gives the PORT outputs, and
    // revision G enables the parity box.
    connectSerial();
    setEncoderType(0);
    session.params.encoder.Rev = 'G';
    openGeneral(DataSource::PORTA, DataSource::None);
    EXPECT_TRUE(generalForm().enabled(res::kParityCheckId));
    // Choices are made by index. Amplitude index 0xFE becomes "0xfe", and start index 0 becomes
    // startTime 22, the low end of the range.
    host.choose(*general, res::kCaptionAmplitudeListId, 0xFE);
    host.choose(*general, res::kCaptionStartTimeListId, 0);
    // Sample bit 3 gives 0x0008, and upstream index 7 is stored as decodeLine "7".
    clickGeneral(sampleLineId(3));
    clickGeneral(res::upstreamLineId(7));
    clickGeneral(sourceButtonId(DataSource::PORTB));
    clickGeneral(res::kOutField2Id);
    clickGeneral(res::kMarkedOutputId);
    clickGeneral(res::kBridgingId);
    clickGeneral(res::kParityCheckId);
    mark();
    clickGeneral("apply");
    // Apply writes amplitude, start time and both sample fields 500 ticks apart, then waits 500
    // more, 2000 in all, and leaves the dialog open.
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "amplitude=0xfe\r\n"),
                                              written(500, "startTime=22\r\n"),
                                              written(1000, "LinesField1=0x0008\r\n"),
                                              written(1500, "LinesField2=0x0008\r\n")}));
    EXPECT_EQ(elapsed(), 2000u);
    EXPECT_FALSE(general->ended());
    const ModuleSettings& cap = caption();
    EXPECT_EQ(cap.amplitude, "0xfe");
    EXPECT_EQ(cap.startTime, "22");
    // PORTB is stored as outPort "2" and Field2 as outField "2"; Bridging becomes mode "bridge".
    EXPECT_EQ(cap.outPort, "2");
    EXPECT_EQ(cap.outField, "2");
    EXPECT_EQ(cap.parity_check, "ON");
    EXPECT_EQ(cap.marked, "ON");
    EXPECT_EQ(cap.decodeLine, "7");
    EXPECT_EQ(cap.mode, "bridge");

    // Both fields are always sent field marked; "Nominal" changes only the lists.
    clickGeneral(res::kRawOutputId);
    clickGeneral(res::kOutBothFieldsId);
    EXPECT_TRUE(generalForm().checked(res::kMarkedOutputId));
    // Nominal moves the lists to start 42 ("10.65") and amplitude 0x32 ("19.6"). Apply stores
    // those, along with outField "3", parity OFF after the second toggle, and transparent mode.
    clickGeneral(res::kCaptionNominalId);
    EXPECT_EQ(generalForm().selectedText(res::kCaptionStartTimeListId), "10.65");
    EXPECT_EQ(generalForm().selectedText(res::kCaptionAmplitudeListId), "19.6");  // 0x32
    clickGeneral(res::kParityCheckId);
    clickGeneral(res::kTransparentId);
    clickGeneral("apply");
    EXPECT_EQ(cap.amplitude, "0x32");
    EXPECT_EQ(cap.startTime, "42");
    EXPECT_EQ(cap.outField, "3");
    EXPECT_EQ(cap.marked, "ON");
    EXPECT_EQ(cap.parity_check, "OFF");
    EXPECT_EQ(cap.mode, "transparent");
}

// A stored value the lists do not offer is sent as it reads and kept as its text stands, however
// long: nothing is reformatted past the record's width.
TEST_F(CaptionTest, ApplyKeepsStoredValuesTheListsDoNotOffer) {
    // Values the lists lack: "0xFF" is sent lowercased and "400" as it stands. "fffffff" gains the
    // 0x prefix, and hex "0x7FFFF" is sent as decimal 524287. The record keeps each text exactly.
    const struct {
        const char* amplitude;
        const char* startTime;
        const char* sentAmplitude;
        const char* sentStart;
    } cases[] = {
        {"0xFF", "400", "amplitude=0xff\r\n", "startTime=400\r\n"},
        {"fffffff", "0x7FFFF", "amplitude=0xfffffff\r\n", "startTime=524287\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amplitude);
        caption().amplitude = c.amplitude;
        caption().startTime = c.startTime;
        openGeneral();
        // -1 means no entry is selected, since neither stored value is in its list.
        EXPECT_EQ(generalForm().selection(res::kCaptionAmplitudeListId), -1);
        EXPECT_EQ(generalForm().selection(res::kCaptionStartTimeListId), -1);
        mark();
        clickGeneral("apply");
        const std::vector<LinkEvent> lines = sent();
        // Apply writes four lines; ASSERT guards the indexing below.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].bytes, c.sentAmplitude);
        EXPECT_EQ(lines[1].bytes, c.sentStart);
        EXPECT_EQ(caption().amplitude, c.amplitude);
        EXPECT_EQ(caption().startTime, c.startTime);
        general->end(0);
    }
}

// Up to revision F the parity check cannot be changed; a LAN encoder has no box and keeps the
// stored value.
TEST_F(CaptionTest, TheParityCheckNeedsRevisionG) {
    setEncoderType(0);
    // At revision F the box shows the stored ON but is disabled.
    session.params.encoder.Rev = 'F';
    caption().parity_check = "ON";
    openGeneral(DataSource::PORTA, DataSource::None);
    EXPECT_TRUE(generalForm().checked(res::kParityCheckId));
    EXPECT_FALSE(generalForm().enabled(res::kParityCheckId));
    general->end(0);

    // On a LAN encoder the template has no parity box, and Apply leaves parity_check "ON".
    setEncoderType(1);
    openGeneral();
    clickGeneral("apply");
    EXPECT_EQ(caption().parity_check, "ON");
}

// A port is reserved as soon as it is chosen; the one reserved before is freed. Ports with a
// stream and the stream dialog's two sources are not taken.
TEST_F(CaptionTest, OutputPortsAreReservedAtOnce) {
    pair();
    record(DataSource::LAN5).streamType = kNabts;
    // outPort "6" points at LAN2 while LAN2 carries captions, and the output group still shows
    // LAN2 checked.
    caption().outPort = "6";  // LAN2: a stale code, the captions run there now
    openGeneral(DataSource::LAN2, DataSource::LAN3);
    EXPECT_TRUE(generalForm().checked(sourceButtonId(DataSource::LAN2)));
    // LAN3, the stream dialog's XDS source, and LAN5, which runs NABTS, are both refused, leaving
    // LAN2 checked.
    for (const int refused : {DataSource::LAN3, DataSource::LAN5}) {
        clickGeneral(sourceButtonId(refused));
        EXPECT_TRUE(generalForm().checked(sourceButtonId(DataSource::LAN2)));
    }
    // A click reserves at once, before any Apply, by writing the output stream type. LAN2 keeps
    // its caption type because it held a stream, not a reservation.
    clickGeneral(sourceButtonId(DataSource::LAN4));
    EXPECT_EQ(record(DataSource::LAN4).streamType, kCaptionOutputStreamType);
    EXPECT_EQ(record(DataSource::LAN2).streamType, kCaption);  // a stream, not a reservation
    // Moving to PORTA clears LAN4's reservation, and Apply stores PORTA as "1".
    clickGeneral(sourceButtonId(DataSource::PORTA));
    EXPECT_EQ(record(DataSource::LAN4).streamType, 0u);
    EXPECT_EQ(record(DataSource::PORTA).streamType, kCaptionOutputStreamType);
    clickGeneral("apply");
    EXPECT_EQ(caption().outPort, "1");
    // No Output frees PORTA, and Apply stores "-1".
    clickGeneral(res::kNoOutputId);
    EXPECT_EQ(record(DataSource::PORTA).streamType, 0u);
    clickGeneral("apply");
    EXPECT_EQ(caption().outPort, "-1");
    EXPECT_TRUE(host.messages().empty());
}

// Left without "Apply" after the last choice of port, the reservation goes back where the
// record says: the stored port is reserved again and the one chosen since is freed.
TEST_F(CaptionTest, LeavingWithoutApplyGivesTheReservationBack) {
    // Each case starts with outPort "6" and LAN2 reserved. "before" ports are chosen and applied,
    // "after" ports only chosen, and then the dialog is left by Exit or the close box.
    const struct {
        const char* what;
        bool closeBox;
        std::vector<int> before;  // ports chosen and applied
        std::vector<int> after;   // ports chosen after the last Apply (0: "No Output")
        int reserved;             // the port reserved at the end, 0 for none
        std::vector<int> freed;
    } cases[] = {
        {"Exit", false, {}, {DataSource::LAN4}, DataSource::LAN2, {DataSource::LAN4}},
        {"close box",
         true,
         {},
         {DataSource::LAN4, DataSource::LAN5},
         DataSource::LAN2,
         {DataSource::LAN4, DataSource::LAN5}},
        {"no output chosen", true, {}, {0}, DataSource::LAN2, {}},
        {"after an Apply",
         false,
         {DataSource::LAN4},
         {DataSource::LAN6},
         DataSource::LAN4,
         {DataSource::LAN2, DataSource::LAN6}},
        {"applied", false, {DataSource::LAN4}, {}, DataSource::LAN4, {DataSource::LAN2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearStreams();
        caption().outPort = "6";
        record(DataSource::LAN2).streamType = kCaptionOutputStreamType;
        // Both stream sources are None, so no LAN port is refused on their account.
        openGeneral(DataSource::None, DataSource::None);
        const auto choose = [this](int source) {
            clickGeneral(source == 0 ? std::string(res::kNoOutputId) : sourceButtonId(source));
        };
        for (const int source : c.before) {
            choose(source);
        }
        // Apply runs even when nothing was chosen before it, storing whatever port is checked at
        // that point.
        clickGeneral("apply");
        // Worked "after an Apply" row: LAN4 is applied, so the record now names LAN4. LAN6 is
        // chosen and then left, so LAN4 is reserved again and LAN6 freed, while LAN2, given up at
        // the Apply, stays free.
        for (const int source : c.after) {
            choose(source);
        }
        if (c.closeBox) {
            host.close(*general);
        } else {
            clickGeneral("exit");
        }
        ASSERT_TRUE(general->ended());
        // Every row names a port here, so record(0) is never read.
        EXPECT_EQ(record(c.reserved).streamType, kCaptionOutputStreamType);
        for (const int source : c.freed) {
            EXPECT_EQ(record(source).streamType, 0u) << source;
        }
    }
}

// "Exit" hands the module's waveform to every caption stream; the close box leaves the block
// without it.
TEST_F(CaptionTest, ExitGivesTheStreamsTheWaveformAndTheCloseBoxDoesNot) {
    // Exit copies the applied amplitude and start time into each caption-type stream, and the
    // close box writes nothing to them. After mark(), both write only EndCAP.
    const struct {
        const char* what;
        bool closeBox;
        int result;
        const char* amplitude;
        const char* startTime;
        std::vector<LinkEvent> sent;
    } cases[] = {
        {"Exit", false, CaptionGeneralEditor::kExited, "0X48", "23", {written(0, "EndCAP\r\n")}},
        {"close box", true, CaptionGeneralEditor::kClosed, "0x10", "7", {written(0, "EndCAP\r\n")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pair();
        record(DataSource::LAN5).streamType = kNabts;
        // LAN5 runs NABTS, so it keeps 0x10 either way.
        for (const int source : {DataSource::LAN2, DataSource::LAN3, DataSource::LAN5}) {
            record(source).amplitude = "0x10";
            record(source).startTime = "7";
        }
        openGeneral();
        host.choose(*general, res::kCaptionAmplitudeListId, 0x48);
        // Amplitude index 0x48 and start index 1, i.e. startTime 23, are stored in the module by
        // the Apply before mark().
        host.choose(*general, res::kCaptionStartTimeListId, 1);
        clickGeneral("apply");
        mark();
        if (c.closeBox) {
            host.close(*general);
        } else {
            clickGeneral("exit");
        }
        EXPECT_EQ(sent(), c.sent);
        // Exit waits 500 ticks after EndCAP; the close box does not wait.
        EXPECT_EQ(elapsed(), c.closeBox ? 0u : 500u);
        EXPECT_EQ(general->result(), c.result);
        for (const int source : {DataSource::LAN2, DataSource::LAN3}) {
            // Exit writes the amplitude as "0X48", in uppercase hex.
            EXPECT_EQ(record(source).amplitude, c.amplitude);
            EXPECT_EQ(record(source).startTime, c.startTime);
        }
        EXPECT_EQ(record(DataSource::LAN5).amplitude, "0x10");
    }
}

TEST_F(CaptionTest, ConstantXdsParametersOpensTheConstantDataDialog) {
    // Constant XDS Parameters opens its own dialog. Cancel returns to the general dialog, which
    // stays open.
    openGeneral();
    runScript(
        "click @constantXds\n"
        "expect dialog \"Constant Data Transmission Parameters\"\n"
        "click \"Cancel\"\n"
        "expect dialog \"General Caption Parameters\"\n");
    EXPECT_FALSE(general->ended());
}

}  // namespace
}  // namespace kvx
