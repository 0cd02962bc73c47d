// The WST and IDL stream editors: the 625-line window in either line mode, the framing code and
// packet address checks with their memories, WST's data channel and data modes, and IDL's three
// formats with the controls each enables and the values each stores.

#include "dialogs/teletext.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dialogs/editor_operations.h"
#include "protocol/data_source_block_writer.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/teletext_templates.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using res::kByteSyncId;
using res::kDataChannelId;
using res::kPacketAddressId;
using res::lineBoxId;
using res::sourceButtonId;
using test::LinkEvent;
using test::written;
using ui::MessageAnswer;

// The id of the WST or IDL data mode button with this caption.
std::string modeId(std::string_view caption) {
    // Searches the WST table before the IDL table and returns the first caption that matches, so a
    // caption listed in both tables resolves to the WST button's id.
    for (const std::span<const res::NabtsDataMode> modes :
         {std::span<const res::NabtsDataMode>(res::kWstDataModes),
          std::span<const res::NabtsDataMode>(res::kIdlDataModes)}) {
        for (const res::NabtsDataMode& mode : modes) {
            if (mode.caption == caption) {
                return std::string(mode.id);
            }
        }
    }
    // Neither table holds the caption: the test is marked failed but keeps running, and callers
    // receive an empty id instead of an abort.
    ADD_FAILURE() << "no data mode " << caption;
    return {};
}

// The captions of the data mode buttons that are checked.
std::string checkedModes(const ui::Form& form, std::span<const res::NabtsDataMode> modes) {
    // Captions are joined with no separator, so one checked button yields exactly its caption and
    // none checked yields an empty string, which is what the tests compare against.
    std::string checked;
    for (const res::NabtsDataMode& mode : modes) {
        if (form.checked(mode.id)) {
            checked += std::string(mode.caption);
        }
    }
    return checked;
}

// ---------------------------------------------------------------------------------------------
// Templates

TEST(TeletextTemplates, BothEditorsHaveTheWholeWindowAndTheirOwnFields) {
    // Each case pairs a template built for an encoder type with the shape it must have. Type 5 is
    // neither 0 nor 1 and is expected to fall back to the serial variant, and the IDL packet
    // address takes six characters against WST's three.
    const struct {
        const char* what;
        ui::DialogTemplate t;
        bool lan;
        const char* title;
        int packetAddressLength;
    } cases[] = {
        {"WST, LAN", res::wstStreamTemplateFor(1), true, "WST Stream Configuration", 3},
        {"WST, serial", res::wstStreamTemplateFor(0), false, "WST Stream Configuration", 3},
        {"WST, unknown type: serial", res::wstStreamTemplateFor(5), false,
         "WST Stream Configuration", 3},
        {"IDL, LAN", res::idlStreamTemplateFor(1), true, "WST IDL A / IDL B Stream Configuration",
         6},
        {"IDL, serial", res::idlStreamTemplateFor(0), false,
         "WST IDL A / IDL B Stream Configuration", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.t.title, c.title);
        EXPECT_EQ(c.t.defaultButton, std::string("apply"));
        EXPECT_EQ(c.t.cancelButton, std::string("cancel"));
        const ui::Form form(c.t);
        // Boxes 0 and 17 are the two ends of an 18-box span, checked in both fields so that
        // neither variant may drop lines at either end.
        for (const VideoField field : {VideoField::One, VideoField::Two}) {
            EXPECT_TRUE(form.has(lineBoxId("lines", field, 0)));
            EXPECT_TRUE(form.has(lineBoxId("lines", field, 17)));
        }
        // Frame box 29 is the top bit of the 30-bit frames mask that a new stream stores as
        // 0X3FFFFFFF.
        EXPECT_TRUE(form.has(res::frameBoxId("frames", 29)));
        // The LAN variant carries the network source buttons, while only the serial variant
        // carries the port configuration and pacing controls; each expectation flips with `lan`.
        EXPECT_EQ(form.has(sourceButtonId(DataSource::LAN1)), c.lan);
        EXPECT_EQ(form.has("configurePort"), !c.lan);
        EXPECT_EQ(form.has(res::kPacingOnId), !c.lan);
        // The two variants spell this caption with different capitals, and the comparison is
        // exact.
        EXPECT_EQ(form.control(sourceButtonId(DataSource::BTEST)).label,
                  c.lan ? "Btest Data" : "Btest data");
        // A two-character limit holds one hex byte such as "27" or "ab".
        EXPECT_EQ(form.control(kByteSyncId).label, "Framing Code (27)");
        EXPECT_EQ(form.control(kByteSyncId).definition.maxLength, 2);
        EXPECT_EQ(form.control(kPacketAddressId).definition.maxLength, c.packetAddressLength);
        EXPECT_EQ(form.control("priority").definition.maxLength, 1);
        EXPECT_EQ(form.control(kDataChannelId).label, "Data Channel");
        // The label has two spaces between its words and is matched as written.
        EXPECT_EQ(form.control(res::kNabtsGeneralId).label, "General  Module Configuration");
    }
    // Controls only one editor has are checked once, on its LAN template: WST's data channel is a
    // two-character edit, while IDL shows the data channel as a list and adds the FEC, PMAG,
    // group, auxiliary address and padding controls.
    const ui::Form wst(res::wstStreamTemplate(true));
    EXPECT_EQ(wst.control(kDataChannelId).definition.maxLength, 2);
    const ui::Form idl(res::idlStreamTemplate(true));
    EXPECT_EQ(idl.control(res::kKelvraFecId).label, "Add Kelvra Bundle FEC");
    EXPECT_EQ(idl.control(res::kPmagId).label, "PMAG");
    EXPECT_EQ(idl.control(res::kGroupId).label, "Packet Address Group");
    EXPECT_EQ(idl.control(res::kAuxAddressId).label, "Auxillary Address");
    EXPECT_EQ(idl.control(res::kPaddingId).label, "Pad on loss of data");
}

