// The stream rows rebuilt from the data-source records: which sources take a row and in which
// order, what each row's drop-down offers and selects, the usage counts, the waveform each stream
// takes from its module, and the Data Source texts.

#include "app/stream_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "protocol/records.h"

namespace kvx {
namespace {

// Entry texts of a row's drop-down. Each choice test builds its expected list from these. kXds
// appears only after kNone, and only for a caption stream whose mode has the XDS bit.
constexpr std::string_view kNdbs = "NABTS Data Broadcast Software";
constexpr std::string_view kJttx = "Japanese Teletext Software";
constexpr std::string_view kWink = "WINK Data Broadcast Software";
constexpr std::string_view kWdbs = "WST Data Broadcast Software";
constexpr std::string_view kWdbs2 = "WST IDL A / IDL B Software";
constexpr std::string_view kCap = "Closed Caption Encoder";
constexpr std::string_view kBrdl = "Brandel Encoder";
constexpr std::string_view kBridge = "NABTS Data Bridge Software";
constexpr std::string_view kUni = "Universal Module Software";
constexpr std::string_view kVitc = "VITC Module";
constexpr std::string_view kXds = "Closed Caption Encoder (XDS)";
constexpr std::string_view kNone = "none";

// One data-source record to set up. `streamType` holds the module bits the source runs. `mode`
// defaults to "0x0000", so the caption XDS bit stays clear unless a case sets it.
struct Stream {
    int source;
    std::uint32_t streamType;
    std::string mode = "0x0000";
};

// An encoder that allows one stream of every module, running `streams`.
Parameters encoderRunning(const std::vector<Stream>& streams) {
    Parameters params;
    EncoderSettings& encoder = params.encoder;
    // Allowing exactly one stream per module makes a module full as soon as one row runs it. The
    // choice cases rely on this. They override only NDBSstreams, after this helper returns.
    for (int* count :
         {&encoder.NDBSstreams, &encoder.WDBSstreams, &encoder.CCstreams, &encoder.JTTXstreams,
          &encoder.WINKstreams, &encoder.WDBS2streams, &encoder.BRDLstreams, &encoder.UNIstreams,
          &encoder.VITCstreams, &encoder.BRIDGEstreams}) {
        *count = 1;
    }
    // Only the listed sources are written. A source listed twice keeps the later entry's type and
    // mode.
    for (const Stream& stream : streams) {
        StreamSettings& record = streamSettingsFor(params, stream.source);
        record.streamType = stream.streamType;
        record.mode = stream.mode;
    }
    return params;
}

// Builds the expected row table. The `{}` initialiser zeroes every unfilled entry, so trailing
// rows compare as zero. Callers pass at most kRows sources.
std::array<int, StreamTable::kRows> rows(std::vector<int> sources) {
    std::array<int, StreamTable::kRows> table{};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        table[i] = sources[i];
    }
    return table;
}

// Looks up a module's usage count: the kind is turned into its bit, and the bit into an index into
// `usage`.
int usageOf(const Parameters& params, ModuleKind kind) {
    return params.streamTable.usage[*moduleKindIndex(moduleBit(kind))];
}

using namespace DataSource;

// The rows follow a fixed walk: LAN1 to LAN8, then PORTA, PORTB, PORTC, MODEM, BTEST, TTX645. This
// holds whatever order the records are set in, as the scrambled second case shows. A source gets a
// row only if its streamType is a single module bit that the source may run. Brandel (0x0040) runs
// on the serial ports and the modem but not on a LAN. The bridge (0x0004) runs only on TTX645.
// BTEST takes WST IDL but not WINK or captions.
TEST(StreamTableRows, FollowTheWalkOrderAndShowOnlyWhatEachSourceCanRun) {
    struct Case {
        std::string name;
        std::vector<Stream> streams;
        std::vector<int> rows;
    };
    // The last case sets up ten valid streams. The table keeps the first eight in walk order, so
    // PORTA's WINK stream is kept while BTEST and TTX645 drop out.
    const std::vector<Case> cases = {
        {"no streams", {}, {}},
        {"LAN, serial ports, modem, BTEST, then TTX645",
         {{TTX645, 0x0004},
          {BTEST, 0x0001},
          {MODEM, 0x0010},
          {PORTC, 0x0080},
          {LAN8, 0x0020},
          {PORTA, 0x0040},
          {LAN1, 0x0800}},
         {LAN1, LAN8, PORTA, PORTC, MODEM, BTEST, TTX645}},
        {"Brandel on a LAN source has no row, on a serial port it has",
         {{LAN1, 0x0040}, {PORTA, 0x0040}},
         {PORTA}},
        {"Brandel on the modem", {{MODEM, 0x0040}}, {MODEM}},
        {"BTEST running WINK has no row", {{BTEST, 0x0080}}, {}},
        {"BTEST running the caption encoder has no row", {{BTEST, 0x0010}}, {}},
        {"BTEST runs WST IDL", {{BTEST, 0x0100}}, {BTEST}},
        {"the caption output port is never a stream", {{LAN3, 0x37}, {PORTB, 0x37}}, {}},
        {"the bridge only on TTX645",
         {{LAN2, 0x0004}, {PORTA, 0x0004}, {TTX645, 0x0004}},
         {TTX645}},
        {"TTX645 shows any stream", {{TTX645, 0x0200}}, {TTX645}},
        {"several modules or unknown bits are no stream",
         {{LAN1, 0x0011}, {LAN2, 0x0200}, {PORTA, 0x1000}, {MODEM, 0x0002}},
         {}},
        {"more than eight streams: the first eight in walk order",
         {{TTX645, 0x0004},
          {BTEST, 0x0400},
          {MODEM, 0x0001},
          {PORTC, 0x0001},
          {PORTB, 0x0001},
          {PORTA, 0x0080},
          {LAN7, 0x0001},
          {LAN5, 0x0001},
          {LAN4, 0x0001},
          {LAN2, 0x0001}},
         {LAN2, LAN4, LAN5, LAN7, PORTA, PORTB, PORTC, MODEM}},
    };
    // Each case builds a fresh Parameters, so no rows or counts carry over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters params = encoderRunning(c.streams);
        rebuildStreamTable(params);
        EXPECT_EQ(params.streamTable.rows, rows(c.rows));
    }
}

