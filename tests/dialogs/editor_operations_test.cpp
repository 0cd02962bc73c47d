// The operations every editor shares: who owns a line, the range-checked number fields, the
// amplitude and start-time lists, the defaults and priorities of streams.

#include "dialogs/editor_operations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

using resources::lineBoxId;

// Returns the module record by reference, so the tests change the settings held inside params
// itself.
ModuleSettings& module(Parameters& params, ModuleKind kind) {
    return *moduleSettingsFor(params, kind);
}

// Sets the stream type and both field masks on the record for that source, and returns it for
// further changes; the masks are passed as text, as the settings store them.
StreamSettings& stream(Parameters& params, int source, std::uint32_t type, const char* field1,
                       const char* field2) {
    StreamSettings& record = streamSettingsFor(params, source);
    record.streamType = type;
    record.field1Lines = field1;
    record.field2Lines = field2;
    return record;
}

// Every owner of a line holds one: a NABTS stream on LAN1, the NABTS BERT lines, VITC, the WST
// and the IDL BERT lines; bits 10 and 11 are held twice to show which owner is named first.
Parameters ownedLines() {
    Parameters params;
    stream(params, DataSource::LAN1, 0x0001, "0X00000008", "0x00000400");  // bits 3 | 10
    ModuleSettings& nabts = module(params, ModuleKind::NDBS);
    nabts.BERTLinesField1 = "0X00000010";  // bit 4
    nabts.BERTLinesField2 = "0X00000400";  // bit 10, also the stream's
    ModuleSettings& vitc = module(params, ModuleKind::VITC);
    vitc.vitc_enabled = 1;
    vitc.line1 = 5;
    vitc.line2 = 11;
    ModuleSettings& wst = module(params, ModuleKind::WDBS);
    wst.BERTLinesField1 = "0x00000840";  // bits 6 | 11
    wst.BERTLinesField2 = "0x00000840";
    // Read as hex, "80" is 0x80, which is bit 7 alone; read as decimal, 80 would set bits 4 and 6,
    // which are already the NABTS and WST BERT bits.
    module(params, ModuleKind::WDBS2).BERTLinesField1 = "80";  // bit 7, without prefix
    return params;
}

// Each owner holds a bit no earlier owner holds, so each case returns a different message. Bits 10
// and 11 show that the first owner in the checking order wins. In field 2 the order for bit 11 is
// the reverse of field 1.
TEST(AuxLineConflict, NamesTheFirstOwnerInTheEncodersOrder) {
    const Parameters params = ownedLines();
    const auto kStream = "Line number currently in use by an encoder stream";
    const auto kNabts = "Line number currently used for NABTS BERT data";
    const auto kVitc = "Line number currently used for VITC data";
    const auto kWst = "Line number currently used for WST BERT data";
    const auto kIdl = "Line number currently used for WST X31 / IETF BERT data";
    struct Case {
        VideoField field;
        int bit;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {VideoField::One, 3, kStream},
        {VideoField::One, 4, kNabts},
        {VideoField::One, 5, kVitc},
        {VideoField::One, 6, kWst},
        {VideoField::One, 7, kIdl},
        {VideoField::Two, 10, kStream},  // the stream before the NABTS BERT lines
        {VideoField::One, 11, kVitc},    // field 1: VITC before the WST BERT lines
        {VideoField::Two, 11, kWst},     // field 2: the WST BERT lines before VITC
        {VideoField::Two, 5, kVitc},     // VITC takes its lines in both fields
        {VideoField::Two, 3, std::nullopt},
        {VideoField::One, 12, std::nullopt},
        {VideoField::One, 17, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "field " << static_cast<int>(c.field) << " bit " << c.bit);
        const auto conflict = auxLineConflict(params, c.field, c.bit);
        EXPECT_EQ(conflict ? std::optional<std::string>(*conflict) : std::nullopt, c.message);
    }
}

