// The Universal stream editor: the waveform list from the encoder's own table, the start times of
// the chosen waveform, the fixed header and its room on the waveform's line, data pacing, and what
// "Apply" stores; also the texts the encoder's table can hold that the stream's record cannot.

#include "dialogs/universal.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/data_source_block_writer.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"
#include "resources/universal_templates.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using res::kAddProtocolId;
using res::kFixedByteCountId;
using res::kFixedBytesId;
using res::kHeaderLengthId;
using res::kUniAmplitudeListId;
using res::kUniStartTimeListId;
using res::kWaveformListId;
using res::sourceButtonId;
using ui::MessageAnswer;

// The stream type a Universal stream carries in its record, set by existing() and checked after a
// new stream's Apply.
constexpr std::uint32_t kUniversal = 0x0400;

// "0x%02X " `count` times.
std::string repeated(std::string_view byte, int count) {
    // Appends `byte` unchanged `count` times, so the caller supplies any separator; a count of
    // zero or less gives an empty string.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += byte;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Templates

TEST(UniversalTemplates, VariantsFollowTheEncoder) {
    // Type 0 is serial and type 1 LAN; type 7 is expected to build the LAN template with the
    // 625-line window even though `line625` is false. The 525-line window has 16 line boxes per
    // field and the 625-line window 18.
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
        {"unknown type: LAN, 625 lines", 7, false, true, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::DialogTemplate t = res::universalStreamTemplateFor(c.encType, c.line625);
        EXPECT_EQ(t.title, "Universal Stream Configuration");
        EXPECT_EQ(t.defaultButton, std::string("apply"));
        EXPECT_EQ(t.cancelButton, std::string("cancel"));
        const ui::Form form(t);
        // The source group's caption and its buttons follow the connection type, while the BTEST
        // caption is the same in every variant.
        EXPECT_EQ(form.control("sourceGroup").label, c.lan ? "TCP/IP Connection" : "Source");
        EXPECT_EQ(form.has(sourceButtonId(DataSource::LAN8)), c.lan);
        EXPECT_EQ(form.has(sourceButtonId(DataSource::MODEM)), !c.lan);
        EXPECT_EQ(form.control(sourceButtonId(DataSource::BTEST)).label, "Btest data");
        EXPECT_EQ(form.has(res::kConfigurePortId), !c.lan);
        EXPECT_EQ(form.has(res::kPacingOnId), !c.lan);
        int lines = 0;
        // Counts the field-two boxes that exist among the window's bit positions, so a missing or
        // extra line shows up as a count difference.
        for (int bit = 0; bit < res::kWindowLines; ++bit) {
            lines += form.has(res::lineBoxId(res::kLinesGroup, VideoField::Two, bit)) ? 1 : 0;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(form.has(res::frameBoxId(res::kFramesGroup, 29)));
        EXPECT_EQ(form.control(kWaveformListId).label, "Waveform");
        EXPECT_EQ(form.control(res::kUniNominalId).label, "Nominal");
        EXPECT_EQ(form.control(kAddProtocolId).label, "Add Protocol");
        EXPECT_EQ(form.control(kFixedBytesId).label, "Fixed Bytes");
        // The fixed-byte edit's limit is what later bounds the byte-count list; the header length
        // is a read-only edit that reports the line's room.
        EXPECT_EQ(form.control(kFixedBytesId).definition.maxLength, 499);
        EXPECT_EQ(form.control(kHeaderLengthId).definition.kind, ui::ControlKind::ReadOnlyEdit);
        EXPECT_EQ(form.control(res::kPriorityId).definition.maxLength, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Fixture

class UniversalTest : public test::EditorTest {
  protected:
    UniversalTest() {
        // Builds a three-entry waveform table: entries 0 and 2 have ".wfm" names and entry 1 does
        // not. Header room is line length minus header size, 40 − 8 = 32 for header525.wfm and 36
        // − 5 = 31 for nabts525.wfm.
        UniversalWaveformTable& table = session.params.universal;
        table.numberwaves = 3;
        wave(0, "nabts525.wfm", -20, 20, "10.00", "0x48", 36, 5);
        wave(1, "ramp", -5, 5, "9.00", "0x40", 30, 2);
        wave(2, "header525.wfm", -10, 10, "10.30", "0x4c", 40, 8);
    }

    void wave(int n, std::string_view name, int minstart, int maxstart,
              std::string_view nominalStart, std::string_view nominalAmplitude, int lineLength,
              int headerSize) {
        // The index must lie within the table's entries; wave() does not change numberwaves, which
        // callers set themselves.
        UniversalWaveform& w = session.params.universal.entries[static_cast<std::size_t>(n)];
        w.wave = name;
        w.minstart = minstart;
        w.maxstart = maxstart;
        w.nominalStart = nominalStart;
        w.nominalAmplitude = nominalAmplitude;
        w.lineLength = lineLength;
        w.headerSize = headerSize;
    }

    // A Universal stream on `source` as the encoder reported it.
    void existing(int source) {
        // The stream uses entry 2, header525.wfm. Amplitude 0x66 = 102 shows as "40.0"; the pairs
        // in these tests come to about 0.392 per count, 0x48 = 72 giving "28.2". Start count −3
        // from nominal 10.30 in steps of 0.074 µs gives 10.30 − 0.222 ≈ 10.08. Both line masks
        // have bits 10 and 11 set, so Apply asks no question about empty lines.
        StreamSettings& r = record(source);
        r.streamType = kUniversal;
        r.priority = 2;
        r.waveform = "header525.wfm";
        r.amplitude = "0x66";
        r.startTime = "-3";
        r.field1Lines = "0X00000C00";
        r.field2Lines = "0X00000C00";
        r.frames = "0X3FFFFFFF";
        r.dataPacing = "ON";
        r.protocol = 1;
        r.fixedBytes = 2;
        r.fixedHeader = "0x12 0x34 ";
    }

    UniversalStreamEditor& open(int source) {
        session.editors.currentSource = source;
        // Assigning a new editor releases the previous one; it is shown modeless so the test
        // drives it through the host.
        editor = std::make_unique<UniversalStreamEditor>(session);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }
    void choose(std::string_view id, std::string_view item) {
        // Chooses an item by its caption rather than its index, because list positions do not
        // follow the table's entry numbers.
        const std::vector<std::string>& items = form().items(id);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == item) {
                host.choose(*editor, id, static_cast<int>(i));
                return;
            }
        }
        // A missing item fails the test and chooses nothing.
        ADD_FAILURE() << "no item " << item << " in " << id;
    }
    void apply() {
        click("apply");
        // A fatal assertion here returns only from this helper; on failure it prints the boxes
        // shown, which tell why Apply was refused.
        ASSERT_TRUE(editor->ended()) << testing::PrintToString(shown());
    }

    std::unique_ptr<UniversalStreamEditor> editor;
};

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(UniversalTest, TheWaveformListHoldsTheWfmNamesOnly) {
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    // "ramp" has no ".wfm" name and is left out, so header525.wfm, entry 2 of the table, is item 1
    // of the list.
    EXPECT_EQ(form().items(kWaveformListId),
              (std::vector<std::string>{"nabts525.wfm", "header525.wfm"}));
    EXPECT_EQ(form().selectedText(kWaveformListId), "header525.wfm");
}

TEST_F(UniversalTest, AStoredStreamOpensWithItsValuesAndIsStoredBackAsItWas) {
    existing(DataSource::LAN1);
    const StreamSettings before = record(DataSource::LAN1);
    open(DataSource::LAN1);
    EXPECT_EQ(form().selectedText(kUniAmplitudeListId), "40.0");
    // Count -3 of a waveform whose nominal start is 10.30 µs.
    EXPECT_EQ(form().selectedText(kUniStartTimeListId), "10.08");
    // Minstart −10 to maxstart 10 gives 21 start times.
    EXPECT_EQ(form().items(kUniStartTimeListId).size(), 21u);
    EXPECT_TRUE(form().checked(kAddProtocolId));
    EXPECT_EQ(form().text(kFixedBytesId), "0x12 0x34 ");
    // The count list selects the stored two bytes, and the fixed header text is shown as stored.
    EXPECT_EQ(form().selectedText(kFixedByteCountId), "2");
    EXPECT_EQ(form().text(res::kPriorityId), "2");
    apply();
    StreamSettings expected = before;
    // A LAN encoder paces nothing.
    expected.dataPacing = "OFF";
    // The whole record is compared, so Apply may change nothing but the pacing.
    EXPECT_EQ(record(DataSource::LAN1), expected);
    EXPECT_TRUE(events.empty());
}

TEST_F(UniversalTest, ANewStreamTakesTheFirstWaveformAtItsNominalValues) {
    // LAN3 has no stream; its pacing is preset to "ON" to show that a LAN encoder stores "OFF"
    // anyway.
    record(DataSource::LAN3).dataPacing = "ON";
    open(DataSource::LAN3);
    EXPECT_EQ(form().selectedText(kWaveformListId), "nabts525.wfm");
    EXPECT_EQ(form().selectedText(kUniAmplitudeListId), "28.2");
    EXPECT_EQ(form().selectedText(kUniStartTimeListId), "10.00");
    // Every line is checked so Apply asks no question about empty lines.
    click("linesSetAll");
    apply();
    const StreamSettings& stored = record(DataSource::LAN3);
    EXPECT_EQ(stored.streamType, kUniversal);
    EXPECT_EQ(stored.waveform, "nabts525.wfm");
    // The amplitude is the waveform's nominal text "0x48", shown as 28.2, and the start count 0 is
    // the nominal start.
    EXPECT_EQ(stored.amplitude, "0x48");
    EXPECT_EQ(stored.startTime, "0");
    EXPECT_EQ(stored.frames, "0X3FFFFFFF");
    EXPECT_EQ(stored.dataPacing, "OFF");
    EXPECT_EQ(stored.fixedBytes, 0);
    EXPECT_EQ(stored.fixedHeader, "");
}

// A table without ".wfm" names offers nothing; the stream keeps the waveform it has.
TEST_F(UniversalTest, ATableWithoutWfmNamesLeavesTheListEmpty) {
    // Entries 0 and 2 lose ".wfm", and entry 1 "ramp" never had it.
    wave(0, "nabts", -20, 20, "10.00", "0x48", 36, 5);
    wave(2, "header", -10, 10, "10.30", "0x4c", 40, 8);
    existing(DataSource::LAN1);
    record(DataSource::LAN1).waveform = "header";
    open(DataSource::LAN1);
    EXPECT_TRUE(form().items(kWaveformListId).empty());
    // The stream's waveform is still found for its start times and header room.
    EXPECT_EQ(form().text(kHeaderLengthId), "32");
    apply();
    EXPECT_EQ(record(DataSource::LAN1).waveform, "header");
    EXPECT_EQ(record(DataSource::LAN1).startTime, "-3");
}

// ---------------------------------------------------------------------------------------------
// Waveform, start times and header room

TEST_F(UniversalTest, TheStartListRunsFromMinstartToMaxstartAroundTheNominalStart) {
    // LAN1 has no stream here, so the first ".wfm" waveform, nabts525.wfm, is used: counts −20 to
    // 20 give 41 start times, with count 0 at index 20. Entries step by 0.074 µs, 10.00 − 20 ×
    // 0.074 = 8.52, and values under 10 carry a leading blank.
    open(DataSource::LAN1);
    const std::vector<std::string>& starts = form().items(kUniStartTimeListId);
    ASSERT_EQ(starts.size(), 41u);
    EXPECT_EQ(starts.front(), " 8.52");
    EXPECT_EQ(starts[20], "10.00");
    EXPECT_EQ(starts.back(), "11.48");
    // Choosing another start and then the nominal one stores count 0, not a time.
    choose(kUniStartTimeListId, " 8.52");
    choose(kUniStartTimeListId, "10.00");
    click("linesSetAll");
    apply();
    EXPECT_EQ(record(DataSource::LAN1).startTime, "0");
}

TEST_F(UniversalTest, TheCountListOffersTheRoomBesideTheWaveformsHeader) {
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    std::vector<std::string> counts;
    // Room 32 offers the counts 0 through 32, 33 entries.
    for (int n = 0; n <= 32; ++n) {
        counts.push_back(std::to_string(n));
    }
    EXPECT_EQ(form().items(kFixedByteCountId), counts);
    EXPECT_EQ(form().text(kHeaderLengthId), "32");
}

// The new waveform brings its start times and room; the stream's amplitude and start count are
// shown in them again, and the count chosen stays.
TEST_F(UniversalTest, ChoosingAnotherWaveformRebuildsItsLists) {
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    // Count 31 is chosen while the room is 32, so it still fits the new waveform's room of 31.
    choose(kFixedByteCountId, "31");
    choose(kUniAmplitudeListId, "50.2");
    choose(kWaveformListId, "nabts525.wfm");
    EXPECT_EQ(form().items(kUniStartTimeListId).size(), 41u);
    // Count −3 of nabts525.wfm's nominal 10.00 is 10.00 − 0.222 ≈ 9.78, shown with its leading
    // blank.
    EXPECT_EQ(form().selectedText(kUniStartTimeListId), " 9.78");
    EXPECT_EQ(form().selectedText(kUniAmplitudeListId), "40.0");
    // The new room, 36 − 5 = 31, gives counts 0 through 31.
    EXPECT_EQ(form().items(kFixedByteCountId).size(), 32u);
    EXPECT_EQ(form().selectedText(kFixedByteCountId), "31");
    EXPECT_EQ(form().text(kHeaderLengthId), "31");
    apply();
    const StreamSettings& stored = record(DataSource::LAN1);
    EXPECT_EQ(stored.waveform, "nabts525.wfm");
    // The start is stored as the count −3, unchanged by the waveform switch.
    EXPECT_EQ(stored.startTime, "-3");
    EXPECT_EQ(stored.fixedBytes, 31);
}

TEST_F(UniversalTest, NominalSelectsTheWaveformsNominalValuesAndCancelKeepsTheStream) {
    existing(DataSource::LAN1);
    const Parameters before = session.params;
    open(DataSource::LAN1);
    // Nominal selects header525.wfm's amplitude 0x4c = 76, shown as 29.8, and its nominal start
    // 10.30.
    click(res::kUniNominalId);
    EXPECT_EQ(form().selectedText(kUniAmplitudeListId), "29.8");
    EXPECT_EQ(form().selectedText(kUniStartTimeListId), "10.30");
    click("cancel");
    // Cancel leaves every parameter as it was, not just this stream's record.
    EXPECT_TRUE(session.params == before);
}

// ---------------------------------------------------------------------------------------------
// Data pacing

TEST_F(UniversalTest, DataPacingIsStoredOnlyForASerialInput) {
    // Only a serial encoder with a port source stores the pacing choice, and no click keeps the
    // stored "ON"; BTEST on a serial encoder and any LAN encoder store "OFF" whatever was clicked.
    const struct {
        const char* what;
        int encType;
        int source;
        const char* click;  // "" for none
        const char* stored;
    } cases[] = {
        {"serial port, on", 0, DataSource::PORTB, "pacingOn", "ON"},
        {"serial port, off", 0, DataSource::PORTB, "pacingOff", "OFF"},
        {"serial port, as stored", 0, DataSource::PORTB, "", "ON"},
        {"serial encoder, test source", 0, DataSource::BTEST, "pacingOn", "OFF"},
        {"LAN encoder", 1, DataSource::LAN2, "", "OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setEncoderType(c.encType);
        existing(c.source);
        open(c.source);
        // An empty string means no button is clicked.
        if (*c.click != '\0') {
            click(c.click);
        }
        apply();
        EXPECT_EQ(record(c.source).dataPacing, c.stored);
    }
}

// ---------------------------------------------------------------------------------------------
// Fixed header

// Typed bytes go out as "0x%02X " in their order; positions not typed in this "Apply" carry 0x00,
// whatever an earlier "Apply" typed; past the table's 50 places every position carries 0x00.
TEST_F(UniversalTest, FixedBytesAreStoredForTheChosenCount) {
    // Entry 2 gets a 200-byte line with no header, so counts up to 99 are offered.
    wave(2, "header525.wfm", -10, 10, "10.30", "0x4c", 200, 0);
    // Fifty typed "ff" bytes fill every settable position.
    const std::string fifty = repeated("ff ", 50);
    // Blanks and tabs separate bytes, and "0x" or "0X" prefixes are optional. In "past the table"
    // the two bytes typed after the fiftieth are zero and are accepted; count 60 gives 50 × 0xFF
    // then 10 × 0x00.
    const struct {
        const char* what;
        std::string typed;
        const char* count;
        std::string header;
    } cases[] = {
        {"three bytes", "1 2 ab", "3", "0x01 0x02 0xAB "},
        {"blanks and prefixes", "  0x1\t0XaB  ", "2", "0x01 0xAB "},
        {"more typed than counted", "1 2 3", "1", "0x01 "},
        {"fewer typed than counted", "7", "3", "0x07 0x00 0x00 "},
        {"none", "", "0", ""},
        {"past the table", fifty + "0 0x00", "60", repeated("0xFF ", 50) + repeated("0x00 ", 10)},
        {"as many as the record holds", "1", "99", "0x01 " + repeated("0x00 ", 98)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        existing(DataSource::LAN1);
        // The stored header holds three nonzero bytes so the "fewer typed" case shows positions
        // two and three become 0x00, not 0x22 and 0x33.
        record(DataSource::LAN1).fixedHeader = "0x11 0x22 0x33 ";
        open(DataSource::LAN1);
        form().setText(kFixedBytesId, c.typed);
        choose(kFixedByteCountId, c.count);
        apply();
        EXPECT_EQ(record(DataSource::LAN1).fixedHeader, c.header);
        // The count chosen is stored as the number of fixed bytes.
        EXPECT_EQ(std::to_string(record(DataSource::LAN1).fixedBytes), c.count);
    }
}

// A line with more room than the fixed header can carry offers as many bytes as it holds (99 of
// five characters in its 499) and says how much room the line has.
TEST_F(UniversalTest, TheCountListStopsAtWhatTheFixedHeaderHolds) {
    wave(2, "header525.wfm", -10, 10, "10.30", "0x4c", 200, 0);
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    // 100 entries are the counts 0 through 99, fewer than the 200 bytes of room the read-only
    // field reports.
    EXPECT_EQ(form().items(kFixedByteCountId).size(), 100u);
    EXPECT_EQ(form().items(kFixedByteCountId).back(), "99");
    EXPECT_EQ(form().text(kHeaderLengthId), "200");
}

// What cannot reach the encoder as typed is refused with its reason; nothing is stored.
TEST_F(UniversalTest, FixedBytesThatAreNotBytesAreRefused) {
    // Each rejected token is quoted whole after this prefix.
    const std::string notAByte =
        "Invalid Fixed Bytes: Error : Fixed Bytes must be hexadecimal "
        "bytes (00 to FF) separated by blanks; \"";
    // A comma is no separator, so "2,3" is one token; "100" exceeds FF, "-1" is negative, and "0x"
    // has no digits. Fifty zeros followed by a nonzero fifty-first byte get their own message.
    const struct {
        std::string typed;
        std::string message;
    } cases[] = {
        {"1 zz 3", notAByte + "zz\" is not one."},
        {"1 2,3", notAByte + "2,3\" is not one."},
        {"100", notAByte + "100\" is not one."},
        {"-1", notAByte + "-1\" is not one."},
        {"0x", notAByte + "0x\" is not one."},
        {repeated("0 ", 50) + "1",
         "Invalid Fixed Bytes: Error : Only the first 50 fixed bytes can be set; the bytes after "
         "them are sent as 0x00."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        existing(DataSource::LAN1);
        const Parameters before = session.params;
        const std::size_t seen = host.messages().size();
        open(DataSource::LAN1);
        form().setText(kFixedBytesId, c.typed);
        click("apply");
        EXPECT_FALSE(editor->ended());
        // Exactly one message box is shown for each refused Apply.
        ASSERT_EQ(host.messages().size(), seen + 1);
        EXPECT_EQ(shown().back(), c.message);
        EXPECT_TRUE(session.params == before);
        // The refused dialog is still open and is ended before the next case.
        editor->end(0);
    }
}

// ---------------------------------------------------------------------------------------------
// What the encoder's table holds and the stream's record cannot

// The table's names have 31 characters, the stream's waveform 22: the name is cut, and the
// stream still finds its waveform when it opens again.
TEST_F(UniversalTest, ALongWaveformNameIsCutAndFoundAgain) {
    const std::string name = "a_rather_long_waveform_name.wfm";
    // The assertion keeps the name at the 31 characters the case depends on.
    ASSERT_EQ(name.size(), 31u);
    wave(2, name, -10, 10, "10.30", "0x4c", 40, 8);
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    choose(kWaveformListId, name);
    choose(kFixedByteCountId, "32");
    apply();
    // Only the first 22 characters, "a_rather_long_waveform", reach the record.
    EXPECT_EQ(record(DataSource::LAN1).waveform, name.substr(0, 22));

    // Reopening matches the cut record name back to the full table entry, and count 32 still fits
    // its room of 40 − 8.
    open(DataSource::LAN1);
    EXPECT_EQ(form().selectedText(kWaveformListId), name);
    EXPECT_EQ(form().selectedText(kFixedByteCountId), "32");
    apply();
    EXPECT_EQ(record(DataSource::LAN1).fixedBytes, 32);
}

// The nominal amplitude may be written with more characters than the stream's amplitude has
// room for: a new stream keeps its number.
TEST_F(UniversalTest, ALongNominalAmplitudeKeepsItsNumber) {
    wave(0, "nabts525.wfm", -20, 20, "10.00", "0x00000000000c8", 36, 5);
    open(DataSource::LAN1);
    // The amplitude's value 0xc8 = 200 shows as 78.4.
    EXPECT_EQ(form().selectedText(kUniAmplitudeListId), "78.4");
    click("linesSetAll");
    apply();
    // The new stream stores the number as "0xc8", without the leading zeros.
    EXPECT_EQ(record(DataSource::LAN1).amplitude, "0xc8");
}

// Tables and waveforms the encoder should not send: the dialog opens, offers what there is, and
// "Apply" keeps what the lists cannot show.
TEST_F(UniversalTest, UnusualTablesOpenWithoutHarm) {
    // Each case edits a freshly reset three-entry table, then checks the sizes of the waveform and
    // start lists and the room shown, and that Apply keeps the stream's waveform, start and
    // amplitude. When the stream's waveform lies past numberwaves, the lists show nabts525.wfm's
    // 41 starts and room 31, yet the stream's own name and start are stored.
    const struct {
        const char* what;
        std::function<void(UniversalWaveformTable&)> change;
        std::size_t waveforms;
        std::size_t starts;
        const char* length;
        const char* storedWaveform;
        const char* storedStart;
    } cases[] = {
        {"no waveforms", [](UniversalWaveformTable& t) { t.numberwaves = 0; }, 0, 0, "0",
         "header525.wfm", "-3"},
        // Entries past `numberwaves` are left from an earlier table: not offered, not used.
        {"the stream's waveform past numberwaves",
         [](UniversalWaveformTable& t) { t.numberwaves = 2; }, 1, 41, "31", "header525.wfm", "-3"},
        {"numberwaves past the table", [](UniversalWaveformTable& t) { t.numberwaves = 12; }, 2, 21,
         "32", "header525.wfm", "-3"},
        {"minstart above maxstart",
         [](UniversalWaveformTable& t) {
             // With minstart above maxstart the start list is empty.
             t.entries[2].minstart = 5;
             t.entries[2].maxstart = -5;
         },
         2, 0, "32", "header525.wfm", "-3"},
        {"a start range no line has",
         [](UniversalWaveformTable& t) {
             // The full int range does not give a list of that span: the test expects 2048
             // entries.
             t.entries[2].minstart = INT_MIN;
             t.entries[2].maxstart = INT_MAX;
         },
         2, 2048, "32", "header525.wfm", "-3"},
        {"a header longer than the line",
         [](UniversalWaveformTable& t) { t.entries[2].headerSize = 50; }, 2, 21, "0",
         "header525.wfm", "-3"},
        {"a line length past any line",
         [](UniversalWaveformTable& t) {
             // The room is computed without int overflow: INT_MAX − (−1) = 2147483648, one more
             // than INT_MAX, is shown in full.
             t.entries[2].lineLength = INT_MAX;
             t.entries[2].headerSize = -1;
         },
         2, 21, "2147483648", "header525.wfm", "-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is reset at each case's start because every change edits it in place.
        wave(0, "nabts525.wfm", -20, 20, "10.00", "0x48", 36, 5);
        wave(2, "header525.wfm", -10, 10, "10.30", "0x4c", 40, 8);
        session.params.universal.numberwaves = 3;
        c.change(session.params.universal);
        existing(DataSource::LAN1);
        open(DataSource::LAN1);
        EXPECT_EQ(form().items(kWaveformListId).size(), c.waveforms);
        EXPECT_EQ(form().items(kUniStartTimeListId).size(), c.starts);
        EXPECT_EQ(form().text(kHeaderLengthId), c.length);
        apply();
        EXPECT_EQ(record(DataSource::LAN1).waveform, c.storedWaveform);
        EXPECT_EQ(record(DataSource::LAN1).startTime, c.storedStart);
        // The amplitude stays as stored in every case.
        EXPECT_EQ(record(DataSource::LAN1).amplitude, "0x66");
    }
}

// A waveform name comes from the encoder and may carry a line feed (a value ends at CR only);
// the stream's block sends it within its own line.
TEST_F(UniversalTest, AWaveformNameStaysWithinItsLineOfTheBlock) {
    // The name carries a line feed between "ab" and the rest.
    wave(2, "ab\nLoseChanges.wfm", -10, 10, "10.30", "0x4c", 40, 8);
    existing(DataSource::LAN1);
    open(DataSource::LAN1);
    choose(kWaveformListId, "ab\nLoseChanges.wfm");
    // Three fixed bytes are set so the block's fixedHeader and fixedBytes lines can be checked
    // beside the waveform.
    form().setText(kFixedBytesId, "1 2 ab");
    choose(kFixedByteCountId, "3");
    apply();
    std::string block;
    // The steps' texts are joined so the search runs across the whole block.
    for (const Step& step : dataSourceBlock(record(DataSource::LAN1), DataSource::LAN1).steps) {
        block += step.text;
    }
    // The line feed is gone from the sent name, "abLoseChanges.wfm", so it stays on the waveform
    // line; protocol 1 is sent as "ON".
    EXPECT_NE(block.find("priority=2\r\nwaveform=abLoseChanges.wfm\r\namplitude=0x66\r\n"
                         "startTime=-3\r\nfixedHeader=0x01 0x02 0xAB \r\nprotocol=ON\r\n"
                         "fixedBytes=3\r\nframes=0X3FFFFFFF\r\n"),
              std::string::npos)
        << block;
}

}  // namespace
}  // namespace kvx