// ---------------------------------------------------------------------------------------------
// Fixture

class TeletextTest : public test::EditorTest {
  protected:
    // A WST or IDL stream on `source` as the encoder reported it.
    StreamSettings& existing(int source, ModuleKind kind, std::string_view mode) {
        // Fills every field either editor reads, so a test overrides only what it varies; the
        // reference is returned so a caller can set one more field in the same expression. The
        // line masks hold at least one line (0X300 sets bits 8 and 9 of field one), so Apply on
        // such a stream asks no question about empty lines, unlike a new stream.
        StreamSettings& r = record(source);
        r.streamType = moduleBit(kind);
        r.priority = 1;
        r.mode = mode;
        r.byteSync = 0xAB;
        r.packetAddress = "1F0";
        r.dataChannel = "9";
        r.field1Lines = "0X00000300";
        r.field2Lines = "0X00000000";
        r.frames = "0X00000005";
        r.pmag = "P30 / MAG2";
        r.group = 5;
        r.auxAddress = 3;
        r.padding = 1;
        return r;
    }

    template <typename Editor>
    Editor& open(int source) {
        // The source is stored in the session before the editor is built, so the new editor loads
        // that source's record; assigning to `editor` then releases any earlier dialog object.
        session.editors.currentSource = source;
        auto opened = std::make_unique<Editor>(session);
        // The reference is taken before the move, because `opened` is empty afterwards.
        Editor& shown = *opened;
        editor = std::move(opened);
        host.showModeless(shown);
        return shown;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }
    void type(std::string_view id, std::string_view text) { host.type(*editor, id, text); }
    // Sends the focus-loss notification straight to the editor's command handler instead of going
    // through the host.
    void leave(std::string_view id) { editor->onCommand(id, ui::Notification::FocusLoss); }

    // The message boxes shown since `seen`.
    std::vector<std::string> shownSince(std::size_t seen) const {
        // Copies every message shown so far and drops the first `seen`; `seen` must not exceed the
        // current count, or the erase range runs past the end. Tests read the count before
        // opening, so only that iteration's boxes remain.
        std::vector<std::string> messages = shown();
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(seen));
        return messages;
    }

    // Held as the dialog base type so either editor type fits; each open replaces it.
    std::unique_ptr<ui::Dialog> editor;
};

// ---------------------------------------------------------------------------------------------
// Both editors

// The teletext window is the 625-line one even in 525-line mode: its lines are numbered so, and
// every line of it is kept.
TEST_F(TeletextTest, LinesAreThoseOfThe625LineWindowInEitherMode) {
    // Zero selects 525-line mode, which the labels and stored masks below must ignore.
    session.params.encoder.line625 = 0;
    session.params.encoder.insertBlock = "1";
    for (const ModuleKind kind : {ModuleKind::WDBS, ModuleKind::WDBS2}) {
        SCOPED_TRACE(moduleBit(kind));
        existing(DataSource::LAN1, kind, kind == ModuleKind::WDBS ? "0x0002" : "0x0008");
        // Field one is cleared so that after the clicks the mask holds exactly the clicked lines.
        record(DataSource::LAN1).field1Lines = "0X00000000";
        if (kind == ModuleKind::WDBS) {
            open<WstStreamEditor>(DataSource::LAN1);
        } else {
            open<IdlStreamEditor>(DataSource::LAN1);
        }
        EXPECT_EQ(form().control(lineBoxId("lines", VideoField::One, 0)).label, "Line 13");
        EXPECT_EQ(form().control(lineBoxId("lines", VideoField::Two, 17)).label, "Line 343");
        // Box 0 of field one and box 1 of field two set bits 0 and 1, stored in eight hex digits
        // as 1 << 0 = 0X00000001 and 1 << 1 = 0X00000002.
        click(lineBoxId("lines", VideoField::One, 0));
        click(lineBoxId("lines", VideoField::Two, 1));
        click("apply");
        ASSERT_TRUE(editor->ended());
        EXPECT_EQ(record(DataSource::LAN1).field1Lines, "0X00000001");
        EXPECT_EQ(record(DataSource::LAN1).field2Lines, "0X00000002");
    }
}

