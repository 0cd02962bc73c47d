// The NABTS data bridge editor: its stream on the TTX645 input on the shared frame, the capture
// settings of the bridge record, and what "Apply", "Cancel" and the close box leave in the
// records.

#include "dialogs/bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/editor_operations.h"
#include "protocol/bridge_block_writer.h"
#include "protocol/records.h"
#include "resources/bridge_templates.h"
#include "resources/editor_parts.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

using resources::kBridgeCaptureModes;
using resources::kBridgeOutputModes;
using resources::lineBoxId;
using test::LinkEvent;
using test::written;
using ui::MessageAnswer;

// Short names for the ids the tests click and read. The "In" address field feeds the bridge
// record's capturePA, and the "Out" field feeds the TTX645 stream's packetAddress, as the Apply
// test shows.
constexpr std::string_view kDecoder = resources::kBridgeDecoderId;
constexpr std::string_view kNone = resources::kBridgeNoneId;
constexpr std::string_view kConfigure = resources::kBridgeConfigureId;
constexpr std::string_view kAddressIn = resources::kCapturePacketAddressId;
constexpr std::string_view kAddressOut = resources::kOutputPacketAddressId;

// The id of the button with this caption among `modes`.
template <std::size_t N>
std::string modeButton(const resources::NabtsDataMode (&modes)[N], std::string_view caption) {
    // This is a linear search of the mode table by caption, and the first match's id is returned.
    // The table decides which button is meant, because both directions have a "Bundle FEC" button.
    for (const resources::NabtsDataMode& mode : modes) {
        if (mode.caption == caption) {
            return std::string(mode.id);
        }
    }
    // An unknown caption records a non-fatal gtest failure and returns an empty id. The test goes
    // on running but is already marked failed.
    ADD_FAILURE() << "no data mode " << caption;
    return {};
}
// This looks up a caption among the output ("Data Mode Out") buttons only.
std::string outButton(std::string_view caption) {
    return modeButton(kBridgeOutputModes, caption);
}
// This looks up a caption among the capture ("Data Mode In") buttons only. For example,
// inButton("Bundle FEC") and outButton("Bundle FEC") give two different ids.
std::string inButton(std::string_view caption) {
    return modeButton(kBridgeCaptureModes, caption);
}

// The captions of the buttons of `modes` that are checked ("" for none).
template <std::size_t N>
std::string checkedMode(const ui::Form& form, const resources::NabtsDataMode (&modes)[N]) {
    // The captions of all checked buttons are joined with no separator. One checked button gives
    // its caption and none gives "". Two checked buttons give a joined string that no expected
    // value matches, so a broken exclusive group shows up as a failure.
    std::string checked;
    for (const resources::NabtsDataMode& mode : modes) {
        if (form.checked(mode.id)) {
            checked += std::string(mode.caption);
        }
    }
    return checked;
}

// The captions of the controls directly inside the group titled `title`, in template order.
std::vector<std::string> captionsIn(const ui::Form& form, std::string_view title) {
    // Only the first entry of each control's container list is compared with the title, and
    // controls with no container are skipped. The order follows form.controls().
    std::vector<std::string> captions;
    for (const ui::ControlState& control : form.controls()) {
        if (!control.containers.empty() && control.containers.front() == title) {
            captions.push_back(control.label);
        }
    }
    return captions;
}

// ---------------------------------------------------------------------------------------------
// Template

