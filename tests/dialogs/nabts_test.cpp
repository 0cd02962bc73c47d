// The NABTS editors: the stream editor's own fields on the shared frame, and the module-wide
// editor's live exchange with the encoder and what it keeps in the records.

#include "dialogs/nabts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/bert_module.h"
#include "dialogs/editor_operations.h"
#include "protocol/records.h"
#include "resources/bert_module_template.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"
#include "resources/wink_templates.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

using resources::frameBoxId;
using resources::kBertFramesGroup;
using resources::kBertLinesGroup;
using resources::lineBoxId;
using resources::sourceButtonId;
using test::LinkEvent;
using test::written;
using ui::MessageAnswer;

// Returns the id of one checkbox in the module editor's BERT lines group, so tests can name a box
// by its field and its bit, where bit 0 is the window's first line.
std::string bertBox(VideoField field, int bit) {
    return lineBoxId(kBertLinesGroup, field, bit);
}

// The id of the data mode button with this caption.
std::string modeButton(std::string_view caption) {
    // Scans the mode table in order and returns the id of the first entry whose caption matches
    // exactly.
    for (const resources::NabtsDataMode& mode : resources::kNabtsDataModes) {
        if (mode.caption == caption) {
            return std::string(mode.id);
        }
    }
    // Records a non-fatal failure so the rest of the test still runs, and returns an empty id.
    ADD_FAILURE() << "no data mode " << caption;
    return {};
}

// The caption of the data mode button that is checked ("" for none).
std::string checkedMode(const ui::Form& form) {
    // Appends every checked caption rather than stopping at the first. If two mode buttons were
    // ever checked together, the result would match no single caption, and the comparison in the
    // test would fail.
    std::string checked;
    for (const resources::NabtsDataMode& mode : resources::kNabtsDataModes) {
        if (form.checked(mode.id)) {
            checked += std::string(mode.caption);
        }
    }
    return checked;
}

// ---------------------------------------------------------------------------------------------
// Templates

// The NABTS and WINK stream editors share one template builder: the variants follow the encoder
// type and line mode, and each family has only its own parts (WINK: no frames, no data pacing,
// no test source, two data modes).
TEST(PacketStreamTemplates, VariantsFollowTheEncoder) {
    // Describes one editor family: its title, its template builder (encoder type, 625-line flag),
    // whether it has frames, data pacing and the test source, and its expected data-mode captions
    // in dialog order.
    const struct Family {
        const char* title;
        ui::DialogTemplate (*templateFor)(int, bool);
        bool framesPacingAndTest;
        std::vector<std::string> modes;
    } families[] = {
        {"NABTS Stream Configuration",
         resources::nabtsStreamTemplateFor,
         true,
         {"Bundle FEC", "Packet FEC", "30 Byte Transparent", "33 Byte Transparent",
          "28 Byte Transparent", "27 Byte Transparent"}},
        {"WINK Stream Configuration",
         resources::winkStreamTemplateFor,
         false,
         {"Bundle FEC", "30 Byte Transparent"}},
    };
    // The encoder type picks serial (0) or LAN (1) sources. Type 7 is undefined and must give the
    // LAN, 625-line variant even though line625 is false here. boxes625 says whether the window's
    // first two line boxes exist.
    const struct {
        const char* what;
        int encType;
        bool line625;
        bool lanSources;
        bool boxes625;
    } cases[] = {
        {"serial, 525 lines", 0, false, false, false},
        {"serial, 625 lines", 0, true, false, true},
        {"LAN, 525 lines", 1, false, true, false},
        {"LAN, 625 lines", 1, true, true, true},
        {"unknown type: LAN, 625 lines", 7, false, true, true},
    };
    // Every family is checked against every case, so ten templates are built and inspected.
    for (const Family& family : families) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(family.title) + ", " + c.what);
            const ui::DialogTemplate t = family.templateFor(c.encType, c.line625);
            EXPECT_EQ(t.title, family.title);
            EXPECT_EQ(t.defaultButton, std::string("apply"));
            EXPECT_EQ(t.cancelButton, std::string("cancel"));
            const ui::Form form(t);
            EXPECT_EQ(form.has(sourceButtonId(DataSource::LAN1)), c.lanSources);
            EXPECT_EQ(form.has(sourceButtonId(DataSource::PORTA)), !c.lanSources);
            EXPECT_EQ(form.has(sourceButtonId(DataSource::MODEM)), !c.lanSources);
            EXPECT_TRUE(form.has(sourceButtonId(DataSource::None)));
            // The port configuration button goes with the serial sources and is absent whenever
            // LAN sources are shown.
            EXPECT_EQ(form.has("configurePort"), !c.lanSources);
            EXPECT_EQ(form.has(sourceButtonId(DataSource::BTEST)), family.framesPacingAndTest);
            // Data pacing is a serial input's.
            const bool pacing = family.framesPacingAndTest && !c.lanSources;
            // Pacing is expected only where both conditions hold. NABTS with serial sources has
            // it, while NABTS with LAN sources and every WINK variant do not.
            EXPECT_EQ(form.has(resources::kPacingOnId), pacing);
            EXPECT_EQ(form.has(resources::kPacingOffId), pacing);
            for (const VideoField field : {VideoField::One, VideoField::Two}) {
                // Boxes 0 and 1 exist only in the 625-line variant; 525-line dialogs start at box
                // 2. Boxes 2 and 17 are present in all variants.
                EXPECT_EQ(form.has(lineBoxId("lines", field, 0)), c.boxes625);
                EXPECT_EQ(form.has(lineBoxId("lines", field, 1)), c.boxes625);
                EXPECT_TRUE(form.has(lineBoxId("lines", field, 2)));
                EXPECT_TRUE(form.has(lineBoxId("lines", field, 17)));
            }
            EXPECT_EQ(form.control(resources::kNabtsGeneralId).label,
                      "General  Module Configuration");
            // The byte sync field takes at most two characters and the packet address three,
            // matching the two and three hex digits the range checks later accept (0 to 255 and 0
            // to 4095).
            EXPECT_EQ(form.control(resources::kByteSyncId).definition.maxLength, 2);
            EXPECT_EQ(form.control(resources::kPacketAddressId).definition.maxLength, 3);
            EXPECT_EQ(form.control("priority").definition.maxLength, 1);
            EXPECT_TRUE(form.has("linesSetAll") && form.has("linesClearAll"));
            EXPECT_EQ(form.control("linesGroup").label, "Insertion Lines");
            EXPECT_EQ(form.has(frameBoxId("frames", 0)), family.framesPacingAndTest);
            EXPECT_EQ(form.has("framesSetAll") && form.has("framesClearAll"),
                      family.framesPacingAndTest);
            if (family.framesPacingAndTest) {
                EXPECT_EQ(form.control("framesGroup").label, "Frames Enabled");
            }

            // The data modes in the dialog's order, one exclusive group.
            std::vector<std::string> captions;
            // Collects the labels of the controls whose first container is "Data Mode", in the
            // form's own order. Each must share the radio group of the first NABTS mode's button,
            // which makes the modes one exclusive choice.
            for (const ui::ControlState& control : form.controls()) {
                if (!control.containers.empty() && control.containers.front() == "Data Mode") {
                    captions.push_back(control.label);
                    EXPECT_EQ(control.radioGroup,
                              form.control(resources::kNabtsDataModes[0].id).radioGroup);
                }
            }
            EXPECT_EQ(captions, family.modes);
        }
    }
}