// Trace: LAN1, LAN2, LAN4 and PORTA run NABTS (4). LAN3 and LAN7 run captions (2). LAN5 and LAN6
// run Universal (2). Those eight fill the table.
TEST(StreamTableRows, CountTheRowsOfEachModule) {
    Parameters params = encoderRunning({{LAN1, 0x0001},
                                        {LAN2, 0x0001},
                                        {LAN3, 0x0010},
                                        {LAN4, 0x0001},
                                        {LAN5, 0x0400},
                                        {LAN6, 0x0400},
                                        {LAN7, 0x0010},
                                        {PORTA, 0x0001},
                                        {BTEST, 0x0400},
                                        {TTX645, 0x0004}});
    rebuildStreamTable(params);
    // BTEST and TTX645 are the ninth and tenth streams: no row, no count.
    EXPECT_EQ(usageOf(params, ModuleKind::NDBS), 4);
    EXPECT_EQ(usageOf(params, ModuleKind::CAP), 2);
    EXPECT_EQ(usageOf(params, ModuleKind::UNI), 2);
    EXPECT_EQ(usageOf(params, ModuleKind::NABRIDGE), 0);

    // The counts start afresh with every rebuild.
    for (int source = LAN1; source <= LAN8; ++source) {
        // Clearing the LAN types leaves PORTA, BTEST and TTX645 as the only streams, so all three
        // now fit in the table.
        streamSettingsFor(params, source).streamType = 0;
    }
    rebuildStreamTable(params);
    EXPECT_EQ(params.streamTable.rows, rows({PORTA, BTEST, TTX645}));
    EXPECT_EQ(usageOf(params, ModuleKind::NDBS), 1);
    EXPECT_EQ(usageOf(params, ModuleKind::CAP), 0);
    EXPECT_EQ(usageOf(params, ModuleKind::UNI), 1);
    // Whatever TTX645 carries counts as the bridge.
    EXPECT_EQ(usageOf(params, ModuleKind::NABRIDGE), 1);
}