// Stream records count whatever their source, even the caption output port and source None, as
// long as the stream type is not zero. VITC counts only while vitc_enabled is set.
TEST(AuxLineConflict, AnyStreamRecordCountsAndVitcOnlyWhenOnAndInTheWindow) {
    Parameters params;
    // The caption output port and record 0 are records with a stream type too.
    stream(params, DataSource::PORTA, kCaptionOutputStreamType, "0x2", "0");
    stream(params, DataSource::None, 0x0080, "0x4", "0");
    stream(params, DataSource::BTEST, 0, "0x8", "0");  // no stream: its mask does not count
    ModuleSettings& vitc = module(params, ModuleKind::VITC);
    vitc.line1 = 4;
    vitc.line2 = 18;
    EXPECT_TRUE(auxLineConflict(params, VideoField::One, 1));
    EXPECT_TRUE(auxLineConflict(params, VideoField::One, 2));
    EXPECT_FALSE(auxLineConflict(params, VideoField::One, 3));
    EXPECT_FALSE(auxLineConflict(params, VideoField::One, 4));  // VITC is off
    vitc.vitc_enabled = 1;
    EXPECT_TRUE(auxLineConflict(params, VideoField::One, 4));
    // Only bits 1, 2 and 4 are owned. VITC's line2 of 18 claims no bit with VITC on, although
    // line2 of 11 in ownedLines does.
    for (int bit = 0; bit < 32; ++bit) {
        if (bit != 1 && bit != 2 && bit != 4) {
            EXPECT_FALSE(auxLineConflict(params, VideoField::One, bit)) << bit;
        }
    }
}

// streamLineConflict counts fewer owners than auxLineConflict. Only caption streams (type 0x0010)
// not on TTX645 or BTEST count, plus the encoder's auxiliary lines and VITC. The NABTS stream and
// the BERT lines from ownedLines do not count, and the messages are worded differently.
TEST(StreamLineConflict, OnlyCaptionStreamsTheAuxiliaryInputAndVitcExcludeAStream) {
    Parameters params = ownedLines();  // other modules' streams and BERT lines share lines
    stream(params, DataSource::LAN2, 0x0010, "0x00001000", "0");             // caption, bit 12
    stream(params, DataSource::TTX645, 0x0010, "0x00002000", "0x00002000");  // not counted
    stream(params, DataSource::BTEST, 0x0010, "0x00004000", "0x00004000");   // not counted
    params.encoder.auxLinesField1 = "0X00008000";                            // bit 15
    const auto kCaption = "Line number currently in use a caption stream";
    const auto kAux = "Line number currently used for an auxillary line";
    const auto kVitc = "Line number currently used VITC data";
    struct Case {
        VideoField field;
        int bit;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {VideoField::One, 12, kCaption},     {VideoField::Two, 12, std::nullopt},
        {VideoField::One, 13, std::nullopt}, {VideoField::Two, 14, std::nullopt},
        {VideoField::One, 15, kAux},         {VideoField::Two, 15, std::nullopt},
        {VideoField::One, 5, kVitc},         {VideoField::Two, 11, kVitc},
        {VideoField::One, 3, std::nullopt},  // a NABTS stream's line
        {VideoField::One, 4, std::nullopt},  // NABTS BERT
        {VideoField::One, 6, std::nullopt},  // WST BERT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "field " << static_cast<int>(c.field) << " bit " << c.bit);
        const auto conflict = streamLineConflict(params, c.field, c.bit);
        EXPECT_EQ(conflict ? std::optional<std::string>(*conflict) : std::nullopt, c.message);
    }
    module(params, ModuleKind::VITC).vitc_enabled = 0;
    EXPECT_FALSE(streamLineConflict(params, VideoField::One, 5));
}

// A dialog with one field, for the number fields.
class FieldDialog : public ui::Dialog {
  public:
    // The two line boxes are box 0 of field 1 and box 17 of field 2. Their labels here are
    // overwritten by labelLineBoxes. "list" and "amplitude" are the two drop-downs the list tests
    // fill.
    FieldDialog()
        : ui::Dialog(ui::DialogTemplate{
              "field", "Field",
              ui::column({ui::edit("value", "Value", 79),
                          ui::checkBox(lineBoxId("g", VideoField::One, 0), "Line 5"),
                          ui::checkBox(lineBoxId("g", VideoField::Two, 17), "Line 335"),
                          ui::dropDown("list", "List"), ui::dropDown("amplitude", "Amplitude")})}) {
    }
};

class DialogOperations : public ::testing::Test {
  protected:
    // The dialog must be shown on the headless host, so that message boxes raised by the
    // operations are recorded in host.messages().
    void SetUp() override { host.showModeless(dialog); }