// The module editor comes from the BERT module template with the NABTS module description and is
// checked in both line modes. Its cancel button is "exit", not "cancel".
TEST(NabtsTemplates, ModuleEditorHasBertLinesFramesAndWaveform) {
    for (const bool line625 : {false, true}) {
        SCOPED_TRACE(line625 ? "625" : "525");
        const ui::DialogTemplate t = resources::bertModuleTemplate(kNabtsBertModule, line625);
        EXPECT_EQ(t.title, "NABTS General Parameters");
        EXPECT_EQ(t.defaultButton, std::string("apply"));
        EXPECT_EQ(t.cancelButton, std::string("exit"));
        const ui::Form form(t);
        EXPECT_EQ(form.control(resources::kAmplitudeListId).definition.kind,
                  ui::ControlKind::DropDown);
        EXPECT_EQ(form.control(resources::kAmplitudeListId).containers.front(), "Amplitude (IRE)");
        EXPECT_EQ(form.control(resources::kStartTimeListId).containers.front(), "Start Time (us)");
        EXPECT_EQ(form.control(resources::kNominalId).label, "Nominal");
        EXPECT_EQ(form.control(bertBox(VideoField::Two, 17)).containers.front(), "Bert Lines");
        // Field 1's bit 1 box appears only with 625 lines, while bit 2 appears in both modes, like
        // the stream editor's lines group.
        EXPECT_EQ(form.has(bertBox(VideoField::One, 1)), line625);
        EXPECT_TRUE(form.has(bertBox(VideoField::One, 2)));
        EXPECT_EQ(form.control(frameBoxId(kBertFramesGroup, 29)).containers.front(), "Bert Frames");
        EXPECT_TRUE(form.has(resources::setAllId(kBertFramesGroup)));
        EXPECT_TRUE(form.has(resources::clearAllId(kBertFramesGroup)));
        EXPECT_EQ(form.control("exit").label, "Exit");
    }
}

// ---------------------------------------------------------------------------------------------
// Fixture

class NabtsTest : public test::EditorTest {
  protected:
    // The NDBS module record is what the NABTS module editor reads on opening and writes on apply.
    ModuleSettings& module() { return moduleRecord(ModuleKind::NDBS); }

    // A NABTS stream on `source` as the encoder reported it.
    void existing(int source, std::string_view mode = "0x0001") {
        StreamSettings& r = record(source);
        r.streamType = 0x0001;
        r.priority = 1;
        r.mode = mode;
        r.byteSync = 0x0A;
        r.packetAddress = "1F0";
        r.field1Lines = "0X00000300";
        r.field2Lines = "0X00000000";
        r.frames = "0X00000005";
        r.dataPacing = "ON";
    }