// ---------------------------------------------------------------------------------------------
// WST

TEST_F(TeletextTest, ANewWstStreamOpensWithTheWstDefaults) {
    // LAN2 has no stream yet, so the editor takes the WST defaults.
    open<WstStreamEditor>(DataSource::LAN2);
    EXPECT_EQ(checkedModes(form(), res::kWstDataModes), "Bundle FEC");
    EXPECT_EQ(form().text(kByteSyncId), "27");
    EXPECT_EQ(form().text(kPacketAddressId), "242");
    EXPECT_EQ(form().text(kDataChannelId), "8");
    // The answer is queued before the click because the question is asked during Apply; it accepts
    // storing a stream with no lines checked.
    host.queueAnswer(MessageAnswer::Yes);  // no lines
    click("apply");
    ASSERT_TRUE(editor->ended());
    const StreamSettings& stored = record(DataSource::LAN2);
    EXPECT_EQ(stored.streamType, 0x0020u);
    EXPECT_EQ(stored.mode, "0x0002");
    EXPECT_EQ(stored.byteSync, 0x27);
    EXPECT_EQ(stored.packetAddress, "242");
    EXPECT_EQ(stored.dataChannel, "8");
    // A new stream's frames mask has all 30 frame bits set.
    EXPECT_EQ(stored.frames, "0X3FFFFFFF");
    // Apply only updates the session's parameters; nothing is sent on the link.
    EXPECT_TRUE(events.empty());
}