// A row's drop-down offers a module if fewer of its streams run than the encoder allows, or if the
// row itself runs it. "none" is always offered last. Trace for the unknown TTX645 stream: TTX645
// counts as the bridge whatever it carries, so the bridge's usage is 1 of 1 allowed. The bridge is
// therefore full, the row's own type matches no entry, and "none" is selected.
TEST(StreamTableChoice, OffersTheModulesWithRoomAndSelectsTheRowsOwn) {
    struct Case {
        std::string name;
        int ndbsAllowed;
        std::vector<Stream> streams;
        std::size_t row;
        std::vector<std::string_view> entries;
        std::string_view selected;
    };
    const std::vector<Case> cases = {
        {"an empty encoder offers the catalogue, in its order",
         1,
         {},
         0,
         {kNdbs, kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kNone},
        {"two NABTS allowed, one running: an empty row offers NABTS",
         2,
         {{LAN1, 0x0001}},
         1,
         {kNdbs, kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kNone},
        {"two NABTS running: an empty row no longer offers it",
         2,
         {{LAN1, 0x0001}, {LAN2, 0x0001}},
         2,
         {kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kNone},
        {"two NABTS running: the NABTS rows keep it",
         2,
         {{LAN1, 0x0001}, {LAN2, 0x0001}},
         1,
         {kNdbs, kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kNdbs},
        {"a module the encoder allows no stream of is still offered to its own row",
         0,
         {{PORTA, 0x0001}},
         0,
         {kNdbs, kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kNdbs},
        {"a full module is not offered to a row of another",
         1,
         {{LAN1, 0x0001}, {LAN2, 0x0800}},
         1,
         {kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kVitc},
        {"Universal",
         1,
         {{BTEST, 0x0400}},
         0,
         {kNdbs, kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kUni},
        {"the bridge on TTX645",
         1,
         {{TTX645, 0x0004}},
         0,
         {kNdbs, kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kBridge},
        {"an unknown stream on TTX645 selects none",
         1,
         {{TTX645, 0x0002}},
         0,
         {kNdbs, kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kUni, kVitc, kNone},
         kNone},
        {"a row past the eighth is empty",
         1,
         {{LAN1, 0x0001}},
         8,
         {kJttx, kWink, kWdbs, kWdbs2, kCap, kBrdl, kBridge, kUni, kVitc, kNone},
         kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters params = encoderRunning(c.streams);
        // The override must come before the rebuild, which compares usage against this limit. With
        // 0 allowed, the NABTS row still lists NABTS because it is its own module.
        params.encoder.NDBSstreams = c.ndbsAllowed;
        rebuildStreamTable(params);
        // streamRowChoice reads the table built by rebuildStreamTable, so the rebuild has to run
        // first. Row 8 lies beyond the eighth row, so it gets the offer of an empty row.
        const StreamRowChoice choice = streamRowChoice(params, c.row);
        EXPECT_EQ(choice.entries, c.entries);
        EXPECT_EQ(choice.selectedText(), c.selected);
    }
}

// The caption module carries XDS packets when bit 0x400 of the stream's mode is set; the mode is
// read with the base its prefix gives.
TEST(StreamTableChoice, CaptionStreamInXdsModeHasAnEntryOfItsOwn) {
    // Worked numbers: "1024" is read as decimal and "02000" as octal, and both equal 0x400.
    // "0x0C03" includes the 0x400 bit. "400" is decimal 400, which is 0x190, so the bit is clear.
    // An empty mode is not XDS. A NABTS stream with mode 0x400 gets no XDS entry either.
    struct Case {
        std::string mode;
        std::uint32_t streamType;
        bool xds;
    };
    const std::vector<Case> cases = {
        {"0x400", 0x0010, true},   {"0x0400", 0x0010, true}, {"0x0C03", 0x0010, true},
        {"1024", 0x0010, true},    {"02000", 0x0010, true},  {"0x0000", 0x0010, false},
        {"0x0200", 0x0010, false}, {"400", 0x0010, false},   {"", 0x0010, false},
        {"0x400", 0x0001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + (c.streamType == 0x0010 ? " caption" : " NABTS"));
        Parameters params = encoderRunning({{LAN2, c.streamType, c.mode}});
        rebuildStreamTable(params);
        const StreamRowChoice choice = streamRowChoice(params, 0);
        // The entry selected when the stream is not in XDS mode: the row's own module.
        const std::string_view own = c.streamType == 0x0010 ? kCap : kNdbs;
        std::vector<std::string_view> entries = {kNdbs, kJttx,   kWink, kWdbs, kWdbs2, kCap,
                                                 kBrdl, kBridge, kUni,  kVitc, kNone};
        // The XDS entry is added after "none" rather than replacing the caption entry, and it
        // becomes the selection.
        if (c.xds) {
            entries.push_back(kXds);
        }
        EXPECT_EQ(choice.entries, entries);
        EXPECT_EQ(choice.selectedText(), c.xds ? kXds : own);
    }
}

// Every stream goes out with its module's waveform; a Universal stream keeps its own, and the
// TTX645 input takes the NABTS module's.
TEST(StreamTableWaveform, StreamsTakeTheirModulesAmplitudeAndStartTime) {
    Parameters params = encoderRunning({{LAN1, 0x0001},
                                        {LAN2, 0x0010},
                                        {LAN3, 0x0800},
                                        {PORTA, 0x0040},
                                        {PORTB, 0x0020},
                                        {PORTC, 0x0100},
                                        {MODEM, 0x0080},
                                        {BTEST, 0x0400},
                                        {TTX645, 0x0004},
                                        {LAN4, 0x0040}});
    // Each module gets a distinct amplitude and a start time of 20 plus its position. That gives
    // NABTS 20, captions 21, VITC 22, Brandel 23, WST 24, WST IDL 25 and WINK 26, so a stream
    // holding the wrong module's waveform shows up.
    const std::vector<std::pair<ModuleKind, std::string>> modules = {
        {ModuleKind::NDBS, "0x48"}, {ModuleKind::CAP, "0x32"},  {ModuleKind::VITC, "0x50"},
        {ModuleKind::BRDL, "0x52"}, {ModuleKind::WDBS, "0x4c"}, {ModuleKind::WDBS2, "0x4e"},
        {ModuleKind::WINK, "0x46"},
    };
    for (std::size_t i = 0; i < modules.size(); ++i) {
        ModuleSettings* module = moduleSettingsFor(params, modules[i].first);
        module->amplitude = modules[i].second;
        module->startTime = std::to_string(20 + i);
    }
    // BTEST (Universal) and LAN4 (Brandel on a LAN) are given a marker waveform. The rebuild must
    // leave it untouched, since neither takes a module's waveform.
    for (int source : {BTEST, LAN4}) {
        streamSettingsFor(params, source).amplitude = "0x11";
        streamSettingsFor(params, source).startTime = "-3";
    }
    rebuildStreamTable(params);

    // The TTX645 bridge stream carries NABTS values (0x48, 20).
    const std::vector<std::tuple<int, std::string, std::string>> expected = {
        {LAN1, "0x48", "20"},
        {LAN2, "0x32", "21"},
        {LAN3, "0x50", "22"},
        {PORTA, "0x52", "23"},
        {PORTB, "0x4c", "24"},
        {PORTC, "0x4e", "25"},
        {MODEM, "0x46", "26"},
        // The ninth stream gets no row but is sent with the others.
        {TTX645, "0x48", "20"},
        {BTEST, "0x11", "-3"},
        // Brandel on a LAN source is no stream the window knows: left as it is.
        {LAN4, "0x11", "-3"},
    };
    for (const auto& [source, amplitude, startTime] : expected) {
        SCOPED_TRACE(source);
        // The fields are compared through `str()`, so the check is on the exact text stored,
        // prefix case included.
        EXPECT_EQ(streamSettingsFor(params, source).amplitude.str(), amplitude);
        EXPECT_EQ(streamSettingsFor(params, source).startTime.str(), startTime);
    }
}

// LAN rows show the record's LANport in decimal, and the other sources show fixed names. Trace:
// seven streams fill rows 0 to 6, so row 7 is empty and shows a single space.
TEST(StreamTableSourceText, NamesTheSourceOrItsLanPort) {
    Parameters params = encoderRunning({{LAN1, 0x0001},
                                        {LAN8, 0x0001},
                                        {PORTA, 0x0080},
                                        {PORTB, 0x0080},
                                        {PORTC, 0x0080},
                                        {MODEM, 0x0080},
                                        {BTEST, 0x0001}});
    // 0x1F90 is 8080.
    streamSettingsFor(params, LAN1).LANport = 0x1F90;
    // The largest 32-bit port value must print in full as an unsigned number.
    streamSettingsFor(params, LAN8).LANport = 4294967295u;
    rebuildStreamTable(params);
    const std::vector<std::string> expected = {"8080",   "4294967295", "PORT A",     "PORT B",
                                               "PORT C", "MODEM",      "Btest Data", " "};
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(streamRowSourceText(params, row), expected[row]) << row;
    }

    // A separate encoder running only the bridge puts TTX645 in row 0, so row 1 is empty and shows
    // a space.
    Parameters bridge = encoderRunning({{TTX645, 0x0004}});
    rebuildStreamTable(bridge);
    EXPECT_EQ(streamRowSourceText(bridge, 0), "TTX645");
    EXPECT_EQ(streamRowSourceText(bridge, 1), " ");
}

}  // namespace
}  // namespace kvx
