// The WINK stream editor: the NABTS stream editor's fields without frames, data pacing and the
// test source, its two data modes, and its own order of checks on "Apply".

#include "dialogs/wink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/editor_operations.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/wink_templates.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

using resources::kByteSyncId;
using resources::kPacketAddressId;
using resources::lineBoxId;
using resources::sourceButtonId;
using test::LinkEvent;
using test::written;
using ui::MessageAnswer;

// Control ids of the two data-mode buttons. The tests click them and read their checked state by
// these ids.
constexpr const char* kBundleFec = "modeBundleFec";
constexpr const char* k30Byte = "mode30Byte";

class WinkTest : public test::EditorTest {
  protected:
    // A WINK stream on `source` as the encoder reported it.
    void existing(int source, std::string_view mode = "0x0002") {
        // Sets up a stream that passes every check in "Apply". Type 0x0080 is what "Apply" stores
        // for WINK, and the field 1 mask 0x300 holds lines, so no "No Lines" question comes up.
        // The three-digit address passes the length check. The frames value 5 is there to show
        // that "Apply" replaces it with "0x3FFFFFFF".
        StreamSettings& r = record(source);
        r.streamType = 0x0080;
        r.priority = 1;
        r.mode = mode;
        r.byteSync = 0x0A;
        r.packetAddress = "1F0";
        r.field1Lines = "0X00000300";
        r.field2Lines = "0X00000000";
        r.frames = "0X00000005";
    }

    WinkStreamEditor& open(int source) {
        // The editor takes the stream it edits from currentSource, so this must be set before it
        // is constructed.
        session.editors.currentSource = source;
        editor = std::make_unique<WinkStreamEditor>(session);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }
    void type(std::string_view id, std::string_view text) { host.type(*editor, id, text); }

    // Owned by the fixture; each call to open replaces it, which destroys the editor opened
    // before.
    std::unique_ptr<WinkStreamEditor> editor;
};

TEST_F(WinkTest, ANewStreamOpensWithTheDefaultsAndSendsOnEveryFrame) {
    record(DataSource::LAN2).frames = "0X00000001";  // left over: WINK sends on every frame
    open(DataSource::LAN2);
    EXPECT_TRUE(form().checked(kBundleFec));
    EXPECT_EQ(form().text(kByteSyncId), "E7");
    EXPECT_EQ(form().text(kPacketAddressId), "242");
    // No line is set in field 1, so "Apply" asks "No Lines" first; the queued Yes below lets it go
    // on and store.
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::One), 0u);

    // The answer must be queued before the click, because the question is asked during the click.
    host.queueAnswer(MessageAnswer::Yes);
    click("apply");
    ASSERT_TRUE(editor->ended());
    // There is never a question about frames.
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "No Lines: Warning : No Lines Enabled\nDo you wish to continue?"}));
    const StreamSettings& stored = record(DataSource::LAN2);
    EXPECT_EQ(stored.streamType, 0x0080u);
    EXPECT_EQ(stored.mode, "0x0002");
    EXPECT_EQ(stored.byteSync, 0xE7);
    EXPECT_EQ(stored.packetAddress, "242");
    // Stored in this lower-case "0x" form whatever frames the record held, here a left-over
    // "0X00000001".
    EXPECT_EQ(stored.frames, "0x3FFFFFFF");
    EXPECT_EQ(stored.field1Lines, "0X00000000");
    // "Apply" only writes the record; nothing goes over the link.
    EXPECT_TRUE(events.empty());
}