// An existing stream shows its framing code in lower case. The 33-byte code, which WST does not
// offer, opens with no mode and no packet address, and is stored as 30-byte transparent.
TEST_F(TeletextTest, AStoredWstStreamOpensByItsMode) {
    // Each case gives the stored mode code, the caption checked on opening, the packet address
    // shown and the code Apply writes back. Both 0x0006 and the 30-byte button's own code 0x0000
    // open as 30 Byte Transparent, so 0x0006 is rewritten as 0x0000; 0x0105 checks nothing and is
    // also written back as 0x0000.
    const struct {
        const char* stored;
        const char* checked;
        const char* packetAddress;
        const char* storedBack;
    } cases[] = {
        {"0x0001", "Packet FEC", "1F0", "0x0001"},
        {"0x0004", "27 Byte Transparent", "1F0", "0x0004"},
        {"0x0105", "", "---", "0x0000"},
        {"0x0006", "30 Byte Transparent", "1F0", "0x0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        existing(DataSource::LAN1, ModuleKind::WDBS, c.stored);
        open<WstStreamEditor>(DataSource::LAN1);
        EXPECT_EQ(checkedModes(form(), res::kWstDataModes), c.checked);
        // The stored byte 0xAB is shown as two lower-case hex digits and written back unchanged,
        // since nothing was typed.
        EXPECT_EQ(form().text(kByteSyncId), "ab");
        EXPECT_EQ(form().text(kPacketAddressId), c.packetAddress);
        EXPECT_EQ(form().text(kDataChannelId), "9");
        click("apply");
        ASSERT_TRUE(editor->ended());
        EXPECT_EQ(record(DataSource::LAN1).mode, c.storedBack);
        // Even the "---" shown for the unoffered code is stored back as the packet address.
        EXPECT_EQ(record(DataSource::LAN1).packetAddress, c.packetAddress);
        EXPECT_EQ(record(DataSource::LAN1).byteSync, 0xAB);
    }
}

// The packet address length is checked first; the data channel must then be a whole number from
// 8 to 11, and is stored as that number.
TEST_F(TeletextTest, WstDataChannelMustLieFrom8To11) {
    const std::string badChannel =
        "Invalid Data Channel: Error : Data Channel must be in the range 8 - 11.";
    // "+9" passes and is stored as "9", while an empty field, trailing letters and a minus sign
    // are refused like 7 or 12. The last case has both a bad channel and a two-character packet
    // address, and only the address message appears, showing which check runs first.
    const struct {
        const char* channel;
        const char* packetAddress;
        std::vector<std::string> messages;
        const char* stored;
    } cases[] = {
        {"8", "123", {}, "8"},
        {"11", "123", {}, "11"},
        {"+9", "123", {}, "9"},
        {"12", "123", {badChannel}, nullptr},
        {"7", "123", {badChannel}, nullptr},
        {"", "123", {badChannel}, nullptr},
        {"8x", "123", {badChannel}, nullptr},
        {"-8", "123", {badChannel}, nullptr},
        {"12",
         "12",
         {"Invalid Packet Address Length: Error : Packet Address must be 3 bytes long."},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        existing(DataSource::LAN1, ModuleKind::WDBS, "0x0002");
        // The parameters are copied so a refused Apply can be shown to store nothing.
        const Parameters before = session.params;
        const std::size_t seen = host.messages().size();
        open<WstStreamEditor>(DataSource::LAN1);
        form().setText(kDataChannelId, c.channel);
        form().setText(kPacketAddressId, c.packetAddress);
        click("apply");
        EXPECT_EQ(shownSince(seen), c.messages);
        EXPECT_EQ(editor->ended(), c.stored != nullptr);
        if (c.stored != nullptr) {
            EXPECT_EQ(record(DataSource::LAN1).dataChannel, c.stored);
        } else {
            EXPECT_TRUE(session.params == before);
            // A refused Apply leaves the dialog open, so it is ended before the next case opens
            // another.
            editor->end(0);
        }
    }
}

// Only 30-byte transparent mode is asked about on the test source.
TEST_F(TeletextTest, WstWarnsOfThirtyByteModeOnTheTestSource) {
    const std::string question =
        "No Data Source: Warning : 30 byte transparent mode is not compatible\nwith the BTEST "
        "data source.\nDo you wish to continue?";
    // Only 30-byte transparent with BTEST asks; answering No leaves the dialog open and stores
    // nothing, while the other modes are stored without a question.
    const struct {
        const char* mode;
        MessageAnswer answer;
        bool asked;
        bool stored;
    } cases[] = {
        {"30 Byte Transparent", MessageAnswer::No, true, false},
        {"30 Byte Transparent", MessageAnswer::Yes, true, true},
        {"28 Byte Transparent", MessageAnswer::No, false, true},
        {"Bundle FEC", MessageAnswer::No, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        existing(DataSource::LAN1, ModuleKind::WDBS, "0x0002");
        const Parameters before = session.params;
        const std::size_t seen = host.messages().size();
        open<WstStreamEditor>(DataSource::LAN1);
        // The source is switched to BTEST before the mode is chosen, so Apply stores onto the
        // BTEST record.
        click(sourceButtonId(DataSource::BTEST));
        click(modeId(c.mode));
        if (c.asked) {
            host.queueAnswer(c.answer);
        }
        click("apply");
        EXPECT_EQ(shownSince(seen),
                  c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
        EXPECT_EQ(editor->ended(), c.stored);
        // streamType stays 0 on the BTEST record when the answer was No.
        EXPECT_EQ(record(DataSource::BTEST).streamType, c.stored ? 0x0020u : 0u);
        if (!c.stored) {
            editor->end(0);
        }
        // Restoring the parameters returns both records to their state before the case.
        session.params = before;
    }
}

// The WST editor keeps the packet address it checked where the other editors keep the byte
// sync, and the other way round.
TEST_F(TeletextTest, WstKeepsItsNumbersInTheOtherMemories) {
    // The memories start with distinct values so a swap is visible: 0x123 in the byte sync memory
    // and 0x45 in the packet address memory.
    session.editors.lastByteSync = 0x123;
    session.editors.lastPacketAddress = 0x45;
    existing(DataSource::LAN1, ModuleKind::WDBS, "0x0002");
    open<WstStreamEditor>(DataSource::LAN1);
    // A typed value that is not a number puts back the number from the byte sync memory, shown as
    // "123", without a message.
    type(kPacketAddressId, "x");
    EXPECT_EQ(form().text(kPacketAddressId), "123");
    type(kByteSyncId, "?");
    EXPECT_EQ(form().text(kByteSyncId), "45");
    // A valid address is shown padded to three hex digits, "7" as "007".
    type(kPacketAddressId, "7");
    EXPECT_EQ(form().text(kPacketAddressId), "007");
    // After both fields hold valid values, the address 7 sits in the byte sync memory and the
    // framing code 0x1C in the packet address memory.
    type(kByteSyncId, "1c");
    EXPECT_EQ(session.editors.lastByteSync, 0x7u);
    EXPECT_EQ(session.editors.lastPacketAddress, 0x1Cu);
    // A negative number is the one entry here that shows a message; the range ends at 4095, the
    // largest three-digit hex value 0xFFF. The earlier "x" and "?" added no message, since the
    // whole list is compared.
    type(kPacketAddressId, "-1");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Invalid Packet Address: Packet Address must be "
                                                 "in range 0 through 4095."}));
}

// On a serial encoder the pacing buttons change only the working copy; "Modem" chooses the
// source and leaves "Configure" as it was.
TEST_F(TeletextTest, WstSerialPacingAndModem) {
    // Zero selects the serial encoder, whose template has the port and pacing controls.
    setEncoderType(0);
    existing(DataSource::PORTB, ModuleKind::WDBS, "0x0002").dataPacing = "ON";
    open<WstStreamEditor>(DataSource::PORTB);
    EXPECT_TRUE(form().checked(res::kPacingOnId));
    // The pacing change is not stored: the record keeps "ON" after Apply.
    click(res::kPacingOffId);
    EXPECT_TRUE(form().enabled("configurePort"));
    click(sourceButtonId(DataSource::MODEM));
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::MODEM)));
    EXPECT_TRUE(form().enabled("configurePort"));
    // Walking PORTB, Modem, None, Modem, PORTB shows that Modem never changes the button: it stays
    // enabled after PORTB and stays disabled after None.
    click(sourceButtonId(DataSource::None));
    EXPECT_FALSE(form().enabled("configurePort"));
    click(sourceButtonId(DataSource::MODEM));
    EXPECT_FALSE(form().enabled("configurePort"));
    // Returning to PORTB enables the button again and keeps the stream on its own source for
    // Apply.
    click(sourceButtonId(DataSource::PORTB));
    EXPECT_TRUE(form().enabled("configurePort"));
    click("apply");
    ASSERT_TRUE(editor->ended());
    EXPECT_EQ(record(DataSource::PORTB).dataPacing, "ON");
}