    // Declaration order matters: clock and out must be built before host, which takes them, and
    // dialog before the form reference bound to it.
    ManualClock clock{0};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    FieldDialog dialog;
    ui::Form& form = dialog.form();
};

// The typed text is read in the given base and kept only if it lies within 0..high. Worked cases:
// "1G" with previous 0x42 keeps 0x42 and rewrites the field as "42", padded to the two hex digits
// of 255, or "042" for the three digits of 4095. With previous 0x300, above 255, the low limit 0
// is kept and shown as "00", with a message. An empty field keeps the previous value and stays
// empty.
TEST_F(DialogOperations, ReadRangedNumberKeepsWhatTheEncoderCanTake) {
    struct Case {
        std::string typed;
        std::uint32_t high;
        std::uint32_t previous;
        unsigned base;
        std::uint32_t kept;
        std::string shown;    // the field afterwards
        std::string message;  // "" for none
    };
    const std::string kByteSync = "Byte Sync must be in range 0 through 255.";
    const Case cases[] = {
        {"E7", 255, 0, 16, 0xE7, "E7", ""},
        {"e7", 255, 0, 16, 0xE7, "e7", ""},
        {" 7", 255, 0, 16, 7, " 7", ""},
        {"0x1F", 255, 0, 16, 0x1F, "0x1F", ""},
        {"", 255, 0x42, 16, 0x42, "", ""},
        // More than a number: the last kept value comes back, silently while it is in range.
        {"1G", 255, 0x42, 16, 0x42, "42", ""},
        {"G", 255, 0x42, 16, 0x42, "42", ""},
        {"7 ", 255, 0x42, 16, 0x42, "42", ""},
        {"1G", 4095, 0x42, 16, 0x42, "042", ""},
        {"1G", 255, 0x300, 16, 0, "00", kByteSync},
        // Out of range: the last kept value, or the low limit, with the message.
        {"1FF", 255, 0x42, 16, 0x42, "42", kByteSync},
        {"1FF", 255, 0x300, 16, 0, "00", kByteSync},
        {"-1", 255, 3, 16, 3, "03", kByteSync},
        {"FFFFFFFFFF", 255, 3, 16, 3, "03", kByteSync},
        {"300", 255, 9, 10, 9, "9", kByteSync},
        {"255", 255, 9, 10, 255, "255", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form.setText("value", c.typed);
        // The count is taken before each call, so each case can check that exactly one message was
        // added, or none.
        const std::size_t before = host.messages().size();
        // Starting at -1 proves that the call writes the typed length, even for an empty field.
        int length = -1;
        EXPECT_EQ(ReadRangedNumber(dialog, "value", 0, c.high, c.previous, c.base, "Byte Sync",
                                   "Invalid Byte Sync", &length),
                  c.kept);
        EXPECT_EQ(length, static_cast<int>(c.typed.size()));
        EXPECT_EQ(form.text("value"), c.shown);
        if (c.message.empty()) {
            EXPECT_EQ(host.messages().size(), before);
        } else {
            ASSERT_EQ(host.messages().size(), before + 1);
            EXPECT_EQ(host.messages().back().text, c.message);
            EXPECT_EQ(host.messages().back().caption, "Invalid Byte Sync");
        }
    }
}

// In base 16 the text is padded with zeros to the digit count of high: 4095 is FFF, so 10 shows as
// "00A". A value wider than high is shown in full, a high of 0 gives empty text, and base 10 is
// never padded.
TEST_F(DialogOperations, ShowNumberFillsToTheDigitsOfTheHighLimit) {
    struct Case {
        std::uint32_t value;
        std::uint32_t high;
        unsigned base;
        std::string shown;
    };
    const Case cases[] = {
        {10, 4095, 16, "00A"},
        {255, 255, 16, "FF"},
        {0, 255, 16, "00"},
        {0x1234, 255, 16, "1234"},
        {5, 0, 16, ""},
        {10, 4095, 10, "10"},
        {4294967295u, 9, 10, "4294967295"},
    };
    for (const Case& c : cases) {
        ShowNumber(form, "value", c.value, c.high, c.base);
        EXPECT_EQ(form.text("value"), c.shown) << c.value << " " << c.high;
    }
}

// The list has 255 entries, one per amplitude code 0..254. Entry i shows i * 0.003921569 * 100
// computed in float, so code 1 gives 0.392, shown "0.4".
TEST_F(DialogOperations, AmplitudeListShowsIreWithTheEncodersRounding) {
    FillAmplitudeList(form, "list");
    const auto& items = form.items("list");
    ASSERT_EQ(items.size(), 255u);
    EXPECT_EQ(items[0], "0.0");
    EXPECT_EQ(items[1], "0.4");
    EXPECT_EQ(items[2], "0.8");
    EXPECT_EQ(items[254], "99.6");
    // The same texts as the encoder's single-precision arithmetic gives.
    for (int i = 0; i < 255; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%2.1f",
                      static_cast<double>(static_cast<float>(i) * 0.003921569f * 100.0f));
        EXPECT_EQ(items[static_cast<std::size_t>(i)], text) << i;
    }
    // The selected index is the amplitude code itself: 0x66 is 102, and 102 * 0.3921569 rounds to
    // "40.0".
    selectAmplitude(form, "list", 0x66);
    EXPECT_EQ(form.selectedText("list"), "40.0");
    // Code 255 has no entry, so the earlier selection is kept.
    selectAmplitude(form, "list", 255);  // no entry: the selection stays
    EXPECT_EQ(form.selection("list"), 0x66);
    // Filling again replaces the entries.
    FillAmplitudeList(form, "list");
    EXPECT_EQ(form.items("list").size(), 255u);
}