TEST(BridgeTemplate, HasEveryControlInBothLineModes) {
    // Both line modes are built from the same template function, and SCOPED_TRACE tags each
    // failure with the mode.
    for (const bool line625 : {false, true}) {
        SCOPED_TRACE(line625 ? "625" : "525");
        const ui::DialogTemplate t = resources::bridgeTemplate(line625);
        EXPECT_EQ(t.title, "Nabts Data Bridge Configuration");
        EXPECT_EQ(t.defaultButton, std::string("apply"));
        EXPECT_EQ(t.cancelButton, std::string("cancel"));
        const ui::Form form(t);
        for (const VideoField field : {VideoField::One, VideoField::Two}) {
            // In each field, line boxes 0 and 1 exist only in 625-line mode, while boxes 2 and 17
            // exist in both modes.
            EXPECT_EQ(form.has(lineBoxId("lines", field, 0)), line625);
            EXPECT_EQ(form.has(lineBoxId("lines", field, 1)), line625);
            EXPECT_TRUE(form.has(lineBoxId("lines", field, 2)));
            EXPECT_TRUE(form.has(lineBoxId("lines", field, 17)));
        }
        EXPECT_TRUE(form.has("linesSetAll") && form.has("linesClearAll"));
        EXPECT_TRUE(form.has("framesSetAll") && form.has("framesClearAll"));
        EXPECT_TRUE(form.has(resources::frameBoxId("frames", 29)));

        EXPECT_EQ(form.control(kDecoder).label, "Decoder");
        EXPECT_EQ(form.control(kNone).label, "None");
        // Decoder and None share one radio group, so choosing one unchecks the other.
        EXPECT_EQ(form.control(kDecoder).radioGroup, form.control(kNone).radioGroup);
        EXPECT_EQ(form.control(kConfigure).label, "Configure");
        // The expected label has two spaces between "General" and "Module" and is compared
        // exactly.
        EXPECT_EQ(form.control(resources::kNabtsGeneralId).label, "General  Module Configuration");
        EXPECT_EQ(form.control(resources::kByteSyncId).containers.front(), "Byte Sync");
        EXPECT_EQ(form.control("priority").containers.front(), "Priority");
        EXPECT_EQ(form.control(kAddressIn).containers.front(), "Packet Address In");
        EXPECT_EQ(form.control(kAddressOut).containers.front(), "Packet Address Out");
        // The length limits are two characters for byte sync (one hex byte such as "E7"), three
        // for each packet address and one for the priority digit.
        EXPECT_EQ(form.control(resources::kByteSyncId).definition.maxLength, 2);
        EXPECT_EQ(form.control(kAddressOut).definition.maxLength, 3);
        EXPECT_EQ(form.control("priority").definition.maxLength, 1);
        EXPECT_EQ(form.control(kAddressIn).definition.maxLength, 3);
        EXPECT_EQ(form.control("apply").label, "Apply");
        EXPECT_EQ(form.control("cancel").label, "Cancel");

        // Each direction's modes are one exclusive group of their own.
        EXPECT_EQ(captionsIn(form, "Data Mode In"),
                  (std::vector<std::string>{"Bundle FEC", "Packet FEC", "30 Byte Transparent",
                                            "Transparent Mode"}));
        EXPECT_EQ(captionsIn(form, "Data Mode Out"),
                  (std::vector<std::string>{"Bundle FEC", "Packet FEC", "30 Byte Transparent",
                                            "28 Byte Transparent", "27 Byte Transparent"}));
        // Each direction's group is taken from its first button. Every button of that table must
        // share it, and it must differ from the other direction's group and from the Decoder/None
        // pair.
        const std::size_t in = form.control(kBridgeCaptureModes[0].id).radioGroup;
        const std::size_t out = form.control(kBridgeOutputModes[0].id).radioGroup;
        EXPECT_NE(in, out);
        EXPECT_NE(in, form.control(kDecoder).radioGroup);
        for (const auto& mode : kBridgeCaptureModes) {
            EXPECT_EQ(form.control(mode.id).radioGroup, in);
        }
        for (const auto& mode : kBridgeOutputModes) {
            EXPECT_EQ(form.control(mode.id).radioGroup, out);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Fixture

class BridgeTest : public test::EditorTest {
  protected:
    // The fixture starts with a capture address of "1A0" and capture mode 4, which opens as
    // "Packet FEC" according to the input-mode table further down.
    BridgeTest() {
        session.params.bridge.capturePA = "1A0";
        session.params.bridge.capturemode = 4;
        // A stream editor left its source chosen: the bridge does not work on it.
        session.editors.currentSource = DataSource::LAN3;
    }

    // The bridge's stream lives in the TTX645 source's stream record, whatever source the session
    // has chosen.
    StreamSettings& bridgeRecord() { return record(DataSource::TTX645); }
    ModuleSettings& module() { return moduleRecord(ModuleKind::NDBS); }

    // The bridge running as the encoder reported it.
    void running(std::string_view mode = "0x0001") {
        StreamSettings& r = bridgeRecord();
        r.streamType = moduleBit(ModuleKind::NABRIDGE);
        r.priority = 3;
        r.mode = mode;
        r.byteSync = 0x0A;
        r.packetAddress = "1F0";
        r.field1Lines = "0X00000300";
        r.field2Lines = "0X00000000";
        r.frames = "0X00000005";
        r.amplitude = "0x10";
        r.startTime = "7";
    }
    // This gives another source an NDBS stream at a given priority, so the tests can see whether
    // Apply moves it.
    void stream(int source, int priority) {
        record(source).streamType = moduleBit(ModuleKind::NDBS);
        record(source).priority = priority;
    }

    // Each call replaces the previous editor, which the unique_ptr then destroys. showModeless
    // returns at once, so the test can drive the form afterwards.
    BridgeEditor& open() {
        editor = std::make_unique<BridgeEditor>(session);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }

    std::unique_ptr<BridgeEditor> editor;
};

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(BridgeTest, AStoppedBridgeOpensOffWithTheNewStreamDefaults) {
    // Left over from an earlier bridge: none of it shows.
    bridgeRecord().packetAddress = "ABC";
    bridgeRecord().byteSync = 0x12;
    bridgeRecord().field1Lines = "0X00000300";
    bridgeRecord().frames = "0X00000001";
    bridgeRecord().mode = "0x0001";
    stream(DataSource::LAN1, 3);
    // With a record that is not marked NABRIDGE, the stored byte sync, address, lines, frames and
    // mode are ignored. The dialog shows None and the new-stream values: sync E7, both addresses
    // 242, Bundle FEC out, Packet FEC in, all frames and no lines. Even the fixture's capture
    // address "1A0" gives way to 242.
    open();
    EXPECT_TRUE(form().checked(kNone));
    EXPECT_FALSE(form().checked(kDecoder));
    EXPECT_FALSE(form().enabled(kConfigure));
    EXPECT_EQ(form().text(resources::kByteSyncId), "E7");
    EXPECT_EQ(form().text(kAddressOut), "242");
    EXPECT_EQ(form().text(kAddressIn), "242");
    EXPECT_EQ(checkedMode(form(), kBridgeOutputModes), "Bundle FEC");
    EXPECT_EQ(checkedMode(form(), kBridgeCaptureModes), "Packet FEC");
    EXPECT_EQ(form().text("priority"), "4");
    EXPECT_EQ(frameBoxMask(form(), "frames"), kAllFrames);
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::One), 0u);
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::Two), 0u);
}