// "General  Module Configuration" opens the module's editor inside its bracket; the module ends
// its block and takes 500 ms before the bracket closes. (One script run per test.)
TEST_F(TeletextTest, WstGeneralModuleConfigurationOpensTheWstEditor) {
    // The two BERT line masks give the module block content to send between its own opening and
    // closing lines.
    moduleRecord(ModuleKind::WDBS).BERTLinesField1 = "0X00000001";
    moduleRecord(ModuleKind::WDBS).BERTLinesField2 = "0X00000002";
    existing(DataSource::LAN1, ModuleKind::WDBS, "0x0002");
    open<WstStreamEditor>(DataSource::LAN1);
    // mark() starts the recording that sent() returns, so only the script's traffic is compared.
    mark();
    runScript(
        "click @generalModule\n"
        "expect dialog \"WST General Parameters\"\n"
        "click @exit\n"
        "expect dialog \"WST Stream Configuration\"\n");
    // Setup and the module name go out at once; each later line follows 500 ms after the one
    // before, so the two BERT lines land at 500 and 1000, EndWDBS at 1500 and EndSetup at 2000.
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "Setup\r\n"), written(0, "WDBS\r\n"),
                                              written(500, "BERTLinesField1=0X00000001\r\n"),
                                              written(1000, "BERTLinesField2=0X00000002\r\n"),
                                              written(1500, "EndWDBS\r\n"),
                                              written(2000, "EndSetup\r\n")}));
    // Leaving the module editor returns to the stream editor, which is still open.
    EXPECT_FALSE(editor->ended());
}

TEST_F(TeletextTest, IdlGeneralModuleConfigurationOpensTheIdlEditor) {
    // The same BERT masks are set on the IDL module so its block carries the same two lines as the
    // WST case.
    moduleRecord(ModuleKind::WDBS2).BERTLinesField1 = "0X00000001";
    moduleRecord(ModuleKind::WDBS2).BERTLinesField2 = "0X00000002";
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0008");
    open<IdlStreamEditor>(DataSource::LAN1);
    mark();
    runScript(
        "click @generalModule\n"
        "expect dialog \"WST IDL Format A / IDL Format B General Parameters\"\n"
        "close\n"
        "expect dialog \"WST IDL A / IDL B Stream Configuration\"\n");
    // The close box ends the block at once.
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "Setup\r\n"), written(0, "WDBS2\r\n"),
                                              written(500, "BERTLinesField1=0X00000001\r\n"),
                                              written(1000, "BERTLinesField2=0X00000002\r\n"),
                                              written(1500, "EndWDBS2\r\n"),
                                              written(1500, "EndSetup\r\n")}));
    // The stream editor is still open after the module editor closes.
    EXPECT_FALSE(editor->ended());
}

// ---------------------------------------------------------------------------------------------
// IDL

struct IdlControls {
    // One flag per IDL control, in the order enabledControls reads them.
    bool framingCode, packetAddress, dataChannel, kelvraFec, pmag, group, auxAddress, padding;
};