// The entries are counts 10 to 14. The nominal count 0xC (hex is accepted, 12) shows the actual
// nominal time 9.30, and its neighbours step by about 0.075 per count. An entry's count is
// minStart plus its index: entry 2 is 12, and count 13 selects entry 3.
TEST_F(DialogOperations, StartTimeListRunsFromTheFirstToTheLastCount) {
    ModuleSettings module;
    module.minStart = "10";
    module.nominalStart = "0xC";
    module.maxStart = "14";
    module.actualNominalStart = "9.30";
    FillStartTimeList(form, "list", module);
    EXPECT_EQ(form.items("list"),
              (std::vector<std::string>{" 9.15", " 9.23", " 9.30", " 9.37", " 9.45"}));
    EXPECT_EQ(startCount(module, 2), 12);
    selectStartTime(form, "list", module, 13);
    EXPECT_EQ(form.selection("list"), 3);

    // "Nominal": the nominal start time and amplitude.
    module.nominalAmplitude = "0x66";
    FillAmplitudeList(form, "amplitude");
    // selectNominal sets both lists at once: the start entry of the nominal count and the
    // amplitude entry of nominalAmplitude 0x66.
    selectNominal(form, "amplitude", "list", module);
    EXPECT_EQ(form.selectedText("list"), " 9.30");
    EXPECT_EQ(form.selectedText("amplitude"), "40.0");
}

// The nominal count 10 is below minStart 12. The list then starts at the nominal time 5.00 and
// holds four entries, one per count from 10 to 13.
TEST_F(DialogOperations, StartTimeListWithTheNominalCountOutsideTheRange) {
    ModuleSettings module;
    module.minStart = "12";
    module.nominalStart = "10";
    module.maxStart = "13";
    module.actualNominalStart = "5";
    FillStartTimeList(form, "list", module);
    // Only the second run: counts 10 to 13, although entry k stands for count 12 + k.
    EXPECT_EQ(form.items("list"), (std::vector<std::string>{" 5.00", " 5.07", " 5.15", " 5.22"}));
    EXPECT_EQ(startCount(module, 0), 12);
}

// maxStart - minStart is larger than an int can hold; the list must still come out non-empty and
// no longer than 4096 entries.
TEST_F(DialogOperations, StartTimeListOfAnImpossibleRangeStaysBounded) {
    ModuleSettings module;
    module.minStart = "-2147483648";
    module.nominalStart = "0";
    module.maxStart = "2147483647";
    FillStartTimeList(form, "list", module);
    EXPECT_LE(form.items("list").size(), 4096u);
    EXPECT_FALSE(form.items("list").empty());
}