// Bundle FEC needs "0x" and, from the fourth character after the start of that "0x" on, "02";
// everything else is 30-byte transparent. The mode is stored back as the encoder writes it.
TEST_F(WinkTest, TheStoredModeChoosesTheDataMode) {
    // Each case pairs a stored mode with the button it checks and with the text "Apply" writes
    // back. For example, "a0x0002" has "0x" at index 1 and "02" from index 5 on, so it is bundle
    // FEC. "0x0020" has "20" at index 4, so it is 30-byte.
    const struct {
        const char* stored;
        const char* button;
        const char* storedBack;
    } cases[] = {
        {"0x0002", kBundleFec, "0x0002"},
        {"0x0102", kBundleFec, "0x0002"},
        {"a0x0002", kBundleFec, "0x0002"},
        {"0x00202", kBundleFec, "0x0002"},
        {"000000", k30Byte, "000000"},
        {"0x0000", k30Byte, "000000"},
        {"0X0002", k30Byte, "000000"},
        {"0002", k30Byte, "000000"},
        {"0x0020", k30Byte, "000000"},
        {"0x02", k30Byte, "000000"},
        // Too short to hold the digits: nothing past the text is looked at.
        {"0x", k30Byte, "000000"},
        {"0x0", k30Byte, "000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // winkModeCode gives 2 for bundle FEC and 0 for 30-byte, the same choice the opened editor
        // makes.
        EXPECT_EQ(winkModeCode(c.stored), std::string(c.button) == kBundleFec ? 2 : 0);
        existing(DataSource::LAN1, c.stored);
        open(DataSource::LAN1);
        EXPECT_TRUE(form().checked(c.button));
        click("apply");
        ASSERT_TRUE(editor->ended());
        EXPECT_EQ(record(DataSource::LAN1).mode, c.storedBack);
    }
}

TEST_F(WinkTest, AStoredStreamIsStoredBackWithEveryFrame) {
    existing(DataSource::LAN3);
    open(DataSource::LAN3);
    // Byte sync 0x0A shows as "A", with no padding on opening; a typed value is padded, as the
    // range-check test shows.
    EXPECT_EQ(form().text(kByteSyncId), "A");
    EXPECT_EQ(form().text(kPacketAddressId), "1F0");
    // With 30-byte chosen, the mode is stored as "000000" rather than "0x0002".
    click(k30Byte);
    EXPECT_FALSE(form().checked(kBundleFec));
    click("apply");
    ASSERT_TRUE(editor->ended());
    EXPECT_TRUE(host.messages().empty());
    const StreamSettings& stored = record(DataSource::LAN3);
    EXPECT_EQ(stored.mode, "000000");
    EXPECT_EQ(stored.byteSync, 0x0A);
    EXPECT_EQ(stored.packetAddress, "1F0");
    // Line masks are stored back with their upper-case "0X" text unchanged.
    EXPECT_EQ(stored.field1Lines, "0X00000300");
    EXPECT_EQ(stored.frames, "0x3FFFFFFF");
}

// "No Lines", then the packet address length, then the priority: the first refusal is the one
// shown, and a refusal or a "No" stores nothing.
TEST_F(WinkTest, ApplyAsksAboutLinesAndChecksThePacketAddressBeforeThePriority) {
    const std::string noLines = "No Lines: Warning : No Lines Enabled\nDo you wish to continue?";
    const std::string shortAddress =
        "Invalid Packet Address Length: Error : Packet Address must be 3 bytes long.";
    const std::string badPriority = "Invalid Priority: Error : Priority is not in the 0-9 range.";
    const struct {
        const char* what;
        bool lines;
        const char* packetAddress;
        const char* priority;
        MessageAnswer answer;
        std::vector<std::string> messages;
    } cases[] = {
        {"no lines, declined", false, "12", "x", MessageAnswer::No, {noLines}},
        {"no lines, accepted, short address",
         false,
         "12",
         "x",
         MessageAnswer::Yes,
         {noLines, shortAddress}},
        {"short address before a bad priority",
         true,
         "12",
         "x",
         MessageAnswer::Yes,
         {shortAddress}},
        {"bad priority", true, "123", "x", MessageAnswer::Yes, {badPriority}},
    };
    // Each case starts from a valid stream and spoils only the fields named. This shows which
    // check refuses first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        existing(DataSource::LAN1);
        if (!c.lines) {
            record(DataSource::LAN1).field1Lines = "0X00000000";
        }
        // A copy of all parameters, so that a refusal or a "No" can be shown to store nothing at
        // all.
        const Parameters before = session.params;
        // The host's message list grows across cases; the count seen so far is cut off below so
        // only this case's messages are compared.
        const std::size_t seen = host.messages().size();
        open(DataSource::LAN1);
        form().setText(kPacketAddressId, c.packetAddress);
        form().setText("priority", c.priority);
        host.queueAnswer(c.answer);
        click("apply");
        std::vector<std::string> messages = shown();
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(seen));
        EXPECT_EQ(messages, c.messages);
        // A refusal leaves the editor open; end(0) closes it so the next case can open a fresh
        // one.
        EXPECT_FALSE(editor->ended());
        EXPECT_TRUE(session.params == before);
        editor->end(0);
    }
}