IdlControls enabledControls(const ui::Form& form) {
    // Brace initialisation fills the fields in declaration order, so these reads must stay in the
    // struct's field order.
    return {form.enabled(kByteSyncId),        form.enabled(kPacketAddressId),
            form.enabled(kDataChannelId),     form.enabled(res::kKelvraFecId),
            form.enabled(res::kPmagId),       form.enabled(res::kGroupId),
            form.enabled(res::kAuxAddressId), form.enabled(res::kPaddingId)};
}

void expectEnabled(const ui::Form& form, const IdlControls& expected) {
    // Fields are compared one by one so a failure names the control that differs.
    const IdlControls is = enabledControls(form);
    EXPECT_EQ(is.framingCode, expected.framingCode);
    EXPECT_EQ(is.packetAddress, expected.packetAddress);
    EXPECT_EQ(is.dataChannel, expected.dataChannel);
    EXPECT_EQ(is.kelvraFec, expected.kelvraFec);
    EXPECT_EQ(is.pmag, expected.pmag);
    EXPECT_EQ(is.group, expected.group);
    EXPECT_EQ(is.auxAddress, expected.auxAddress);
    EXPECT_EQ(is.padding, expected.padding);
}

// Format A enables the framing code, packet address, data channel and FEC box; format B keeps the
// framing code and enables PMAG, group, auxiliary address and padding instead.
constexpr IdlControls kFormatAControls{true, true, true, true, false, false, false, false};
constexpr IdlControls kFormatBControls{true, false, false, false, true, true, true, true};

TEST_F(TeletextTest, ANewIdlStreamOpensInFormatA) {
    open<IdlStreamEditor>(DataSource::LAN2);
    EXPECT_EQ(checkedModes(form(), res::kIdlDataModes), "IDL Format A");
    EXPECT_FALSE(form().checked(res::kKelvraFecId));
    expectEnabled(form(), kFormatAControls);
    EXPECT_EQ(form().text(kByteSyncId), "27");
    EXPECT_EQ(form().text(kPacketAddressId), "242");
    EXPECT_EQ(form().selectedText(kDataChannelId), "8");
    // The PMAG list offers 10 entries and the group list 16, and the auxiliary address list ends
    // at "3".
    EXPECT_EQ(form().items(res::kPmagId).size(), 10u);
    EXPECT_EQ(form().items(res::kGroupId).size(), 16u);
    EXPECT_EQ(form().items(res::kAuxAddressId).back(), "3");
    host.queueAnswer(MessageAnswer::Yes);  // no lines
    click("apply");
    ASSERT_TRUE(editor->ended());
    const StreamSettings& stored = record(DataSource::LAN2);
    // A new IDL stream is stored with type 0x0100 and format A's code 0x0008; kelvraFEC and
    // padding are 0 and pacing is "OFF".
    EXPECT_EQ(stored.streamType, 0x0100u);
    EXPECT_EQ(stored.mode, "0x0008");
    EXPECT_EQ(stored.kelvraFEC, 0);
    EXPECT_EQ(stored.byteSync, 0x27);
    EXPECT_EQ(stored.packetAddress, "242");
    EXPECT_EQ(stored.dataChannel, "8");
    EXPECT_EQ(stored.padding, 0);
    EXPECT_EQ(stored.dataPacing, "OFF");
}

// The stored code chooses the format and the controls it uses; format A always shows the
// teletext framing code.
TEST_F(TeletextTest, AStoredIdlStreamOpensInItsFormat) {
    // 0x0007 is format A with the FEC box checked; the stored packet address and channel 9 are
    // kept.
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0007");
    open<IdlStreamEditor>(DataSource::LAN1);
    EXPECT_EQ(checkedModes(form(), res::kIdlDataModes), "IDL Format A");
    EXPECT_TRUE(form().checked(res::kKelvraFecId));
    expectEnabled(form(), kFormatAControls);
    EXPECT_EQ(form().text(kByteSyncId), "27");
    EXPECT_EQ(form().text(kPacketAddressId), "1F0");
    EXPECT_EQ(form().selectedText(kDataChannelId), "9");
    editor->end(0);

    // 0x0009 opens format B, where the stored framing code shows as upper-case "AB", unlike WST's
    // lower case, and the stored PMAG, group, auxiliary address and padding are selected.
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0009");
    open<IdlStreamEditor>(DataSource::LAN1);
    EXPECT_EQ(checkedModes(form(), res::kIdlDataModes), "IDL Format B");
    expectEnabled(form(), kFormatBControls);
    EXPECT_EQ(form().text(kByteSyncId), "AB");
    EXPECT_EQ(form().selectedText(res::kPmagId), "P30 / MAG2");
    EXPECT_EQ(form().selectedText(res::kGroupId), "5");
    EXPECT_EQ(form().selectedText(res::kAuxAddressId), "3");
    EXPECT_TRUE(form().checked(res::kPaddingId));
    editor->end(0);

    // 0x0106 opens with 45 Byte Transparent checked.
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0106");
    open<IdlStreamEditor>(DataSource::LAN1);
    EXPECT_EQ(checkedModes(form(), res::kIdlDataModes), "45 Byte Transparent");
    // Only the padding stays to be chosen.
    expectEnabled(form(), {false, false, false, false, false, false, false, true});
    editor->end(0);

    // 0x0002, the WST Bundle FEC code in the earlier tests, opens here as format A with FEC
    // unchecked.
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0002");
    open<IdlStreamEditor>(DataSource::LAN1);
    EXPECT_EQ(checkedModes(form(), res::kIdlDataModes), "IDL Format A");
    EXPECT_FALSE(form().checked(res::kKelvraFecId));
}