    // The editor takes its source from session.editors.currentSource, so that is set before
    // construction. Replacing the pointer destroys any editor opened earlier in the same test.
    NabtsStreamEditor& openStream(int source) {
        session.editors.currentSource = source;
        stream = std::make_unique<NabtsStreamEditor>(session);
        host.showModeless(*stream);
        return *stream;
    }
    BertModuleEditor& openModule() {
        // Marks before constructing, so sent() and elapsed() cover exactly what opening the module
        // editor writes to the link.
        mark();
        moduleEditor = std::make_unique<BertModuleEditor>(session, kNabtsBertModule);
        host.showModeless(*moduleEditor);
        return *moduleEditor;
    }
    ui::Form& form() { return stream->form(); }
    ui::Form& moduleForm() { return moduleEditor->form(); }
    void click(std::string_view id) { host.click(*stream, id); }
    void type(std::string_view id, std::string_view text) { host.type(*stream, id, text); }
    void clickModule(std::string_view id) { host.click(*moduleEditor, id); }

    // Owns the stream editor under test; each openStream replaces it.
    std::unique_ptr<NabtsStreamEditor> stream;
    std::unique_ptr<BertModuleEditor> moduleEditor;
};

// ---------------------------------------------------------------------------------------------
// Stream editor: opening and storing

TEST_F(NabtsTest, ANewStreamOpensWithTheNabtsDefaults) {
    // No stream type is set on this record, so the editor treats LAN2 as a new stream and must
    // ignore these stale values.
    record(DataSource::LAN2).packetAddress = "ABC";  // left over: a new stream does not show it
    record(DataSource::LAN2).byteSync = 0x12;
    openStream(DataSource::LAN2);
    EXPECT_EQ(checkedMode(form()), "Bundle FEC");
    EXPECT_EQ(form().text(resources::kByteSyncId), "E7");
    EXPECT_EQ(form().text(resources::kPacketAddressId), "242");
    EXPECT_EQ(frameBoxMask(form(), "frames"), kAllFrames);
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::One), 0u);
    EXPECT_EQ(lineBoxMask(form(), "lines", VideoField::Two), 0u);

    // Queued before the click because the no-lines question is asked during apply, and the queued
    // Yes lets the store go ahead.
    host.queueAnswer(MessageAnswer::Yes);  // no lines
    click("apply");
    EXPECT_TRUE(stream->ended());
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "No Lines: Warning : No Lines Enabled\nDo you wish to continue?"}));
    const StreamSettings& stored = record(DataSource::LAN2);
    EXPECT_EQ(stored.streamType, 0x0001u);
    // Bundle FEC is stored as mode code 0x0002. Pacing is stored OFF because LAN1 to LAN4 are LAN
    // sources.
    EXPECT_EQ(stored.mode, "0x0002");
    EXPECT_EQ(stored.byteSync, 0xE7);
    EXPECT_EQ(stored.packetAddress, "242");
    EXPECT_EQ(stored.frames, "0X3FFFFFFF");
    EXPECT_EQ(stored.dataPacing, "OFF");
    // A stream editor sends nothing: its record goes out when the operator saves.
    EXPECT_TRUE(events.empty());
}

TEST_F(NabtsTest, AStoredStreamOpensAsItIsAndIsStoredBack) {
    existing(DataSource::LAN3, "0x0001");
    openStream(DataSource::LAN3);
    EXPECT_EQ(checkedMode(form()), "Packet FEC");
    // A stored byte sync of 0x0A opens unpadded as "A"; two-digit padding appears only once the
    // operator types in the field.
    EXPECT_EQ(form().text(resources::kByteSyncId), "A");
    EXPECT_EQ(form().text(resources::kPacketAddressId), "1F0");
    // Field 1's value 0X00000300 checks boxes 8 and 9 of field 1.
    EXPECT_TRUE(form().checked(lineBoxId("lines", VideoField::One, 8)));
    click("apply");
    EXPECT_TRUE(stream->ended());
    EXPECT_TRUE(host.messages().empty());
    const StreamSettings& stored = record(DataSource::LAN3);
    EXPECT_EQ(stored.mode, "0x0001");
    EXPECT_EQ(stored.byteSync, 0x0A);
    EXPECT_EQ(stored.packetAddress, "1F0");
    EXPECT_EQ(stored.field1Lines, "0X00000300");
    EXPECT_EQ(stored.frames, "0X00000005");
}

