// The General Encoder Parameters dialog: what it says to the encoder while its KVX block is open,
// what it shows of the records and what it changes in them.

#include "dialogs/general_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/editor_operations.h"
#include "link/session.h"
#include "platform/clock.h"
#include "protocol/conversions.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/general_encoder_template.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

using resources::clearAllId;
using resources::kAuxLinesGroup;
using test::LinkEvent;
using ui::MessageIcon;

// The two model names the tests store in encoderType. With kKvx5 the dialog enables the data-zero
// controls and disables every auxiliary line box; with kKvx3 it does the reverse, as the opening
// cases below check.
constexpr const char* kKvx3 = "KVX3 VBI Data Encoder";
constexpr const char* kKvx5 = "KVX5 Multi-Stream VBI Data Encoder";

// Id of the auxiliary-line check box for one bit of one field. Bits run from 0 to kWindowLines -
// 1, and each bit is the offset of a line within the chosen insertion block.
std::string box(VideoField field, int bit) {
    return resources::lineBoxId(kAuxLinesGroup, field, bit);
}

// Builds an expected Write event. The tick is relative to the last mark(), as sent() reports it.
LinkEvent write(std::uint32_t tick, std::string bytes) {
    return {LinkEvent::Kind::Write, tick, std::move(bytes)};
}

// Each test gets a fresh session and records: a KVX3 in 625-line mode on insertion block 1, no
// auxiliary lines, and encType 1 (shown as "lanVersion"). A recording socket on the link captures
// every write with the manual clock's tick.
class GeneralEncoderTest : public ::testing::Test {
  protected:
    GeneralEncoderTest() {
        // The socket must be attached before any dialog opens, or the Setup/KVX lines sent on
        // opening would not reach events.
        session.link.attachTcp(std::make_unique<test::RecordingSocket>(clock, &events));
        encoder().encoderType = kKvx3;
        encoder().line625 = 1;
        encoder().insertBlock = "0x0001";
        encoder().auxLinesField1 = "0x00000000";
        encoder().auxLinesField2 = "0x00000000";
        encoder().encType = 1;
    }

    EncoderSettings& encoder() { return session.params.encoder; }
    // Dereferences the VITC module's settings without a check, so the session's params must hold a
    // VITC module.
    ModuleSettings& vitc() { return *moduleSettingsFor(session.params, ModuleKind::VITC); }
    // Valid only after open(), because dialog is null until then.
    ui::Form& form() { return dialog->form(); }

    // Opens the dialog on the records as they are now; the opening lines go out at once.
    void open() {
        // The dialog reads the records when it is built, so a test sets encoder() fields first.
        // Each call replaces the previous dialog, while the session and its records carry over.
        dialog = std::make_unique<GeneralEncoderDialog>(session);
        // Marking before showModeless counts the opening writes from tick 0. That is why the
        // opening test expects both lines at 0 and elapsed() == 500.
        mark();
        host.showModeless(*dialog);
    }
    void click(std::string_view id) { host.click(*dialog, id); }

    // What was sent since the last mark, with ticks counted from it.
    void mark() {
        // sent() and elapsed() only look past this index and tick. Earlier clicks and the opening
        // lines are therefore left out of later checks.
        sentBefore = events.size();
        start = clock.tickCount();
    }
    std::vector<LinkEvent> sent() const {
        // The cast is needed because iterator arithmetic takes a signed difference while
        // sentBefore is a size_t.
        const std::vector<LinkEvent> since(events.begin() + static_cast<std::ptrdiff_t>(sentBefore),
                                           events.end());
        return test::writesSince(since, start);
    }
    // Unsigned subtraction, and the clock only moves forward, so this is the ticks spent since
    // mark(). For example, an Apply of four lines gives 1500: three 500-tick gaps with no pause
    // after the last line.
    std::uint32_t elapsed() { return clock.tickCount() - start; }

    // Keeps only the texts, so a test can compare every message at once. Captions and icons are
    // checked separately through host.messages().
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& message : host.messages()) {
            texts.push_back(message.text);
        }
        return texts;
    }

    // Members are built in declaration order, so clock and home exist before session, and out
    // before host. dialog is declared after session and host, so it is destroyed before them.
    std::vector<LinkEvent> events;
    // Starting at 5000 rather than 0 makes sure the expected ticks are relative to mark() and not
    // absolute clock values.
    ManualClock clock{5000};
    test::TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    std::unique_ptr<GeneralEncoderDialog> dialog;
    std::size_t sentBefore = 0;
    std::uint32_t start = 0;
};