TEST_F(TeletextTest, IdlFormatSwitches) {
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0008");
    open<IdlStreamEditor>(DataSource::LAN1);
    // A five-digit address and data channel item 3 are entered in format A so the switches below
    // can show whether they survive.
    type(kPacketAddressId, "ABCDE");
    host.choose(*editor, kDataChannelId, 3);

    // Format B proposes its settings once; choosing it again changes nothing.
    click(modeId("IDL Format B"));
    // Format B selects P31 / MAG7, group 1 and auxiliary address 0 on the first switch into it.
    expectEnabled(form(), kFormatBControls);
    EXPECT_EQ(form().selectedText(res::kPmagId), "P31 / MAG7");
    EXPECT_EQ(form().selectedText(res::kGroupId), "1");
    EXPECT_EQ(form().selectedText(res::kAuxAddressId), "0");
    // Group 9 and a one-digit framing code, shown padded as "03", both survive clicking Format B a
    // second time.
    host.choose(*editor, res::kGroupId, 9);
    type(kByteSyncId, "3");
    click(modeId("IDL Format B"));
    EXPECT_EQ(form().selectedText(res::kGroupId), "9");
    EXPECT_EQ(form().text(kByteSyncId), "03");

    // 45-byte transparent takes everything away, the padding too.
    click(modeId("45 Byte Transparent"));
    expectEnabled(form(), {false, false, false, false, false, false, false, false});

    // Format A always starts afresh.
    click(modeId("IDL Format A"));
    expectEnabled(form(), kFormatAControls);
    // The framing code, address and channel return to 27, 242 and 8, discarding the typed "ABCDE"
    // and channel item 3.
    EXPECT_EQ(form().text(kByteSyncId), "27");
    EXPECT_EQ(form().text(kPacketAddressId), "242");
    EXPECT_EQ(form().selectedText(kDataChannelId), "8");
    // Even clicking Format A while already in it resets the typed address and chosen channel.
    type(kPacketAddressId, "77");
    host.choose(*editor, kDataChannelId, 2);
    click(modeId("IDL Format A"));
    EXPECT_EQ(form().text(kPacketAddressId), "242");
    EXPECT_EQ(form().selectedText(kDataChannelId), "8");
}