// The low byte of the stored mode picks the button; a code that is no NABTS mode opens as
// 30-byte transparent, and the mode is stored back as the button's code.
TEST_F(NabtsTest, TheStoredModeChoosesTheDataMode) {
    // Mode codes: 0 is 30-byte, 1 Packet FEC, 2 Bundle FEC, 3 28-byte, 4 27-byte, 5 33-byte
    // transparent. For 0x0105 only the low byte 5 counts, and the mode is stored back as 0x0005.
    // An unknown code such as 0x0006 or "junk" falls back to 30-byte and is stored as 0x0000.
    const struct {
        const char* stored;
        const char* button;
        const char* storedBack;
    } cases[] = {
        {"0x0002", "Bundle FEC", "0x0002"},          {"0x0004", "27 Byte Transparent", "0x0004"},
        {"0x0003", "28 Byte Transparent", "0x0003"}, {"0x0006", "30 Byte Transparent", "0x0000"},
        {"0x0000", "30 Byte Transparent", "0x0000"}, {"0x0105", "33 Byte Transparent", "0x0005"},
        {"junk", "30 Byte Transparent", "0x0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The record is rewritten each time because the previous case's apply stored over it.
        existing(DataSource::LAN1, c.stored);
        openStream(DataSource::LAN1);
        EXPECT_EQ(checkedMode(form()), c.button);
        click("apply");
        ASSERT_TRUE(stream->ended());
        EXPECT_EQ(record(DataSource::LAN1).mode, c.storedBack);
    }
}

TEST_F(NabtsTest, ThirtyThreeByteModeSetsThePacketAddressAside) {
    existing(DataSource::LAN1, "0x0002");
    openStream(DataSource::LAN1);
    type(resources::kPacketAddressId, "3C4");
    // Entering 33-byte mode sets the typed "3C4" aside and shows "---". The second click on the
    // same mode must not overwrite the saved address with "---", which is why "3C4" comes back
    // under 28-byte.
    click(modeButton("33 Byte Transparent"));
    EXPECT_EQ(form().text(resources::kPacketAddressId), "---");
    click(modeButton("33 Byte Transparent"));  // again: the address stays aside
    click(modeButton("28 Byte Transparent"));
    EXPECT_EQ(form().text(resources::kPacketAddressId), "3C4");
    EXPECT_EQ(checkedMode(form()), "28 Byte Transparent");

    // Stored in 33-byte mode, the stream carries no address.
    click(modeButton("33 Byte Transparent"));
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(record(DataSource::LAN1).mode, "0x0005");
    // In 33-byte mode the placeholder itself is what the record keeps.
    EXPECT_EQ(record(DataSource::LAN1).packetAddress, "---");

    // Opened in that mode, another mode offers the new stream's address.
    openStream(DataSource::LAN1);
    EXPECT_EQ(form().text(resources::kPacketAddressId), "---");
    // The editor opened in 33-byte mode has no address set aside, so leaving that mode offers the
    // new-stream default "242".
    click(modeButton("Packet FEC"));
    EXPECT_EQ(form().text(resources::kPacketAddressId), "242");
}

TEST_F(NabtsTest, APacketAddressOfOtherThanThreeCharactersIsRefused) {
    existing(DataSource::LAN1);
    const Parameters before = session.params;
    openStream(DataSource::LAN1);
    // setText fills the field without the typing checks, so the length rule enforced at apply is
    // tested alone. Two characters are refused, and the records stay equal to the copy taken
    // before opening.
    form().setText(resources::kPacketAddressId, "12");
    click("apply");
    EXPECT_FALSE(stream->ended());
    EXPECT_EQ(shown(), (std::vector<std::string>{"Invalid Packet Address Length: Error : Packet "
                                                 "Address must be 3 bytes long."}));
    EXPECT_TRUE(session.params == before);

    // The field never holds more than three characters.
    form().setText(resources::kPacketAddressId, "12345");
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(record(DataSource::LAN1).packetAddress, "123");
}

// The byte sync is the field's text read as hex and cut to a byte; an empty field gives 0.
TEST_F(NabtsTest, TheByteSyncIsStoredFromTheFieldsText) {
    // The text is set directly, bypassing range checks and padding. Apply reads it as hex: "5"
    // stores 0x05, "ff" stores 0xFF, and an empty field stores 0.
    const struct {
        const char* text;
        std::uint8_t stored;
    } cases[] = {{"E7", 0xE7}, {"5", 0x05}, {"", 0x00}, {"ff", 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        existing(DataSource::LAN1);
        openStream(DataSource::LAN1);
        form().setText(resources::kByteSyncId, c.text);
        click("apply");
        ASSERT_TRUE(stream->ended());
        EXPECT_EQ(record(DataSource::LAN1).byteSync, c.stored);
    }
}

// A serial source keeps the pacing chosen; a LAN encoder and the test source pace nothing,
// whatever was chosen or stored.
TEST_F(NabtsTest, DataPacingIsOffOnALanEncoderAndTheTestSource) {
    // Each case sets the encoder type, the stored pacing, an optional click and the button
    // expected checked on opening. The BTEST case shows pacingOn from the record and the operator
    // clicks pacingOn, yet OFF is stored.
    const struct {
        const char* what;
        int encType;
        int source;
        const char* stored;
        const char* click;  // "" for none
        const char* shown;  // the button checked on opening, "" for none
        const char* result;
    } cases[] = {
        {"LAN encoder", 1, DataSource::LAN1, "ON", "", "", "OFF"},
        {"serial, kept on", 0, DataSource::PORTA, "ON", "", "pacingOn", "ON"},
        {"serial, turned off", 0, DataSource::PORTA, "ON", "pacingOff", "pacingOn", "OFF"},
        {"serial, turned on", 0, DataSource::MODEM, "OFF", "pacingOn", "pacingOff", "ON"},
        {"serial, nothing stored shows off", 0, DataSource::PORTB, "", "", "pacingOff", "OFF"},
        {"test source", 0, DataSource::BTEST, "ON", "pacingOn", "pacingOn", "OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The encoder type is set before the record and editor, because the template variant,
        // serial or LAN, is chosen when the editor opens.
        setEncoderType(c.encType);
        existing(c.source, "0x0002");
        record(c.source).dataPacing = c.stored;
        openStream(c.source);
        if (*c.shown != '\0') {
            EXPECT_TRUE(form().checked(c.shown));
        }
        if (*c.click != '\0') {
            click(c.click);
        }
        click("apply");
        ASSERT_TRUE(stream->ended());
        EXPECT_EQ(record(c.source).dataPacing, c.result);
        // Clears this case's stream type so no case's stream stays in the records for the next.
        record(c.source).streamType = 0;
    }
}

// Only 30-byte and 33-byte transparent modes on BTEST raise the question. No keeps the dialog open
// with the records untouched; Yes stores the stream.
TEST_F(NabtsTest, TransparentModesOnTheTestSourceAskFirst) {
    const struct {
        const char* mode;
        bool asked;
        MessageAnswer answer;
        bool stored;
    } cases[] = {
        {"30 Byte Transparent", true, MessageAnswer::No, false},
        {"33 Byte Transparent", true, MessageAnswer::No, false},
        {"30 Byte Transparent", true, MessageAnswer::Yes, true},
        {"33 Byte Transparent", true, MessageAnswer::Yes, true},
        {"Bundle FEC", false, MessageAnswer::No, true},
        {"27 Byte Transparent", false, MessageAnswer::No, true},
    };
    const std::string question =
        "No Data Source: Warning : 30 and 33 byte transparent modes are not compatible\nwith "
        "the BTEST data source.\nDo you wish to continue?";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.answer == MessageAnswer::Yes ? ", Yes" : ", No"));
        existing(DataSource::LAN1, "0x0002");
        const Parameters before = session.params;
        // Counts the messages already shown, so only the ones this case produces are compared.
        const std::size_t seen = host.messages().size();
        openStream(DataSource::LAN1);
        click(sourceButtonId(DataSource::BTEST));
        click(modeButton(c.mode));
        if (c.asked) {
            host.queueAnswer(c.answer);
        }
        click("apply");
        std::vector<std::string> messages = shown();
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(seen));
        EXPECT_EQ(messages,
                  c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
        EXPECT_EQ(stream->ended(), c.stored);
        if (c.stored) {
            // Moving the stream to BTEST stores it under BTEST and clears the stream type of LAN1,
            // the source it was opened on.
            EXPECT_EQ(record(DataSource::BTEST).streamType, 0x0001u);
            EXPECT_EQ(record(DataSource::LAN1).streamType, 0u);
        } else {
            EXPECT_TRUE(session.params == before);
            // Closes the refused editor, and the records are then reset so every case starts from
            // the same state.
            stream->end(0);
        }
        session.params = before;
    }
}