// ---------------------------------------------------------------------------------------------
// The template

TEST(GeneralEncoderTemplate, ReturnAppliesAndEscapeClearsTheLines) {
    for (const bool line625 : {false, true}) {
        SCOPED_TRACE(line625 ? "625" : "525");
        const ui::DialogTemplate dialogTemplate = resources::generalEncoderTemplate(line625);
        EXPECT_EQ(dialogTemplate.title, "General Encoder Parameters");
        // Return is bound to Apply and Escape to the auxiliary group's Clear All. Escape therefore
        // clears the boxes instead of closing the dialog (see ClearAllUnchecksEveryLine).
        EXPECT_EQ(dialogTemplate.defaultButton, std::string(resources::kGeneralApplyId));
        EXPECT_EQ(dialogTemplate.cancelButton, clearAllId(kAuxLinesGroup));
        const ui::Form form(dialogTemplate);
        // 18 boxes in each field, in both line modes.
        for (const VideoField field : {VideoField::One, VideoField::Two}) {
            for (int bit = 0; bit < resources::kWindowLines; ++bit) {
                EXPECT_TRUE(form.has(box(field, bit))) << box(field, bit);
            }
        }
        // The group caption is compared with the spelling the template uses.
        EXPECT_EQ(form.control(clearAllId(kAuxLinesGroup)).containers.front(), "Auxilary Lines");
        EXPECT_EQ(form.control(box(VideoField::One, 0)).label, line625 ? "Line 5" : "Line 8");
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(GeneralEncoderTest, OpeningSendsTheBlockNameAndShowsTheRecords) {
    // The radio buttons mirror the stored line625, dataZeroLevel and encType values. Only the
    // model decides which controls are enabled: data zero only on a KVX5, line boxes only on a
    // KVX3.
    const struct {
        const char* what;
        const char* model;
        int line625;
        int dataZeroLevel;
        int encType;
        bool dataZeroEnabled;
        bool linesEnabled;
    } cases[] = {
        {"KVX3, 625 lines", kKvx3, 1, 0, 0, false, true},
        {"KVX3, 525 lines", kKvx3, 0, 1, 1, false, true},
        {"KVX5, 625 lines", kKvx5, 1, 1, 1, true, false},
        {"KVX5, 525 lines", kKvx5, 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        encoder().encoderType = c.model;
        encoder().line625 = c.line625;
        encoder().dataZeroLevel = c.dataZeroLevel;
        encoder().encType = c.encType;
        // The session persists across cases, so each case sets every field the checks depend on
        // before reopening.
        open();

        // Opening sends exactly the two block-entry lines, each ended by "\r\n", both at tick 0.
        // The dialog then waits 500 ticks before it returns.
        EXPECT_EQ(sent(), (std::vector<LinkEvent>{write(0, "Setup\r\n"), write(0, "KVX\r\n")}));
        EXPECT_EQ(elapsed(), 500u);
        EXPECT_EQ(form().checked("line625"), c.line625 == 1);
        EXPECT_EQ(form().checked("line525"), c.line625 == 0);
        EXPECT_EQ(form().checked("high"), c.dataZeroLevel == 1);
        EXPECT_EQ(form().checked("low"), c.dataZeroLevel == 0);
        EXPECT_EQ(form().checked("lanVersion"), c.encType == 1);
        EXPECT_EQ(form().checked("serialVersion"), c.encType == 0);
        for (const char* id : {"high", "low", "dataZeroGroup"}) {
            EXPECT_EQ(form().enabled(id), c.dataZeroEnabled) << id;
        }
        EXPECT_EQ(form().enabled(clearAllId(kAuxLinesGroup)), c.linesEnabled);
        EXPECT_EQ(form().enabled(box(VideoField::Two, 5)), c.linesEnabled);
        EXPECT_FALSE(dialog->ended());
        EXPECT_TRUE(host.messages().empty());
    }
}

// 525-line mode lists 31 blocks (0..30) and 625-line mode lists 38 (0..37). The stored text is
// read with or without a 0x/0X prefix. A block past the list is handled per mode: 525 block 0x28
// (40) becomes the last entry, 30, while 625 block 0x26 (38) becomes entry 0. In both cases the
// records are rewritten with the block shown.
TEST_F(GeneralEncoderTest, InsertBlockListsTheBlocksOfTheLineMode) {
    const struct {
        const char* what;
        int line625;
        const char* insertBlock;
        std::size_t entries;
        const char* first;
        const char* last;
        int selection;
        const char* stored;  // the insertion block the records hold after opening
    } cases[] = {
        {"525 block 0", 0, "0x00", 31, "10-25", "250-265", 0, "0X0000"},
        {"525 block 5", 0, "0x05", 31, "10-25", "250-265", 5, "0X0005"},
        {"525 block 40 shown as 30", 0, "0x28", 31, "10-25", "250-265", 30, "0X001e"},
        {"625 block 2", 1, "2", 38, "5-22 & 318-335", "301-318 & 614-631", 2, "0X0002"},
        {"625 block 37", 1, "0X25", 38, "5-22 & 318-335", "301-318 & 614-631", 37, "0X0025"},
        // No entry for it: the block becomes the first one.
        {"625 block 38", 1, "0x26", 38, "5-22 & 318-335", "301-318 & 614-631", 0, "0X0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        encoder().line625 = c.line625;
        encoder().insertBlock = c.insertBlock;
        open();
        const std::vector<std::string>& items = form().items("insertBlock");
        ASSERT_EQ(items.size(), c.entries);
        EXPECT_EQ(items.front(), c.first);
        EXPECT_EQ(items.back(), c.last);
        EXPECT_EQ(form().selection("insertBlock"), c.selection);
        EXPECT_EQ(encoder().insertBlock.view(), c.stored);
    }
}

TEST_F(GeneralEncoderTest, LineBoxesShowTheLinesOfTheBlock) {
    struct Box {
        VideoField field;
        int bit;
        const char* label;
        bool enabled;
    };
    const struct {
        const char* what;
        int line625;
        const char* insertBlock;
        std::vector<Box> boxes;
    } cases[] = {
        {"625 block 0: line 5 takes no data",
         1,
         "0",
         {{VideoField::One, 0, "Line 5", false},
          {VideoField::One, 1, "Line 6", true},
          {VideoField::One, 17, "Line 22", true},
          {VideoField::Two, 0, "Line 318", true},
          {VideoField::Two, 17, "Line 335", true}}},
        {"625 block 1: every box",
         1,
         "1",
         {{VideoField::One, 0, "Line 13", true},
          {VideoField::One, 17, "Line 30", true},
          {VideoField::Two, 0, "Line 326", true}}},
        {"525 block 0: the first two lines of both fields are not used",
         0,
         "0",
         {{VideoField::One, 0, "Line 8", false},
          {VideoField::One, 1, "Line 9", false},
          {VideoField::One, 2, "Line 10", true},
          {VideoField::Two, 0, "Line 8", false},
          {VideoField::Two, 1, "Line 9", false},
          {VideoField::Two, 17, "Line 25", true}}},
        {"525 block 1",
         0,
         "1",
         {{VideoField::One, 0, "Line 16", false},
          {VideoField::Two, 1, "Line 17", false},
          {VideoField::Two, 2, "Line 18", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        encoder().line625 = c.line625;
        encoder().insertBlock = c.insertBlock;
        open();
        for (const Box& b : c.boxes) {
            SCOPED_TRACE(b.label);
            EXPECT_EQ(form().control(box(b.field, b.bit)).label, b.label);
            EXPECT_EQ(form().enabled(box(b.field, b.bit)), b.enabled);
        }
    }
}

// Stored field 1 is 0x00020003 (bits 0, 1, 17). Field 2 is limited to the 18 window bits:
// 0x7FFF0003 gives 0x30003. 625 block 0 drops field 1 bit 0, giving 0x20002; 525 drops bits 0 and
// 1 in both fields. The KVX5 case follows the line-mode rule, not the model's disabling.
TEST_F(GeneralEncoderTest, OpeningChecksTheStoredLinesWhoseBoxesAreEnabled) {
    const struct {
        const char* what;
        const char* model;
        int line625;
        std::uint32_t field1;  // shown
        std::uint32_t field2;
    } cases[] = {
        {"625: field 1 line 5 dropped", kKvx3, 1, 0x20002, 0x30003},
        {"525: bits 0 and 1 dropped", kKvx3, 0, 0x20000, 0x30000},
        // A KVX5's boxes are disabled, but show what the records hold.
        {"KVX5", kKvx5, 1, 0x20002, 0x30003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        encoder().encoderType = c.model;
        encoder().line625 = c.line625;
        encoder().insertBlock = "0";
        encoder().auxLinesField1 = "0x00020003";
        encoder().auxLinesField2 = "0X7FFF0003";  // bits above 17 are no lines of the window
        open();
        EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::One), c.field1);
        EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::Two), c.field2);
    }
}

// ---------------------------------------------------------------------------------------------
// Insertion block, line boxes, Clear All

TEST_F(GeneralEncoderTest, AnotherBlockKeepsTheBitPositionsAndDropsDisabledBoxes) {
    encoder().insertBlock = "0x01";
    open();
    for (const int bit : {0, 5}) {
        click(box(VideoField::One, bit));
        click(box(VideoField::Two, bit));
    }
    mark();
    // Choosing a block writes it to the records at once, as "0X0000", yet sends nothing to the
    // encoder.
    host.choose(*dialog, "insertBlock", 0);

    EXPECT_EQ(encoder().insertBlock.view(), "0X0000");
    EXPECT_EQ(form().selectedText("insertBlock"), "5-22 & 318-335");
    EXPECT_EQ(form().control(box(VideoField::One, 5)).label, "Line 10");
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::One), 0x20u);
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::Two), 0x21u);
    // Nothing reaches the encoder before "Apply"; the auxiliary lines stay as stored.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(encoder().auxLinesField1.view(), "0x00000000");

    host.choose(*dialog, "insertBlock", 37);
    EXPECT_EQ(encoder().insertBlock.view(), "0X0025");
    EXPECT_EQ(form().control(box(VideoField::One, 0)).label, "Line 301");
    EXPECT_EQ(form().control(box(VideoField::Two, 17)).label, "Line 631");
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::One), 0x20u);
}