// Each format stores what it uses; the rest keeps the stream's values. A list that shows no
// entry (a stored value it does not offer) keeps the stored value too.
TEST_F(TeletextTest, IdlStoresWhatEachFormatUses) {
    {
        SCOPED_TRACE("format A with FEC");
        existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0008");
        open<IdlStreamEditor>(DataSource::LAN1);
        // Checking FEC in format A changes the stored code from 0x0008 to 0x0007 and leaves the
        // kelvraFEC field at 0. The typed address is stored in upper case, channel item 3 is "11"
        // in a list starting 8, 9, 10, 11, and the format B fields keep the stream's values.
        click(res::kKelvraFecId);
        type(kPacketAddressId, "abcdef");
        host.choose(*editor, kDataChannelId, 3);
        type(kByteSyncId, "2c");
        click("apply");
        ASSERT_TRUE(editor->ended());
        const StreamSettings& stored = record(DataSource::LAN1);
        EXPECT_EQ(stored.mode, "0x0007");
        EXPECT_EQ(stored.packetAddress, "ABCDEF");
        EXPECT_EQ(stored.dataChannel, "11");
        EXPECT_EQ(stored.byteSync, 0x2C);
        EXPECT_EQ(stored.pmag, "P30 / MAG2");
        EXPECT_EQ(stored.group, 5);
        EXPECT_EQ(stored.auxAddress, 3);
        EXPECT_EQ(stored.padding, 1);
        EXPECT_EQ(stored.kelvraFEC, 0);
    }
    {
        SCOPED_TRACE("format B");
        // The stored PMAG "P99" and group 20 are outside their lists (the group list offers 16
        // entries).
        existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0009").pmag = "P99";
        record(DataSource::LAN1).group = 20;
        open<IdlStreamEditor>(DataSource::LAN1);
        // Auxiliary address item 1 is stored as 1, and clicking padding clears the stored 1 to 0;
        // the packet address, channel and framing code are left as stored.
        host.choose(*editor, res::kAuxAddressId, 1);
        click(res::kPaddingId);
        click("apply");
        ASSERT_TRUE(editor->ended());
        const StreamSettings& stored = record(DataSource::LAN1);
        EXPECT_EQ(stored.mode, "0x0009");
        EXPECT_EQ(stored.pmag, "P99");
        EXPECT_EQ(stored.group, 20);
        EXPECT_EQ(stored.auxAddress, 1);
        EXPECT_EQ(stored.padding, 0);
        EXPECT_EQ(stored.packetAddress, "1F0");
        EXPECT_EQ(stored.dataChannel, "9");
        EXPECT_EQ(stored.byteSync, 0xAB);
    }
    {
        SCOPED_TRACE("45-byte transparent");
        existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0008");
        open<IdlStreamEditor>(DataSource::LAN1);
        // The framing code is typed before switching to 45-byte transparent, yet the stream keeps
        // its stored 0xAB alongside mode 0x0006.
        type(kByteSyncId, "55");
        click(modeId("45 Byte Transparent"));
        click("apply");
        ASSERT_TRUE(editor->ended());
        const StreamSettings& stored = record(DataSource::LAN1);
        EXPECT_EQ(stored.mode, "0x0006");
        EXPECT_EQ(stored.byteSync, 0xAB);
        // The encoder takes no framing code in this mode.
        const Transmission block = dataSourceBlock(stored, DataSource::LAN1);
        std::vector<std::string> byteSyncLines;
        // Every step starting with "byteSync=" is collected so the test proves there is exactly
        // one, carrying 0x0 rather than the stored 0xAB.
        for (const Step& step : block.steps) {
            if (step.text.starts_with("byteSync=")) {
                byteSyncLines.push_back(step.text);
            }
        }
        EXPECT_EQ(byteSyncLines, std::vector<std::string>{"byteSync=0x0\r\n"});
    }
}

// The packet address is redisplayed with as many hex digits as the field held, one to six.
TEST_F(TeletextTest, IdlPacketAddressKeepsItsDigitCount) {
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0008");
    // The memory is preset to 0x12, yet the "12z" case shows the last address typed in this
    // dialog, so each valid entry updates the memory.
    session.editors.lastPacketAddress = 0x12;
    open<IdlStreamEditor>(DataSource::LAN1);
    // Letters are shown in upper case and leading zeros kept, "00b" as "00B"; an empty field stays
    // empty and leaves the memory alone.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"1f2e3", "1F2E3"},   {"a", "A"}, {"00b", "00B"},
        {"12z", "00B"},  // not a number: the last kept, with the field's three digits
        {"ffffff", "FFFFFF"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(kPacketAddressId, c.typed);
        EXPECT_EQ(form().text(kPacketAddressId), c.shown);
    }
    // 0xFFFFFF = 16777215, the largest six-digit value, stays in the memory after the empty entry.
    EXPECT_EQ(session.editors.lastPacketAddress, 0xFFFFFFu);
    // A negative number shows the range message and puts back the remembered "FFFFFF".
    type(kPacketAddressId, "-1");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Invalid Packet Address: Packet Address must be "
                                                 "in range 0 through 16777215."}));
    EXPECT_EQ(form().text(kPacketAddressId), "FFFFFF");
}

TEST_F(TeletextTest, IdlWarnsOf45ByteModeOnTheTestSource) {
    // The stream is stored with the 45-byte code 0x0006 and moved to BTEST before Apply.
    existing(DataSource::LAN1, ModuleKind::WDBS2, "0x0006");
    const Parameters before = session.params;
    open<IdlStreamEditor>(DataSource::LAN1);
    click(sourceButtonId(DataSource::BTEST));
    // Answering No leaves the dialog open and the parameters unchanged.
    host.queueAnswer(MessageAnswer::No);
    click("apply");
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "No Data Source: Warning : 45 byte transparent mode is not "
                           "compatible\nwith the BTEST data source.\nDo you wish to continue?"}));
    EXPECT_FALSE(editor->ended());
    EXPECT_TRUE(session.params == before);
    // After switching to format A, Apply asks nothing more, so the box count stays at one, and the
    // stream is stored on BTEST as type 0x0100 with pacing "OFF".
    click(modeId("IDL Format A"));
    click("apply");
    ASSERT_TRUE(editor->ended());
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_EQ(record(DataSource::BTEST).streamType, 0x0100u);
    EXPECT_EQ(record(DataSource::BTEST).dataPacing, "OFF");
}

}  // namespace
}  // namespace kvx