// A stream without a source is asked about first, and not about its lines.
TEST_F(WinkTest, NoSourceIsAskedAboutFirst) {
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    // With no source and no lines, only the source question is asked; after Yes, the two-character
    // address is refused.
    click(sourceButtonId(DataSource::None));
    click("linesClearAll");
    form().setText(kPacketAddressId, "12");
    host.queueAnswer(MessageAnswer::Yes);
    click("apply");
    EXPECT_EQ(shown(),
              (std::vector<std::string>{
                  "No Data Source: Warning : No Data Source Selected\nDo you wish to continue?",
                  "Invalid Packet Address Length: Error : Packet Address must be 3 bytes long."}));
    EXPECT_FALSE(editor->ended());
}

// In 525-line mode the window's first two lines are never stored; serial inputs can be set up.
TEST_F(WinkTest, SerialEncoderIn525LineMode) {
    setEncoderType(0);
    // 525-line mode, the case in which the first two lines of the window are dropped when stored.
    session.params.encoder.line625 = 0;
    existing(DataSource::PORTA);
    // Field 1 mask 0x7 is stored as 0x4, because bits 0 and 1 are dropped; field 2 mask 0x3
    // becomes 0.
    record(DataSource::PORTA).field1Lines = "0X00000007";
    record(DataSource::PORTA).field2Lines = "0X00000003";
    open(DataSource::PORTA);
    // The port button is enabled for the serial inputs PORTA and MODEM, and disabled once None is
    // chosen.
    EXPECT_TRUE(form().enabled("configurePort"));
    click(sourceButtonId(DataSource::None));
    EXPECT_FALSE(form().enabled("configurePort"));
    click(sourceButtonId(DataSource::MODEM));
    EXPECT_TRUE(form().enabled("configurePort"));
    click("apply");
    ASSERT_TRUE(editor->ended());
    // Moving the stream to MODEM clears PORTA's stream type to 0 and stores the stream on MODEM.
    EXPECT_EQ(record(DataSource::PORTA).streamType, 0u);
    EXPECT_EQ(record(DataSource::MODEM).streamType, 0x0080u);
    EXPECT_EQ(record(DataSource::MODEM).field1Lines, "0X00000004");
    EXPECT_EQ(record(DataSource::MODEM).field2Lines, "0X00000000");
}

// The number fields are checked as in every editor of the family, against the same memory.
TEST_F(WinkTest, ByteSyncAndPacketAddressAreRangeChecked) {
    // The last accepted packet address. An out-of-range entry is replaced by it, shown as three
    // hex digits, "02A".
    session.editors.lastPacketAddress = 0x2A;
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    // "-1" is outside 0 through 4095, so it brings up the one range message that is checked below.
    type(kPacketAddressId, "-1");
    EXPECT_EQ(form().text(kPacketAddressId), "02A");
    // "c" is in range: it is shown padded as "0C" and kept in lastByteSync for later entries.
    type(kByteSyncId, "c");
    EXPECT_EQ(form().text(kByteSyncId), "0C");
    EXPECT_EQ(session.editors.lastByteSync, 0xCu);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Invalid Packet Address: Packet Address must be "
                                                 "in range 0 through 4095."}));
}

TEST_F(WinkTest, GeneralModuleConfigurationOpensTheWinkEditor) {
    // The module's BERT line masks are what the general-parameters dialog sends on exit, in the
    // order field 1 then field 2.
    moduleRecord(ModuleKind::WINK).BERTLinesField1 = "0X00000010";
    moduleRecord(ModuleKind::WINK).BERTLinesField2 = "0X00000000";
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    // Only what goes over the link after this point is compared by sent().
    mark();
    runScript(
        "click @generalModule\n"
        "expect dialog \"Wink General Parameters\"\n"
        "click @exit\n"
        "expect dialog \"WINK Stream Configuration\"\n");
    // Lines go out 500 ms apart inside the Setup and WINK bracket. The bracket closes at the last
    // line's time.
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "Setup\r\n"), written(0, "WINK\r\n"),
                                              written(500, "BERTLinesField1=0X00000010\r\n"),
                                              written(1000, "BERTLinesField2=0X00000000\r\n"),
                                              written(1500, "EndWINK\r\n"),
                                              written(1500, "EndSetup\r\n")}));
    // Leaving the module dialog returns to the stream editor, which stays open.
    EXPECT_FALSE(editor->ended());
}

}  // namespace
}  // namespace kvx