TEST_F(GeneralEncoderTest, AClickOnALineBoxChecksWhoOwnsTheLine) {
    // LAN1 becomes an NDBS stream holding field 1 bit 4 (0x0010). The WDBS module's BERT lines
    // hold field 2 bit 8 (0x0100). A box whose bit position is held by either cannot be checked.
    StreamSettings& lan1 = streamSettingsFor(session.params, DataSource::LAN1);
    lan1.streamType = moduleBit(ModuleKind::NDBS);
    lan1.field1Lines = "0x0010";
    moduleSettingsFor(session.params, ModuleKind::WDBS)->BERTLinesField2 = "0x0100";
    open();

    click(box(VideoField::One, 5));  // free
    click(box(VideoField::Two, 4));  // free in field 2
    click(box(VideoField::One, 4));  // the NABTS stream's
    click(box(VideoField::Two, 8));  // WST BERT data
    // Only the two free clicks took effect: field 1 bit 5 (0x20) and field 2 bit 4 (0x10). Each
    // refused click left its box unchecked and showed one "Error" message.
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::One), 0x20u);
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::Two), 0x10u);
    EXPECT_EQ(messageTexts(),
              (std::vector<std::string>{"Line number currently in use by an encoder stream",
                                        "Line number currently used for WST BERT data"}));
    EXPECT_EQ(host.messages()[0].caption, "Error");

    // Unchecking runs the test too: a line that came to belong to a stream is let go of.
    lan1.field1Lines = "0x0030";
    click(box(VideoField::One, 5));
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::One), 0u);
    EXPECT_EQ(host.messages().size(), 3u);
}