// ---------------------------------------------------------------------------------------------
// Stream editor: the number fields

// Each check falls back on the last number kept for a field of its kind, in whichever editor it
// was kept; leaving the field shows the number kept with all its digits.
TEST_F(NabtsTest, ByteSyncAndPacketAddressAreRangeChecked) {
    existing(DataSource::LAN1, "0x0002");
    openStream(DataSource::LAN1);
    // Typed "3c" is read as hex, kept session-wide as 0x3C and shown as uppercase "3C". "5" is
    // kept and shown padded as "05".
    type(resources::kByteSyncId, "3c");
    EXPECT_EQ(session.editors.lastByteSync, 0x3Cu);
    EXPECT_EQ(form().text(resources::kByteSyncId), "3C");
    type(resources::kByteSyncId, "5");
    EXPECT_EQ(form().text(resources::kByteSyncId), "05");
    // "-1" is out of range, so it shows the first message and falls back on the kept 0x05. "Z" is
    // not a number, so it falls back silently; only two messages appear below.
    type(resources::kByteSyncId, "-1");
    EXPECT_EQ(form().text(resources::kByteSyncId), "05");
    type(resources::kByteSyncId, "Z");  // not a number: the last kept, without a word
    EXPECT_EQ(form().text(resources::kByteSyncId), "05");

    // The address is hex as well: "12" is kept as 0x12 and shown three digits wide as "012". "-5"
    // gives the range message and falls back to "012".
    type(resources::kPacketAddressId, "12");
    EXPECT_EQ(form().text(resources::kPacketAddressId), "012");
    type(resources::kPacketAddressId, "-5");
    EXPECT_EQ(form().text(resources::kPacketAddressId), "012");
    EXPECT_EQ(session.editors.lastPacketAddress, 0x12u);
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Invalid Byte Sync: Byte Sync must be in range 0 through 255.",
                           "Invalid Packet Address: Packet Address must be in range 0 through "
                           "4095."}));
    stream->end(0);

    // Another editor falls back on the same numbers.
    openStream(DataSource::LAN1);
    // The kept numbers live in session.editors, not in the editor, so a freshly opened editor
    // falls back on 05 and 012 for the invalid "q" and "x".
    type(resources::kByteSyncId, "q");
    EXPECT_EQ(form().text(resources::kByteSyncId), "05");
    type(resources::kPacketAddressId, "x");
    EXPECT_EQ(form().text(resources::kPacketAddressId), "012");
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(record(DataSource::LAN1).byteSync, 0x05);
    EXPECT_EQ(record(DataSource::LAN1).packetAddress, "012");
}