// Mode "0x0003" must open as 28 Byte Transparent. Byte sync 0xE is shown as "E" without a leading
// zero. The In address comes from bridge.capturePA, not from the stream record.
TEST_F(BridgeTest, ARunningBridgeOpensAsStored) {
    running("0x0003");
    bridgeRecord().byteSync = 0xE;
    open();
    EXPECT_TRUE(form().checked(kDecoder));
    EXPECT_TRUE(form().enabled(kConfigure));
    EXPECT_EQ(form().text(resources::kByteSyncId), "E");
    EXPECT_EQ(form().text(kAddressOut), "1F0");
    EXPECT_EQ(form().text(kAddressIn), "1A0");
    EXPECT_EQ(form().text("priority"), "3");
    EXPECT_EQ(checkedMode(form(), kBridgeOutputModes), "28 Byte Transparent");
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::One), 0x300u);
    EXPECT_EQ(frameBoxMask(form(), "frames"), 0x5u);
    EXPECT_TRUE(form().enabled(lineBoxId("lines", VideoField::Two, 0)));
    // Line 5 of field 1 carries no data.
    EXPECT_FALSE(form().enabled(lineBoxId("lines", VideoField::One, 0)));
}

// ---------------------------------------------------------------------------------------------
// Cancel and the close box