TEST_F(GeneralEncoderTest, ClearAllUnchecksEveryLine) {
    // Every line of both fields is stored, 0x3FFFE and 0x3FFFF. The stored value of field 1 is
    // checked again after Clear All.
    encoder().auxLinesField1 = "0x3FFFE";
    encoder().auxLinesField2 = "0x3FFFF";
    open();
    click(clearAllId(kAuxLinesGroup));
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::One), 0u);
    EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, VideoField::Two), 0u);
    EXPECT_FALSE(dialog->ended());
    // Clear All only touches the boxes. The records keep the old lines until Apply, and the dialog
    // stays open.
    EXPECT_EQ(encoder().auxLinesField1.view(), "0x3FFFE");
}

// ---------------------------------------------------------------------------------------------
// Apply, Exit, close box

TEST_F(GeneralEncoderTest, ApplySendsTheValuesAndStoresTheLines) {
    // Block 2 enables every box. Field 1 bits 1 and 17 make 0x20002, and field 2 bit 0 makes 0x1.
    encoder().insertBlock = "0x02";
    open();
    click(box(VideoField::One, 1));
    click(box(VideoField::One, 17));
    click(box(VideoField::Two, 0));
    mark();
    click("apply");

    EXPECT_EQ(sent(), (std::vector<LinkEvent>{write(0, "auxLinesField1=0X00020002\n\r"),
                                              write(500, "auxLinesField2=0X00000001\n\r"),
                                              write(1000, "dataZeroLevel=0X4\n\r"),
                                              write(1500, "insertBlock=0X2\n\r")}));
    EXPECT_EQ(elapsed(), 1500u);
    // The records store the applied masks as "0x" plus 8 digits, unlike the "0X" form sent.
    EXPECT_EQ(encoder().auxLinesField1.view(), "0x00020002");
    EXPECT_EQ(encoder().auxLinesField2.view(), "0x00000001");
    EXPECT_FALSE(dialog->ended());
    EXPECT_TRUE(host.messages().empty());

    // Again, after a new block: the same lines, the block chosen.
    host.choose(*dialog, "insertBlock", 30);
    mark();
    click("apply");
    EXPECT_EQ(sent().back(), write(1500, "insertBlock=0X1E\n\r"));
}