TEST_F(NabtsTest, ByteSyncIsNotCheckedInThirtyThreeByteMode) {
    // Mode 0x0005 opens in 33-byte transparent. Typing there is not range-checked, gives no
    // message, and leaves the kept 0x21 alone.
    existing(DataSource::LAN1, "0x0005");
    session.editors.lastByteSync = 0x21;
    openStream(DataSource::LAN1);
    type(resources::kByteSyncId, "-1");
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(session.editors.lastByteSync, 0x21u);
    // Leaving the field shows the number last kept.
    EXPECT_EQ(form().text(resources::kByteSyncId), "21");
}

// Only what the operator typed is checked and rewritten: passing through a field leaves the
// record's value, and the "---" of 33-byte transparent mode, as they are.
TEST_F(NabtsTest, PassingThroughTheFieldsKeepsTheirText) {
    existing(DataSource::LAN1, "0x0005");
    record(DataSource::LAN1).byteSync = 0xE7;
    openStream(DataSource::LAN1);
    // The focus-loss notification is sent without any typing. Passing through this way must
    // neither pad nor range-check the record's "E7", nor replace the "---" placeholder.
    stream->onCommand(resources::kByteSyncId, ui::Notification::FocusLoss);
    stream->onCommand(resources::kPacketAddressId, ui::Notification::FocusLoss);
    EXPECT_EQ(form().text(resources::kByteSyncId), "E7");
    EXPECT_EQ(form().text(resources::kPacketAddressId), "---");
    click(modeButton("Bundle FEC"));
    stream->onCommand(resources::kPacketAddressId, ui::Notification::FocusLoss);
    // Leaving 33-byte mode put the default "242" in the field, and focus loss alone keeps it.
    EXPECT_EQ(form().text(resources::kPacketAddressId), "242");
    click("apply");
    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(record(DataSource::LAN1).byteSync, 0xE7);
    EXPECT_EQ(record(DataSource::LAN1).packetAddress, "242");
}

// ---------------------------------------------------------------------------------------------
// Module-wide editor

TEST_F(NabtsTest, GeneralModuleConfigurationBracketsTheModuleEditor) {
    existing(DataSource::LAN1);
    openStream(DataSource::LAN1);
    mark();
    runScript(
        "click @generalModule\n"
        "expect dialog \"NABTS General Parameters\"\n"
        "click @exit\n"
        "expect dialog \"NABTS Stream Configuration\"\n");
    // The general-module button opens the bracket with "Setup" and "NDBS" at once. It sends the
    // stored BERT line fields 500 clock ticks apart, and on "exit" closes with "EndNDBS" and
    // "EndSetup" with no further wait, so 1500 ticks pass in all.
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "Setup\r\n"), written(0, "NDBS\r\n"),
                                              written(500, "BERTLinesField1=0X00000000\r\n"),
                                              written(1000, "BERTLinesField2=0X00000000\r\n"),
                                              written(1500, "EndNDBS\r\n"),
                                              written(1500, "EndSetup\r\n")}));
    EXPECT_EQ(elapsed(), 1500u);
    EXPECT_FALSE(stream->ended());
}