TEST_F(DialogOperations, LineBoxesAreNumberedForTheWindowAndLinesBelowSixAreOff) {
    const std::string field1 = lineBoxId("g", VideoField::One, 0);
    const std::string field2 = lineBoxId("g", VideoField::Two, 17);
    struct Case {
        bool line625;
        std::uint32_t block;
        std::string label1;
        bool enabled1;
        std::string label2;
    };
    const Case cases[] = {
        {true, 0, "Line 5", false, "Line 335"},    {true, 1, "Line 13", true, "Line 343"},
        {true, 37, "Line 301", true, "Line 631"},  {false, 0, "Line 8", true, "Line 25"},
        {false, 30, "Line 248", true, "Line 265"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line625 << " block " << c.block);
        labelLineBoxes(form, "g", c.line625, c.block);
        EXPECT_EQ(form.control(field1).label, c.label1);
        EXPECT_EQ(form.enabled(field1), c.enabled1);
        EXPECT_EQ(form.control(field2).label, c.label2);
        EXPECT_TRUE(form.enabled(field2));
    }
    // Bit 17 checks the field 2 box. Bit 0 is set too, but reading back gives only 0x20000,
    // because this dialog has no box 0 in field 2.
    showLineMask(form, "g", VideoField::Two, 0x20000 | 0x1);
    EXPECT_TRUE(form.checked(field2));
    EXPECT_EQ(lineBoxMask(form, "g", VideoField::Two), 0x20000u);  // bit 0 has no box here
    // maskText writes an upper-case "0X" and eight hex digits.
    EXPECT_EQ(maskText(0x3FFFC), "0X0003FFFC");
}

// LAN1 takes the chosen priority. Every counted stream whose priority lies between the old and new
// values shifts one step towards the old value. Worked case 2 -> 5: the streams at 2, 3, 4 and 5
// become 1, 2, 3 and 4. Values are clamped, so 0 stays 0 and 9 stays 9.
TEST(StreamPriorities, RenumberingMovesTheOthersTowardsTheOldPlace) {
    struct Case {
        int opening;
        int chosen;
        std::vector<int> before;  // priorities of LAN2..LAN7
        std::vector<int> after;
    };
    const Case cases[] = {
        // 2 -> 5: the streams at 2 to 5 move up one, 1 and 6 stay.
        {2, 5, {1, 2, 3, 4, 5, 6}, {1, 1, 2, 3, 4, 6}},
        // 5 -> 2: the streams at 2 to 5 move down one.
        {5, 2, {1, 2, 3, 4, 5, 6}, {1, 3, 4, 5, 6, 6}},
        // Priorities stay within 0-9 at both ends.
        {0, 3, {0, 1, 9, 9, 9, 9}, {0, 0, 9, 9, 9, 9}},
        {9, 5, {5, 9, 9, 0, 0, 0}, {6, 9, 9, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opening << " -> " << c.chosen);
        Parameters params;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            StreamSettings& record =
                streamSettingsFor(params, DataSource::LAN2 + static_cast<int>(i));
            record.streamType = 0x0001;
            record.priority = c.before[i];
        }
        StreamSettings& empty = streamSettingsFor(params, DataSource::LAN8);
        // LAN8 has stream type 0, so it is not a stream and renumbering must leave it alone.
        empty.priority = c.opening;  // no stream: keeps its priority
        StreamSettings& bridge = streamSettingsFor(params, DataSource::TTX645);
        bridge.streamType = 0x0001;
        bridge.priority = c.opening;  // sources 13 and 14 take no part
        RenumberPriorities(params, DataSource::LAN1, c.chosen, c.opening);
        EXPECT_EQ(streamSettingsFor(params, DataSource::LAN1).priority, c.chosen);
        std::vector<int> after;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            after.push_back(
                streamSettingsFor(params, DataSource::LAN2 + static_cast<int>(i)).priority);
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(empty.priority, c.opening);
        EXPECT_EQ(bridge.priority, c.opening);
    }
}

// The offer is one more than the highest counted stream priority, or 0 with no streams, and it
// stops at 9. BTEST's 7 is ignored, so LAN3's 4 gives 5; MODEM's 9 gives 9, not 10.
TEST(StreamPriorities, ANewStreamIsOfferedTheNextPriorityUpToNine) {
    Parameters params;
    EXPECT_EQ(proposedPriority(params), 0);
    streamSettingsFor(params, DataSource::LAN3).streamType = 0x0001;
    streamSettingsFor(params, DataSource::LAN3).priority = 4;
    streamSettingsFor(params, DataSource::BTEST).streamType = 0x0001;  // not counted
    streamSettingsFor(params, DataSource::BTEST).priority = 7;
    EXPECT_EQ(proposedPriority(params), 5);
    streamSettingsFor(params, DataSource::MODEM).streamType = 0x0020;
    streamSettingsFor(params, DataSource::MODEM).priority = 9;
    EXPECT_EQ(proposedPriority(params), 9);
}