// A line ticked before a change of line mode whose box the new mode disables is not the
// auxiliary input's: "Apply" drops it, sends and stores only the lines the mode can use, and the
// boxes show what is stored.
TEST_F(GeneralEncoderTest, ApplyDropsTheLinesTheLineModeCannotUse) {
    // Each case ticks boxes in the first mode, switches mode, then applies. For 625 block 0 to
    // 525, bits 0 and 1 go, leaving field 1 bit 2 (0x4) and field 2 bit 3 (0x8). For block 1,
    // field 1 bit 0 and field 2 bit 1 go, leaving 0x20000. 525 to 625 loses nothing.
    const struct {
        const char* name;
        int fromLine625;
        const char* block;
        const char* toMode;
        std::vector<std::pair<VideoField, int>> ticked;
        const char* field1;
        const char* field2;
    } cases[] = {
        {"625 to 525, block 0",
         1,
         "0x00",
         "line525",
         {{VideoField::Two, 0}, {VideoField::Two, 3}, {VideoField::One, 1}, {VideoField::One, 2}},
         "0X00000004",
         "0X00000008"},
        {"625 to 525, block 1",
         1,
         "0x01",
         "line525",
         {{VideoField::One, 0}, {VideoField::Two, 1}, {VideoField::Two, 17}},
         "0X00000000",
         "0X00020000"},
        {"525 to 625 keeps every line",
         0,
         "0x00",
         "line625",
         {{VideoField::One, 2}, {VideoField::Two, 2}},
         "0X00000004",
         "0X00000004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode click in the previous case changed line625 in the shared records, so each case
        // restores the starting mode and clears the lines.
        encoder().line625 = c.fromLine625;
        encoder().insertBlock = c.block;
        encoder().auxLinesField1 = "0x00000000";
        encoder().auxLinesField2 = "0x00000000";
        open();
        for (const auto& [field, bit] : c.ticked) {
            click(box(field, bit));
        }
        click(c.toMode);
        mark();
        click("apply");
        const std::vector<LinkEvent> lines = sent();
        // Asserted before indexing so a short send fails cleanly instead of reading past the
        // vector.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], write(0, std::string("auxLinesField1=") + c.field1 + "\n\r"));
        EXPECT_EQ(lines[1], write(500, std::string("auxLinesField2=") + c.field2 + "\n\r"));
        // Compared as numbers because the records store "0x" text while the expected values use
        // "0X".
        EXPECT_EQ(parseHex(encoder().auxLinesField1.view()), parseHex(c.field1));
        EXPECT_EQ(parseHex(encoder().auxLinesField2.view()), parseHex(c.field2));
        for (const VideoField field : {VideoField::One, VideoField::Two}) {
            EXPECT_EQ(lineBoxMask(form(), kAuxLinesGroup, field),
                      parseHex(field == VideoField::One ? c.field1 : c.field2));
        }
        EXPECT_TRUE(host.messages().empty());
    }
}

TEST_F(GeneralEncoderTest, AKvx5TakesNoAuxiliaryLines) {
    // A stored field 2 line makes the KVX5's boxes non-empty, which is what triggers the warning
    // on Apply.
    encoder().encoderType = kKvx5;
    encoder().auxLinesField2 = "0x00000100";
    encoder().dataZeroLevel = 0;
    open();
    click("high");
    // The data-zero radio writes the records as soon as it is clicked, without waiting for Apply.
    EXPECT_EQ(encoder().dataZeroLevel, 1);
    mark();
    click("apply");

    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"Auxillary lines are only available on a KVX3"});
    EXPECT_EQ(host.messages()[0].caption, "Warning");
    // On a KVX5, Apply skips both auxiliary-line writes and clears them in the records. Only the
    // data-zero level and the block go out, 500 ticks apart.
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{write(0, "dataZeroLevel=0X40\n\r"),
                                              write(500, "insertBlock=0X1\n\r")}));
    EXPECT_EQ(encoder().auxLinesField1.view(), "0x00000000");
    EXPECT_EQ(encoder().auxLinesField2.view(), "0x00000000");

    // The boxes show what is stored now: the warning is not repeated.
    click("low");
    mark();
    click("apply");
    EXPECT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{write(0, "dataZeroLevel=0X4\n\r"),
                                              write(500, "insertBlock=0X1\n\r")}));
    EXPECT_EQ(encoder().dataZeroLevel, 0);
}