// Whatever was changed in the dialog, above all the input mode, which used to reach the bridge
// record at once and stay there: leaving without "Apply" changes no record.
TEST_F(BridgeTest, CancelAndTheCloseBoxChangeNoRecord) {
    // There are four passes: running or stopped, each left either by Cancel or by the close box.
    for (const bool bridgeOn : {true, false}) {
        for (const bool closeBox : {false, true}) {
            SCOPED_TRACE(std::string(bridgeOn ? "running, " : "stopped, ") +
                         (closeBox ? "close box" : "Cancel"));
            if (bridgeOn) {
                running();
            } else {
                // The stopped pass clears the whole record but keeps field 1 lines set. This
                // checks that opening off does not wipe them.
                bridgeRecord() = StreamSettings{};
                bridgeRecord().field1Lines = "0X00000300";  // not reset behind the operator
            }
            // Mode 5 opens as Bundle FEC. The two input clicks below move away from it and then
            // away again, so any early write would leave a different value.
            session.params.bridge.capturemode = 5;
            const Parameters before = session.params;
            open();
            click(inButton("Transparent Mode"));
            click(inButton("30 Byte Transparent"));
            click(outButton("27 Byte Transparent"));
            click(bridgeOn ? kNone : kDecoder);
            host.type(*editor, kAddressIn, "3C4");
            host.type(*editor, kAddressOut, "3C5");
            host.type(*editor, "priority", "8");
            click(lineBoxId("lines", VideoField::Two, 4));
            if (closeBox) {
                host.close(*editor);
            } else {
                click("cancel");
            }
            EXPECT_TRUE(editor->ended());
            EXPECT_EQ(editor->result(), 0);
            EXPECT_EQ(session.params.bridge.capturemode, 5u);
            EXPECT_EQ(session.params.bridge.capturePA, "1A0");
            // Besides the whole Parameters comparison, an empty events list means nothing was
            // written to the link, and result 0 marks the leaving without Apply.
            EXPECT_TRUE(session.params == before);
            EXPECT_TRUE(events.empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Apply

TEST_F(BridgeTest, ApplyStoresTheStreamAndTheCaptureSettings) {
    // The bridge runs at priority 3, and LAN1 sits at priority 1, below it, so LAN1 should not
    // move.
    running();
    stream(DataSource::LAN1, 1);
    open();
    // The lowercase "5c" is stored as the number 0x5C.
    host.type(*editor, resources::kByteSyncId, "5c");
    host.type(*editor, kAddressOut, "3C5");
    host.type(*editor, kAddressIn, "2B1");
    click(outButton("Bundle FEC"));
    click(inButton("30 Byte Transparent"));
    // Field 2 box 17 is bit 17, so field 2 becomes 1 << 17 = 0X00020000, while field 1 keeps its
    // 0x300.
    click(lineBoxId("lines", VideoField::Two, 17));
    // Setting all frames gives 0X3FFFFFFF, which is bits 0 to 29, thirty frames.
    click("framesSetAll");
    click("apply");
    ASSERT_TRUE(editor->ended());
    // Apply ends the editor with result 1, unlike the 0 of Cancel.
    EXPECT_EQ(editor->result(), 1);
    EXPECT_TRUE(host.messages().empty());

    const StreamSettings& stored = bridgeRecord();
    EXPECT_EQ(stored.streamType, 0x0004u);
    EXPECT_EQ(stored.mode, "0X0002");
    EXPECT_EQ(stored.byteSync, 0x5C);
    EXPECT_EQ(stored.packetAddress, "3C5");
    EXPECT_EQ(stored.field1Lines, "0X00000300");
    EXPECT_EQ(stored.field2Lines, "0X00020000");
    EXPECT_EQ(stored.frames, "0X3FFFFFFF");
    EXPECT_EQ(stored.priority, 3);
    // The bridge inserts with the NABTS module's waveform, its texts as they stand.
    EXPECT_EQ(stored.amplitude, "0x66");
    EXPECT_EQ(stored.startTime, "120");
    EXPECT_EQ(session.params.bridge.capturePA, "2B1");
    // Capture mode 3 is what "30 Byte Transparent" stores, as in the input-mode table below.
    EXPECT_EQ(session.params.bridge.capturemode, 3u);
    EXPECT_EQ(record(DataSource::LAN1).priority, 1);
    // Nothing goes to the encoder until the operator leaves with saving.
    EXPECT_TRUE(events.empty());
    // The bridge block reads the address as hex.
    const Transmission block = bridgeBlock(session.params.bridge);
    // In the bridge block, the address gains a "0x" prefix and the capture mode is written in hex.
    ASSERT_GE(block.steps.size(), 3u);
    EXPECT_EQ(block.steps[2].text, "capturePA=0x2B1\r\n");
    EXPECT_EQ(block.steps[3].text, "capturemode=0x3\r\n");
}

// A fresh record, with Decoder chosen and one line box, takes all the defaults. Box 4 of field 1
// becomes bit 4, 0X00000010, and with no other streams the priority is 0.
TEST_F(BridgeTest, DecoderStartsANewBridgeWithItsDefaults) {
    open();
    click(kDecoder);
    EXPECT_TRUE(form().enabled(kConfigure));
    click(lineBoxId("lines", VideoField::One, 4));
    click("apply");
    ASSERT_TRUE(editor->ended());
    EXPECT_TRUE(host.messages().empty());
    const StreamSettings& stored = bridgeRecord();
    EXPECT_EQ(stored.streamType, 0x0004u);
    EXPECT_EQ(stored.mode, "0X0002");
    EXPECT_EQ(stored.byteSync, 0xE7);
    EXPECT_EQ(stored.packetAddress, "242");
    EXPECT_EQ(stored.field1Lines, "0X00000010");
    EXPECT_EQ(stored.frames, "0X3FFFFFFF");
    EXPECT_EQ(stored.priority, 0);
    EXPECT_EQ(session.params.bridge.capturePA, "242");
    EXPECT_EQ(bridgeBlock(session.params.bridge).steps[2].text, "capturePA=0x242\r\n");
}

// The low byte of the stored mode picks the output button; 30-byte transparent, also what any
// other code opens as, is stored as "000000", the others as "0X000" and their code.
TEST_F(BridgeTest, TheOutputModeIsReadAndStoredInTheEncodersForm) {
    // The low byte picks the button, so "0x0102" opens as Bundle FEC. Codes with no button
    // (0x0005) and unreadable text ("junk") open as 30 Byte Transparent and are stored back as
    // "000000". A chosen button overrides what was read.
    const struct {
        const char* stored;
        const char* opensAs;
        const char* choose;  // "" for none
        const char* storedBack;
    } cases[] = {
        {"0x0002", "Bundle FEC", "", "0X0002"},
        {"0x0001", "Packet FEC", "", "0X0001"},
        {"0x0003", "28 Byte Transparent", "", "0X0003"},
        {"0x0004", "27 Byte Transparent", "", "0X0004"},
        {"000000", "30 Byte Transparent", "", "000000"},
        {"0x0005", "30 Byte Transparent", "", "000000"},
        {"0x0102", "Bundle FEC", "", "0X0002"},
        {"junk", "30 Byte Transparent", "", "000000"},
        {"0x0001", "Packet FEC", "30 Byte Transparent", "000000"},
        {"000000", "30 Byte Transparent", "27 Byte Transparent", "0X0004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.choose);
        // running() rewrites the bridge record for each case, so an earlier Apply does not leak
        // into the next case.
        running(c.stored);
        open();
        EXPECT_EQ(checkedMode(form(), kBridgeOutputModes), c.opensAs);
        if (*c.choose != '\0') {
            click(outButton(c.choose));
        }
        click("apply");
        ASSERT_TRUE(editor->ended());
        EXPECT_EQ(bridgeRecord().mode, c.storedBack);
    }
}

// Codes 0 to 2 all mean transparent mode and are stored as 2; a code no button stands for is
// kept unless the operator chooses one.
TEST_F(BridgeTest, TheInputModeIsReadAndStored) {
    // Codes 0, 1 and 2 all open as Transparent Mode and are stored as 2. Code 9 checks no button
    // and survives Apply unchanged unless a button is clicked.
    const struct {
        std::uint32_t stored;
        const char* opensAs;
        const char* choose;  // "" for none
        std::uint32_t storedBack;
    } cases[] = {
        {0, "Transparent Mode", "", 2},
        {1, "Transparent Mode", "", 2},
        {2, "Transparent Mode", "", 2},
        {3, "30 Byte Transparent", "", 3},
        {4, "Packet FEC", "", 4},
        {5, "Bundle FEC", "", 5},
        {9, "", "", 9},
        {9, "", "Bundle FEC", 5},
        {1, "Transparent Mode", "Packet FEC", 4},
        {5, "Bundle FEC", "Transparent Mode", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " " + c.choose);
        running();
        session.params.bridge.capturemode = c.stored;
        open();
        EXPECT_EQ(checkedMode(form(), kBridgeCaptureModes), c.opensAs);
        if (*c.choose != '\0') {
            click(inButton(c.choose));
        }
        click("apply");
        ASSERT_TRUE(editor->ended());
        EXPECT_EQ(session.params.bridge.capturemode, c.storedBack);
    }
}

// What the operator types reaches the records only as the encoder's lines can carry it: no CR,
// LF or NUL, and no more than the field's three characters.
TEST_F(BridgeTest, TypedPacketAddressesAreCleanedForTheEncodersLines) {
    // A string of length 3 is needed for "A\0B", because a plain literal would stop at the NUL.
    // setText fills the field directly rather than through host.type, so what is stored shows what
    // Apply does with these characters. For example, "12345" keeps its first three characters,
    // "123".
    const struct {
        std::string typed;
        const char* stored;
    } cases[] = {
        {"2B1", "2B1"}, {"12345", "123"}, {"1\r\n", "1"}, {std::string("A\0B", 3), "AB"},
        {"\n42", "42"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        running();
        open();
        form().setText(kAddressIn, c.typed);
        form().setText(kAddressOut, c.typed);
        click("apply");
        ASSERT_TRUE(editor->ended());
        EXPECT_EQ(session.params.bridge.capturePA, c.stored);
        EXPECT_EQ(bridgeRecord().packetAddress, c.stored);
    }
}

// With the bridge off "Apply" asks first and then stores the off state with the capture
// settings; the frame and line warnings are for a running bridge only.
TEST_F(BridgeTest, ApplyingAStoppedBridgeAsksFirst) {
    // Frames and lines are cleared so that a stopped bridge's Apply can be seen to skip those
    // warnings: exactly one message, "No Data Source", appears. The record is reset at the start
    // of each pass because a Yes changes it.
    for (const bool wasRunning : {true, false}) {
        for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
            SCOPED_TRACE(std::string(wasRunning ? "was running, " : "was stopped, ") +
                         (answer == MessageAnswer::Yes ? "Yes" : "No"));
            bridgeRecord() = StreamSettings{};
            if (wasRunning) {
                running();
            }
            const Parameters before = session.params;
            const std::size_t seen = host.messages().size();
            open();
            if (wasRunning) {
                click(kNone);
            }
            EXPECT_FALSE(form().enabled(kConfigure));
            click("framesClearAll");
            click("linesClearAll");
            click(inButton("Bundle FEC"));
            host.queueAnswer(answer);
            click("apply");
            EXPECT_EQ(host.messages().size(), seen + 1);
            EXPECT_EQ(host.messages().back().caption, "No Data Source");
            EXPECT_EQ(host.messages().back().text,
                      "Warning : No Data Source Selected\nDo you wish to continue?");
            // After a No, the editor stays open and is simply replaced by the next pass's open().
            if (answer == MessageAnswer::No) {
                EXPECT_FALSE(editor->ended());
                EXPECT_TRUE(session.params == before);
                continue;
            }
            ASSERT_TRUE(editor->ended());
            EXPECT_EQ(bridgeRecord().streamType, 0u);
            EXPECT_EQ(session.params.bridge.capturemode, 5u);
            // A stopped dialog shows the default In address 242, and Yes stores whatever the field
            // shows. That is "1A0" only when the bridge was running at opening.
            EXPECT_EQ(session.params.bridge.capturePA, wasRunning ? "1A0" : "242");
        }
    }
}

// The queued answers are taken in order. The frames question comes before the lines question, and
// a No ends Apply at that question with the records unchanged.
TEST_F(BridgeTest, ARunningBridgeWarnsOfNoFramesAndNoLines) {
    const struct {
        const char* what;
        bool clearFrames;
        std::vector<MessageAnswer> answers;
        std::vector<std::string> messages;
        bool stored;
    } cases[] = {
        {"no frames, declined",
         true,
         {MessageAnswer::No},
         {"No Frames: Warning : No Frames Enabled\nDo you wish to continue?"},
         false},
        {"no frames and no lines, lines declined",
         true,
         {MessageAnswer::Yes, MessageAnswer::No},
         {"No Frames: Warning : No Frames Enabled\nDo you wish to continue?",
          "No Lines: Warning : No Lines Enabled\nDo you wish to continue?"},
         false},
        {"no lines, accepted",
         false,
         {MessageAnswer::Yes},
         {"No Lines: Warning : No Lines Enabled\nDo you wish to continue?"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        running();
        session.params.bridge.capturemode = 4;
        const Parameters before = session.params;
        const std::size_t seen = host.messages().size();
        open();
        if (c.clearFrames) {
            click("framesClearAll");
        }
        click("linesClearAll");
        click(inButton("Bundle FEC"));
        for (const MessageAnswer answer : c.answers) {
            host.queueAnswer(answer);
        }
        click("apply");
        std::vector<std::string> messages = shown();
        // Messages from earlier cases are dropped, so only this Apply's questions are compared.
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(seen));
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(editor->ended(), c.stored);
        if (c.stored) {
            EXPECT_EQ(bridgeRecord().field1Lines, "0X00000000");
            EXPECT_EQ(session.params.bridge.capturemode, 5u);
        } else {
            EXPECT_TRUE(session.params == before);
        }
    }
}

// The other streams of sources 0-12 make room as for any stream; the bridge takes the priority.
TEST_F(BridgeTest, AChangedPriorityMovesTheOtherStreams) {
    // The bridge moves from priority 3 to 5. Streams in the range 4 to 5 each step down by one to
    // make room: LAN3 goes from 4 to 3 and PORTA from 5 to 4. LAN2, already at 3, also ends at 2,
    // while LAN1 at 2 and PORTB at 6 keep their priorities.
    running();
    stream(DataSource::LAN1, 2);
    stream(DataSource::LAN2, 3);
    stream(DataSource::LAN3, 4);
    stream(DataSource::PORTA, 5);
    stream(DataSource::PORTB, 6);
    open();
    host.type(*editor, "priority", "5");
    click("apply");
    ASSERT_TRUE(editor->ended());
    EXPECT_EQ(bridgeRecord().priority, 5);
    EXPECT_EQ(record(DataSource::LAN1).priority, 2);
    EXPECT_EQ(record(DataSource::LAN2).priority, 2);
    EXPECT_EQ(record(DataSource::LAN3).priority, 3);
    EXPECT_EQ(record(DataSource::PORTA).priority, 4);
    EXPECT_EQ(record(DataSource::PORTB).priority, 6);
}

TEST_F(BridgeTest, APriorityThatIsNoDigitIsRefused) {
    running();
    const Parameters before = session.params;
    open();
    // setText puts a non-digit into the field. Apply must show one error, leave the dialog open
    // and change no record.
    form().setText("priority", "x");
    click(inButton("Bundle FEC"));
    click("apply");
    EXPECT_FALSE(editor->ended());
    EXPECT_EQ(
        shown(),
        (std::vector<std::string>{"Invalid Priority: Error : Priority is not in the 0-9 range."}));
    EXPECT_TRUE(session.params == before);
}

// ---------------------------------------------------------------------------------------------
// Nested dialogs and the opener

TEST_F(BridgeTest, ConfigureSetsUpTheTtx645Input) {
    // The script drives the nested serial-port dialog. Its Apply writes the new baud to the TTX645
    // record, and the bridge editor stays open afterwards.
    running();
    bridgeRecord().baud = "9600";
    open();
    runScript(
        "click @configureDecoder\n"
        "expect dialog \"Serial Port Configuration\"\n"
        "choose @baud \"19200\"\n"
        "click @apply\n"
        "expect dialog \"Nabts Data Bridge Configuration\"\n");
    EXPECT_EQ(bridgeRecord().baud, "19200");
    EXPECT_FALSE(editor->ended());
}

// Opening the NABTS module editor and leaving by Exit writes Setup, NDBS, both BERT line fields,
// EndNDBS and EndSetup. The written entries are compared in that order, each with the number it
// was recorded with.
TEST_F(BridgeTest, GeneralModuleConfigurationBracketsTheNabtsModuleEditor) {
    running();
    open();
    runScript(
        "click @generalModule\n"
        "expect dialog \"NABTS General Parameters\"\n"
        "click @exit\n"
        "expect dialog \"Nabts Data Bridge Configuration\"\n");
    EXPECT_EQ(
        test::writesSince(events, 1000),
        (std::vector<LinkEvent>{written(0, "Setup\r\n"), written(0, "NDBS\r\n"),
                                written(500, "BERTLinesField1=0X00000000\r\n"),
                                written(1000, "BERTLinesField2=0X00000000\r\n"),
                                written(1500, "EndNDBS\r\n"), written(1500, "EndSetup\r\n")}));
    EXPECT_FALSE(editor->ended());
}

// Whatever source the last stream editor left chosen, the bridge works on the TTX645 input.
TEST_F(BridgeTest, TheOpenerRunsTheEditorOnTheTtx645Input) {
    // LAN3 is the source the fixture left chosen. Giving it an NDBS stream with lines shows that
    // the opener's Apply leaves that stream as it is and works on TTX645 instead.
    record(DataSource::LAN3).streamType = moduleBit(ModuleKind::NDBS);
    record(DataSource::LAN3).field1Lines = "0X00000300";
    runOpener([&](ui::Dialog& owner) { openBridgeEditor(host, owner, session); },
              "expect dialog \"Nabts Data Bridge Configuration\"\n"
              "expect checked @noDecoder\n"
              "click @decoder\n"
              "click @linesClearAll\n"
              "answer yes \"No Lines Enabled\"\n"
              "click @apply\n");
    EXPECT_EQ(bridgeRecord().streamType, 0x0004u);
    EXPECT_EQ(record(DataSource::LAN3).streamType, moduleBit(ModuleKind::NDBS));
    EXPECT_EQ(record(DataSource::LAN3).field1Lines, "0X00000300");
}

}  // namespace
}  // namespace kvx