TEST(NewStreamDefaults, EachModuleStartsFromItsOwnSettings) {
    Parameters params;
    // Each module gets a distinct amplitude 0x40+n and start time 100+n, so every case shows whose
    // settings were copied. WINK gets 0x46 and 106, but expects 0x40 and 100, the NDBS values.
    const ModuleKind withWaveform[] = {ModuleKind::NDBS, ModuleKind::WDBS, ModuleKind::WDBS2,
                                       ModuleKind::CAP,  ModuleKind::JTTX, ModuleKind::BRDL,
                                       ModuleKind::WINK, ModuleKind::VITC};
    int n = 0;
    for (const ModuleKind kind : withWaveform) {
        ModuleSettings& settings = module(params, kind);
        settings.amplitude = "0x" + std::to_string(40 + n);
        settings.startTime = std::to_string(100 + n);
        ++n;
    }
    params.universal.numberwaves = 1;
    params.universal.entries[0].nominalAmplitude = "0x123456789";  // wider than the field
    params.universal.entries[0].wave = "A waveform name longer than 22";
    struct Case {
        ModuleKind kind;
        std::string amplitude;
        std::string startTime;
        std::string mode;
        std::string dataPacing;
        std::string dataChannel;
        std::string fieldMarked;
    };
    // NABRIDGE and WINK take NDBS's settings. VITC keeps the working record's own amplitude and
    // start time. UNI takes universal entry 0 cut to "0x12345", seven characters, and start "0".
    // Mode becomes "0x0002" only for the NDBS and WDBS kinds. dataChannel "8" goes only to the
    // WDBS kinds, and field_marked "OFF" only to CAP.
    const Case cases[] = {
        {ModuleKind::NDBS, "0x40", "100", "0x0002", "OFF", "", ""},
        {ModuleKind::NABRIDGE, "0x40", "100", "0x0002", "OFF", "", ""},
        {ModuleKind::WINK, "0x40", "100", "0x0002", "OFF", "", ""},
        {ModuleKind::WDBS, "0x41", "101", "0x0002", "OFF", "8", ""},
        {ModuleKind::WDBS2, "0x42", "102", "0x0002", "OFF", "8", ""},
        {ModuleKind::CAP, "0x43", "103", "mode", "", "", "OFF"},
        {ModuleKind::JTTX, "0x44", "104", "mode", "", "", ""},
        {ModuleKind::BRDL, "0x45", "105", "mode", "", "", ""},
        {ModuleKind::UNI, "0x12345", "0", "mode", "OFF", "", ""},
        {ModuleKind::VITC, "amp", "start", "mode", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        StreamSettings working;
        working.amplitude = "amp";
        working.startTime = "start";
        working.mode = "mode";
        working.field1Lines = "0x3";
        working.frames = "0x1";
        // Whatever the kind, frames is reset to all 30 bits and both line masks are cleared, so a
        // new stream claims no lines.
        ApplyNewStreamDefaults(params, working, c.kind);
        EXPECT_EQ(working.amplitude, c.amplitude);
        EXPECT_EQ(working.startTime, c.startTime);
        EXPECT_EQ(working.mode, c.mode);
        EXPECT_EQ(working.dataPacing, c.dataPacing);
        EXPECT_EQ(working.dataChannel, c.dataChannel);
        EXPECT_EQ(working.field_marked, c.fieldMarked);
        EXPECT_EQ(working.frames, "0x3FFFFFFF");
        EXPECT_EQ(working.field1Lines, "0x0000");
        EXPECT_EQ(working.field2Lines, "0x0000");
        if (c.kind == ModuleKind::UNI) {
            // The waveform name is cut to its first 22 characters.
            EXPECT_EQ(working.waveform, "A waveform name longer");
        }
    }
    // The defaults also write into params, not only into the working record: after these calls
    // bridge.capturePA reads "242".
    EXPECT_EQ(params.bridge.capturePA, "242");
}

}  // namespace
}  // namespace kvx