// Exit and the close box both send "EndKVX" then "EndSetup" at tick 0. Only Exit pauses 500 ticks
// afterwards, and each sets its own result code.
TEST_F(GeneralEncoderTest, ExitAndTheCloseBoxEndTheKvxBlock) {
    const struct {
        const char* what;
        bool closeBox;
        std::uint32_t pause;
        int result;
    } cases[] = {
        {"Exit", false, 500, GeneralEncoderDialog::kExited},
        {"close box", true, 0, GeneralEncoderDialog::kClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        host.choose(*dialog, "insertBlock", 3);
        // The radio is disabled on a KVX3, so dataZeroLevel stays 0.
        click("high");  // disabled on a KVX3: no click reaches it
        mark();
        if (c.closeBox) {
            host.close(*dialog);
        } else {
            click("exit");
        }
        EXPECT_EQ(sent(),
                  (std::vector<LinkEvent>{write(0, "EndKVX\r\n"), write(0, "EndSetup\r\n")}));
        EXPECT_EQ(elapsed(), c.pause);
        EXPECT_TRUE(dialog->ended());
        EXPECT_EQ(dialog->result(), c.result);
        // The block chosen stays in the records; the lines never applied stay as they were.
        EXPECT_EQ(encoder().insertBlock.view(), "0X0003");
        EXPECT_EQ(encoder().dataZeroLevel, 0);
        EXPECT_EQ(encoder().auxLinesField1.view(), "0x00000000");
    }
}

// ---------------------------------------------------------------------------------------------
// Line mode

TEST_F(GeneralEncoderTest, LineModeChangesOnlyTheRecordsAndTheBoxes) {
    // 0x23 is block 35, which exists only in 625-line mode.
    encoder().insertBlock = "0x23";
    open();
    mark();
    click("line525");

    EXPECT_EQ(encoder().line625, 0);
    EXPECT_TRUE(form().checked("line525"));
    // The list holds the 525-line blocks; the block beyond them becomes their last.
    EXPECT_EQ(form().items("insertBlock").size(), 31u);
    EXPECT_EQ(form().selectedText("insertBlock"), "250-265");
    EXPECT_EQ(encoder().insertBlock.view(), "0X001e");
    EXPECT_EQ(form().control(box(VideoField::Two, 0)).label, "Line 248");
    EXPECT_FALSE(form().enabled(box(VideoField::Two, 1)));

    // Back in 625 mode the block stays 30: "245-262 & 558-575", field 2 bit 0 = 318 + 240 = 558.
    // Neither click sends anything.
    click("line625");
    EXPECT_EQ(encoder().line625, 1);
    EXPECT_EQ(form().items("insertBlock").size(), 38u);
    EXPECT_EQ(form().selectedText("insertBlock"), "245-262 & 558-575");
    EXPECT_EQ(form().control(box(VideoField::Two, 0)).label, "Line 558");
    EXPECT_TRUE(form().enabled(box(VideoField::Two, 1)));
    EXPECT_TRUE(sent().empty());
}

// When at least one VITC stream is allowed, a switch to 625 subtracts 5 from the amplitude and a
// switch to 525 adds 5, whatever the stream count. The result is kept within 0x00..0xFF. For
// example, 0x03 − 5 gives 0x00, then + 5 gives 0x05. 0xFD + 5 gives 0xFF, then − 5 gives 0xFA.
// 0x1FF + 5 also gives 0xFF. A click on the current mode leaves it alone.
TEST_F(GeneralEncoderTest, TheVitcAmplitudeFollowsTheLineModeWithinAByte) {
    const struct {
        const char* what;
        int line625;
        int vitcStreams;
        const char* amplitude;
        std::vector<std::string> clicks;
        std::vector<const char*> amplitudes;  // after each click
    } cases[] = {
        {"to 625 and back", 0, 1, "0x66", {"line625", "line525"}, {"0x61", "0x66"}},
        {"the mode the encoder has changes nothing",
         0,
         1,
         "0x66",
         {"line525", "line625", "line625", "line625"},
         {"0x66", "0x61", "0x61", "0x61"}},
        {"no lower than 0x00", 0, 2, "0x03", {"line625", "line525"}, {"0x00", "0x05"}},
        {"no higher than 0xFF", 1, 1, "0xFD", {"line525", "line625"}, {"0xFF", "0xFA"}},
        {"a value beyond a byte comes back into it", 1, 1, "0x1FF", {"line525"}, {"0xFF"}},
        {"no VITC stream allowed", 0, 0, "0x66", {"line625", "line525"}, {"0x66", "0x66"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        encoder().line625 = c.line625;
        encoder().VITCstreams = c.vitcStreams;
        vitc().amplitude = c.amplitude;
        open();
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            click(c.clicks[i]);
            EXPECT_EQ(vitc().amplitude.view(), c.amplitudes[i]) << "after click " << i + 1;
        }
        EXPECT_TRUE(host.messages().empty());
    }
}

TEST_F(GeneralEncoderTest, Changing525IsRefusedWhileWstStreamsRun) {
    // Each kind runs in its own clock, session and host, so the refusal state of one kind cannot
    // leak into the next.
    for (const ModuleKind kind : {ModuleKind::WDBS, ModuleKind::WDBS2}) {
        SCOPED_TRACE(moduleKinds[*moduleKindIndex(moduleBit(kind))].mainWindowName);
        ManualClock caseClock;
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        caseSession.params.encoder.line625 = 1;
        // A non-zero usage entry for a WST module is what blocks the switch to 525.
        caseSession.params.streamTable.usage[*moduleKindIndex(moduleBit(kind))] = 1;
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        GeneralEncoderDialog general(caseSession);
        caseHost.showModeless(general);

        const std::string refusal =
            "All WST and WST X31 / IETF streams must be disabled\nbefore changing to 525 line "
            "mode.";
        // The refusals and ignored clicks alternate. A refusal shows the message, keeps 625
        // checked and sets a flag. The next 525 click is then ignored and clears the flag. After
        // the third click the flag is set again.
        caseHost.click(general, "line525");  // refused
        ASSERT_EQ(caseHost.messages().size(), 1u);
        EXPECT_EQ(caseHost.messages()[0].text, refusal);
        EXPECT_EQ(caseHost.messages()[0].caption, "Finished");
        EXPECT_TRUE(general.form().checked("line625"));
        caseHost.click(general, "line525");  // ignored
        EXPECT_EQ(caseHost.messages().size(), 1u);
        EXPECT_TRUE(general.form().checked("line625"));
        caseHost.click(general, "line525");  // refused again
        EXPECT_EQ(caseHost.messages().size(), 2u);
        EXPECT_EQ(caseSession.params.encoder.line625, 1);

        // The refusal is remembered beyond the dialog, and "625" leaves it alone.
        GeneralEncoderDialog again(caseSession);
        caseHost.showModeless(again);
        caseHost.click(again, "line625");
        caseHost.click(again, "line525");  // ignored
        EXPECT_EQ(caseHost.messages().size(), 2u);
        EXPECT_FALSE(caseSession.editors.line525Refused);
    }
}

// ---------------------------------------------------------------------------------------------
// Encoder type

TEST_F(GeneralEncoderTest, EncoderTypeIsRefusedWhileAnyStreamExists) {
    encoder().encType = 1;
    // One stream of any type, here UNI on the BTEST source, is enough to refuse a change of
    // encoder type.
    streamSettingsFor(session.params, DataSource::BTEST).streamType = moduleBit(ModuleKind::UNI);
    open();
    mark();
    const std::string refusal = "All streams must be disabled\nbefore changing Encoder types.";

    // The same alternation as the 525 refusal: refuse, ignore, refuse. The message has caption
    // "Error" with the error icon. encType, the model name and the link stay unchanged.
    click("serialVersion");  // refused
    ASSERT_EQ(messageTexts(), std::vector<std::string>{refusal});
    EXPECT_EQ(host.messages()[0].caption, "Error");
    EXPECT_EQ(host.messages()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(form().checked("lanVersion"));
    click("serialVersion");  // ignored
    EXPECT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(form().checked("lanVersion"));
    click("serialVersion");  // refused again
    EXPECT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(encoder().encType, 1);
    EXPECT_EQ(encoder().encoderType.view(), kKvx3);
    EXPECT_TRUE(sent().empty());
}

TEST_F(GeneralEncoderTest, EncoderTypeChangesTheModelLine) {
    const std::string warning =
        "The encoder type has been changed\nPlease immediately save and exit this setup "
        "program\n and reboot the encoder.";
    // Going to LAN, the model name is cut after its first "Encoder" and " (LAN)" is appended. A
    // name that already holds "LAN", or has no "Encoder", stays as it is. Going to serial, "(LAN)"
    // is removed and the space before it stays. In every case encType flips, the reboot warning
    // shows and nothing is sent.
    const struct {
        const char* what;
        int encType;
        const char* model;
        const char* button;
        const char* changed;
    } cases[] = {
        {"to LAN", 0, "KVX3 VBI Data Encoder", "lanVersion", "KVX3 VBI Data Encoder (LAN)"},
        {"to LAN: from the first \"Encoder\" on", 0, "KVX3 Encoder Encoder 2", "lanVersion",
         "KVX3 Encoder (LAN)"},
        {"to LAN: \"LAN\" already named", 0, "KVX3 LAN Encoder", "lanVersion", "KVX3 LAN Encoder"},
        {"to LAN: no \"Encoder\"", 0, "KVX3 Inserter", "lanVersion", "KVX3 Inserter"},
        {"to serial: the space stays", 1, "KVX3 VBI Data Encoder (LAN)", "serialVersion",
         "KVX3 VBI Data Encoder "},
        {"to serial: no \"(LAN)\"", 1, "KVX3 VBI Data Encoder", "serialVersion",
         "KVX3 VBI Data Encoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        encoder().encType = c.encType;
        encoder().encoderType = c.model;
        // Messages pile up across cases in the shared host, so the count is taken before each
        // case.
        const std::size_t before = host.messages().size();
        open();
        mark();
        click(c.button);
        EXPECT_EQ(encoder().encType, 1 - c.encType);
        EXPECT_TRUE(form().checked(c.button));
        EXPECT_EQ(encoder().encoderType.view(), c.changed);
        ASSERT_EQ(host.messages().size(), before + 1);
        EXPECT_EQ(host.messages().back().text, warning);
        EXPECT_EQ(host.messages().back().caption, "Warning");
        EXPECT_TRUE(sent().empty());
    }
}

// The type the encoder already has is no change: nothing to refuse, nothing to warn of.
TEST_F(GeneralEncoderTest, TheEncoderTypeItHasChangesNothing) {
    // Clicking "lanVersion" while encType is already 1 neither refuses, warns nor sets the refusal
    // flag, even with an NDBS stream on LAN2.
    for (const bool streams : {false, true}) {
        SCOPED_TRACE(streams ? "with a stream" : "without streams");
        streamSettingsFor(session.params, DataSource::LAN2).streamType =
            streams ? moduleBit(ModuleKind::NDBS) : 0;
        encoder().encType = 1;
        encoder().encoderType = "KVX3 VBI Data Encoder";
        open();
        click("lanVersion");
        EXPECT_TRUE(host.messages().empty());
        EXPECT_EQ(encoder().encoderType.view(), "KVX3 VBI Data Encoder");
        EXPECT_FALSE(session.editors.encoderTypeRefused);
    }
}

}  // namespace
}  // namespace kvx