TEST_F(NabtsTest, ModuleEditorOpensOnTheNdbsRecord) {
    // 625 lines: field 1 0x301 loses bit 0 in the dialog and shows 0x300. 525 lines: bits 0 and 1
    // of both fields are dropped, so 0x303 shows 0x300 and 0x3FFFF shows 0x3FFFC. The values sent
    // on opening stay as stored, including the lowercase "0x".
    const struct {
        const char* what;
        bool line625;
        const char* field1;
        std::uint32_t shown1;
        std::uint32_t shown2;
    } cases[] = {
        // Field 1's first line of a 625-line window carries no data: its box stays clear.
        {"625 lines", true, "0X00000301", 0x300, 0x3FFFF},
        {"525 lines", false, "0x00000303", 0x300, 0x3FFFC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.params.encoder.line625 = c.line625 ? 1 : 0;
        module().BERTLinesField1 = c.field1;
        module().BERTLinesField2 = "0x3FFFF";
        module().BERTFrames = "0X00000006";
        openModule();
        EXPECT_EQ(sent(), (std::vector<LinkEvent>{
                              written(0, "NDBS\r\n"),
                              written(500, std::string("BERTLinesField1=") + c.field1 + "\r\n"),
                              written(1000, "BERTLinesField2=0x3FFFF\r\n")}));
        EXPECT_EQ(elapsed(), 1500u);
        EXPECT_EQ(lineBoxMask(moduleForm(), kBertLinesGroup, VideoField::One), c.shown1);
        EXPECT_EQ(lineBoxMask(moduleForm(), kBertLinesGroup, VideoField::Two), c.shown2);
        EXPECT_EQ(frameBoxMask(moduleForm(), kBertFramesGroup), 0x6u);
        EXPECT_EQ(moduleForm().control(bertBox(VideoField::One, 8)).label,
                  c.line625 ? "Line 13" : "Line 16");
        // The amplitude list has 255 entries. Choosing index 0xFE later sends "0xfe", so an
        // entry's index is its amplitude code.
        EXPECT_EQ(moduleForm().items(resources::kAmplitudeListId).size(), 255u);
        EXPECT_EQ(moduleForm().selectedText(resources::kAmplitudeListId), "40.0");
        // Counts 100 to 140; 120 is ten samples past the nominal 110.
        EXPECT_EQ(moduleForm().items(resources::kStartTimeListId).size(), 41u);
        EXPECT_EQ(moduleForm().selection(resources::kStartTimeListId), 20);
        EXPECT_EQ(moduleForm().selectedText(resources::kStartTimeListId), "10.74");
        moduleEditor->end(0);
    }
    session.params.encoder.line625 = 1;
    openModule();
    // With 625 lines, field 1's first BERT box is disabled as well as kept clear.
    EXPECT_FALSE(moduleForm().enabled(bertBox(VideoField::One, 0)));
}

// Every click on a line of the auxiliary input is refused, whether it checks or unchecks the box;
// BERT lines are tested against nothing else.
TEST_F(NabtsTest, BertLinesRefuseTheAuxiliaryLines) {
    // Bit 4 of auxLinesField1 is the same line as BERT field 1 bit 4, which starts out checked.
    session.params.encoder.auxLinesField1 = "0x00000010";  // bit 4
    module().BERTLinesField1 = "0X00000010";
    existing(DataSource::LAN1);  // its lines 8 and 9 of field 1 do not matter here
    openModule();
    // Each refused click leaves the box unchecked and shows the conflict message. The box was
    // already checked, so the first click clears it and the second cannot set it.
    clickModule(bertBox(VideoField::One, 4));  // unchecks
    EXPECT_FALSE(moduleForm().checked(bertBox(VideoField::One, 4)));
    clickModule(bertBox(VideoField::One, 4));  // checks
    EXPECT_FALSE(moduleForm().checked(bertBox(VideoField::One, 4)));
    clickModule(bertBox(VideoField::Two, 4));
    // Field 2 bit 4 is not an auxiliary line, and field 1 bit 8 overlaps only LAN1's stream lines,
    // so both clicks are accepted without a message.
    clickModule(bertBox(VideoField::One, 8));
    EXPECT_TRUE(moduleForm().checked(bertBox(VideoField::Two, 4)));
    EXPECT_TRUE(moduleForm().checked(bertBox(VideoField::One, 8)));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Line Conflict: Auxillary line conflict",
                                                 "Line Conflict: Auxillary line conflict"}));
}

// Traced: 625 field 1 0x1 drops bit 0, and box 17 adds 0x20000. 525 field 1 0x3 drops bits 0 and
// 1, and box 2 adds 0x4. Field 2 0x7 keeps only 0x4, and box 17 makes it 0x20004.
TEST_F(NabtsTest, ApplySendsAndStoresTheBertLinesAndTheWaveform) {
    const struct {
        const char* what;
        bool line625;
        const char* field1;
        const char* field2;
        std::vector<std::string> clicks;
        const char* sent1;
        const char* sent2;
    } cases[] = {
        {"625: field 1 never carries its first line",
         true,
         "0X00000001",
         "0X00000001",
         {bertBox(VideoField::One, 17)},
         "0X00020000",
         "0X00000001"},
        {"525: the window's first two lines are dropped",
         false,
         "0X00000003",
         "0X00000007",
         {bertBox(VideoField::One, 2), bertBox(VideoField::Two, 17)},
         "0X00000004",
         "0X00020004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.params.encoder.line625 = c.line625 ? 1 : 0;
        module().BERTLinesField1 = c.field1;
        module().BERTLinesField2 = c.field2;
        openModule();
        for (const std::string& box : c.clicks) {
            clickModule(box);
        }
        // Clear-all followed by frames 29 and 0 gives frame mask 0x20000001.
        clickModule(resources::clearAllId(kBertFramesGroup));
        clickModule(frameBoxId(kBertFramesGroup, 29));
        clickModule(frameBoxId(kBertFramesGroup, 0));
        host.choose(*moduleEditor, resources::kAmplitudeListId, 0xFE);
        // Start-time index 0 is count 100, the bottom of the 100 to 140 list.
        host.choose(*moduleEditor, resources::kStartTimeListId, 0);
        mark();
        clickModule("apply");
        EXPECT_EQ(sent(),
                  (std::vector<LinkEvent>{
                      written(0, std::string("BERTLinesField1=") + c.sent1 + "\r\n"),
                      written(500, std::string("BERTLinesField2=") + c.sent2 + "\r\n"),
                      written(1000, "BERTFrames=0X20000001\r\n"),
                      written(1500, "amplitude=0xfe\r\n"), written(2000, "startTime=100\r\n")}));
        EXPECT_EQ(elapsed(), 2500u);
        // Apply keeps the editor open; only "exit" or the close box ends it.
        EXPECT_FALSE(moduleEditor->ended());
        EXPECT_EQ(module().BERTLinesField1, c.sent1);
        EXPECT_EQ(module().BERTLinesField2, c.sent2);
        EXPECT_EQ(module().BERTFrames, "0X20000001");
        EXPECT_EQ(module().amplitude, "0xfe");
        EXPECT_EQ(module().startTime, "100");
        moduleEditor->end(0);
    }
}

// Set-all and "nominal" only change the controls: nothing is sent and the records match the copy
// taken after opening.
TEST_F(NabtsTest, FramesSetAllAndNominalChangeOnlyTheDialog) {
    module().BERTFrames = "0X00000000";
    openModule();
    const Parameters before = session.params;
    mark();
    clickModule(resources::setAllId(kBertFramesGroup));
    EXPECT_EQ(frameBoxMask(moduleForm(), kBertFramesGroup), kAllFrames);
    clickModule("nominal");
    EXPECT_EQ(moduleForm().selectedText(resources::kStartTimeListId), "10.00");
    EXPECT_EQ(moduleForm().selectedText(resources::kAmplitudeListId), "31.4");  // 0x50
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(session.params == before);
}

// A stored value the lists do not offer is sent and kept as it is, not as "no selection".
TEST_F(NabtsTest, ApplyKeepsStoredValuesTheListsDoNotOffer) {
    // 0xFF lies past the 255 codes 0x00 to 0xFE the list offers, and 400 lies outside 100 to 140,
    // so both lists open with no selection (-1).
    module().amplitude = "0xFF";
    module().startTime = "400";
    openModule();
    EXPECT_EQ(moduleForm().selection(resources::kAmplitudeListId), -1);
    EXPECT_EQ(moduleForm().selection(resources::kStartTimeListId), -1);
    mark();
    clickModule("apply");
    const std::vector<LinkEvent> lines = sent();
    ASSERT_EQ(lines.size(), 5u);
    // Apply sends the stored values, the amplitude lowercased, in place of an empty selection, and
    // keeps them in the module record in the same form.
    EXPECT_EQ(lines[3].bytes, "amplitude=0xff\r\n");
    EXPECT_EQ(lines[4].bytes, "startTime=400\r\n");
    EXPECT_EQ(module().amplitude, "0xff");
    EXPECT_EQ(module().startTime, "400");
}

// "Exit" hands the module's waveform to every NABTS and bridge stream; the close box leaves the
// block without it. Both end the NDBS block at once.
TEST_F(NabtsTest, ExitGivesTheStreamsTheWaveformAndTheCloseBoxDoesNot) {
    // Exit copies the module's waveform into every NDBS and NABRIDGE stream record, with the
    // amplitude as "0X48" and start-time index 1 as "101". The close box leaves those records at
    // "0x10" and "7". Each returns its own result code.
    const struct {
        const char* what;
        bool closeBox;
        int result;
        const char* amplitude;
        const char* startTime;
    } cases[] = {
        {"Exit", false, BertModuleEditor::kExited, "0X48", "101"},
        {"close box", true, BertModuleEditor::kClosed, "0x10", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All four records start with the same waveform, so any record that changes shows whether
        // it received the copy.
        for (const int source :
             {DataSource::LAN1, DataSource::PORTA, DataSource::TTX645, DataSource::LAN2}) {
            record(source).amplitude = "0x10";
            record(source).startTime = "7";
        }
        record(DataSource::LAN1).streamType = moduleBit(ModuleKind::NDBS);
        record(DataSource::PORTA).streamType = moduleBit(ModuleKind::NDBS);
        record(DataSource::TTX645).streamType = moduleBit(ModuleKind::NABRIDGE);
        // A WDBS stream is not a NABTS or bridge stream and must keep its own waveform in both
        // cases.
        record(DataSource::LAN2).streamType = moduleBit(ModuleKind::WDBS);
        openModule();
        host.choose(*moduleEditor, resources::kAmplitudeListId, 0x48);
        host.choose(*moduleEditor, resources::kStartTimeListId, 1);
        // The apply stores 0x48 and 101 in the module record before the editor ends, so both
        // endings leave the module record the same.
        clickModule("apply");
        mark();
        if (c.closeBox) {
            host.close(*moduleEditor);
        } else {
            clickModule("exit");
        }
        // Opened directly rather than from a stream editor, ending writes only "EndNDBS" at once,
        // with no closing "EndSetup" and no wait.
        EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "EndNDBS\r\n")}));
        EXPECT_EQ(elapsed(), 0u);
        EXPECT_TRUE(moduleEditor->ended());
        EXPECT_EQ(moduleEditor->result(), c.result);
        for (const int source : {DataSource::LAN1, DataSource::PORTA, DataSource::TTX645}) {
            SCOPED_TRACE(source);
            EXPECT_EQ(record(source).amplitude, c.amplitude);
            EXPECT_EQ(record(source).startTime, c.startTime);
        }
        EXPECT_EQ(record(DataSource::LAN2).amplitude, "0x10");  // not a NABTS stream
        EXPECT_EQ(module().amplitude, "0x48");
        EXPECT_EQ(module().startTime, "101");
    }
}

}  // namespace
}  // namespace kvx
