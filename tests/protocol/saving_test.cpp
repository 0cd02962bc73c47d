// What the saving exits and the factory reset send, and the insertion-line budget that guards the
// saves. The blocks' own lines are tested with their writers; here the order and the records.

#include "protocol/saving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.h"

namespace kvx {
namespace {

// Collects the block names in upload order so that a whole upload compares as one list.
std::vector<std::string> names(const std::vector<Transmission>& upload) {
    std::vector<std::string> result;
    for (const Transmission& transmission : upload) {
        result.push_back(transmission.name);
    }
    return result;
}

// The fourteen data source blocks, in the order each upload sends them after the module blocks.
const std::vector<std::string> kSources = {"LAN1",  "LAN2",  "LAN3",   "LAN4",  "LAN5",
                                           "LAN6",  "LAN7",  "LAN8",   "PORTA", "PORTB",
                                           "PORTC", "MODEM", "TTX645", "BTEST"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only the enabled-modules text is set; every other record keeps its default.
Parameters withModules(const char* mask) {
    Parameters params;
    params.encoder.modulesEnabled = mask;
    return params;
}

TEST(SavingUpload, SendsTheEnabledModulesInEachExitsOrder) {
    struct Case {
        const char* mask;
        SaveMode mode;
        std::vector<std::string> modules;
    };
    // Mask 0x09F9 shows that the two exits differ only in sending WINK and VITC in opposite order.
    const Case cases[] = {
        {"0x09F9",
         SaveMode::Permanently,
         {"NDBS", "JTTX", "CAP", "WDBS", "WDBS2", "BRDL", "WINK", "VITC"}},
        {"0x09F9",
         SaveMode::Temporarily,
         {"NDBS", "JTTX", "CAP", "WDBS", "WDBS2", "BRDL", "VITC", "WINK"}},
        // The bridge alone: the NABTS module block, then the bridge block.
        {"0x0004", SaveMode::Permanently, {"NDBS", "NABRIDGE"}},
        {"0x0005", SaveMode::Temporarily, {"NDBS", "NABRIDGE"}},
        {"0x0830", SaveMode::Permanently, {"CAP", "WDBS", "VITC"}},
        // Universal streams have no module block.
        {"0x0400", SaveMode::Permanently, {}},
        {"0", SaveMode::Permanently, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Default options are used because only names and order are checked here, not the lines
        // inside the blocks.
        const std::vector<Transmission> upload =
            savingUpload(withModules(c.mask), EncoderOptions{}, CaptionUploadOptions{}, c.mode);
        const std::string exit =
            c.mode == SaveMode::Permanently ? "SaveChangesPerm" : "SaveChangesTemp";
        // Every upload opens with the KVX block and ends with the exit transmission.
        EXPECT_EQ(names(upload), std::vector<std::string>{"KVX"} + c.modules + kSources +
                                     std::vector<std::string>{exit});
        // The exit command is the middle one of the exit transmission's three steps.
        EXPECT_EQ(upload.back().steps.size(), 3u);
        EXPECT_EQ(upload.back().steps[1].text, exit + "\r\n");
    }
}

// A block whose record was not read whole in this run never goes back: the encoder keeps what it
// holds. The exit command always goes.
TEST(SavingUpload, SendsOnlyTheBlocksReadWhole) {
    struct Case {
        std::string name;
        std::vector<std::string> read;
        std::vector<std::string> sent;
    };
    // Mask 0x0005 enables the bridge, so KVX, NDBS, NABRIDGE and the sources are the blocks a full
    // upload holds.
    const std::vector<std::string> all =
        std::vector<std::string>{"KVX", "NDBS", "NABRIDGE"} + kSources;
    const Case cases[] = {
        {"everything read", all, all + std::vector<std::string>{"SaveChangesPerm"}},
        {"the LAN table alone",
         std::vector<std::string>{"KVX", "NDBS", "LAN1", "LAN2", "LAN3", "LAN4", "LAN5", "LAN6",
                                  "LAN7", "LAN8", "BTEST"},
         {"KVX", "NDBS", "LAN1", "LAN2", "LAN3", "LAN4", "LAN5", "LAN6", "LAN7", "LAN8", "BTEST",
          "SaveChangesPerm"}},
        {"nothing read", {}, {"SaveChangesPerm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // onlyBlocksRead keeps a transmission when the predicate accepts its name. The exit
        // transmission stays even when nothing was read.
        const std::vector<Transmission> upload = onlyBlocksRead(
            savingUpload(withModules("0x0005"), EncoderOptions{}, CaptionUploadOptions{},
                         SaveMode::Permanently),
            [&](std::string_view block) {
                return std::find(c.read.begin(), c.read.end(), block) != c.read.end();
            });
        EXPECT_EQ(names(upload), c.sent);
    }
}

TEST(InsertionLineBudget, CountsEachStreamsPositionsOnce) {
    struct Case {
        std::string name;
        std::vector<std::pair<const char*, const char*>> streams;  // field 1, field 2 masks
        int isKvx5;
        int lines;
        bool ok;
    };
    // The cases set the limits: a KVX3 takes 24 positions but not 25, and a KVX5 takes 23 but not
    // 24.
    const Case cases[] = {
        // Positions 0-11 in both fields count twelve a stream.
        {"two streams of 12 on a KVX3", {{"0xFFF", "0xFFF"}, {"0X00000FFF", "0x0"}}, 0, 24, true},
        {"two streams of 12 on a KVX5", {{"0xFFF", "0xFFF"}, {"0xFFF", "0"}}, 1, 24, false},
        {"23 on a KVX5", {{"0xFFF", "0"}, {"0x7FF", "0x7FF"}}, 1, 23, true},
        {"25 on a KVX3", {{"0x1FFF", "0"}, {"0", "0xFFF"}}, 0, 25, false},
        // Bit 18 lies outside the window but the encoder counts it; bit 19 it does not.
        {"positions 18 and 19", {{"0xC0000", "0"}}, 0, 1, true},
        {"unreadable masks", {{"lines", "?"}}, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters params;
        params.encoder.isKvx5 = c.isKvx5;
        int source = DataSource::LAN1;
        // Each listed stream fills the next source record, starting from LAN1.
        for (const auto& [field1, field2] : c.streams) {
            StreamSettings& record = streamSettingsFor(params, source++);
            // A nonzero stream type marks the record as carrying a stream, which is what makes its
            // masks count.
            record.streamType = 0x0001;
            record.field1Lines = field1;
            record.field2Lines = field2;
        }
        // Records without a stream do not count, whatever their masks.
        streamSettingsFor(params, DataSource::BTEST).field1Lines = "0x3FFFF";
        EXPECT_EQ(insertionLinesInUse(params), c.lines);
        // Masks that fail to parse count as 0 positions, which keeps the budget within its limit.
        EXPECT_EQ(insertionLineBudgetOk(params), c.ok);
    }
}

TEST(FactoryReset, PutsTheRecordsBackAndSendsTheGeneralAndModuleBlocks) {
    for (const int line625 : {0, 1}) {
        SCOPED_TRACE(line625);
        // Every stream record gets a type, and six modules get BERT, timing and amplitude values,
        // so each reset shows against a changed value.
        Parameters params = withModules("0x0891");  // NDBS, CAP, WINK, VITC
        params.encoder.line625 = line625;
        params.encoder.insertBlock = "0x05";
        params.encoder.dataZeroLevel = 1;
        params.encoder.auxLinesField1 = "0x30";
        for (StreamSettings& record : params.streams) {
            record.streamType = 0x0001;
        }
        for (const ModuleKind kind : {ModuleKind::NDBS, ModuleKind::JTTX, ModuleKind::CAP,
                                      ModuleKind::WDBS, ModuleKind::WINK, ModuleKind::VITC}) {
            ModuleSettings& module = *moduleSettingsFor(params, kind);
            module.BERTLinesField1 = "0x7";
            module.BERTFrames = "0x1";
            module.startTime = "123";
            module.amplitude = "0x10";
            module.nominalAmplitude = "0x66";
        }
        ModuleSettings& vitc = *moduleSettingsFor(params, ModuleKind::VITC);
        vitc.vitc_enabled = 1;
        vitc.user3 = 9;

        // Only edits params; what the reset sends is built afterwards from these records by
        // factoryResetUpload.
        applyFactoryValues(params);
        for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
            EXPECT_EQ(streamSettingsFor(params, source).streamType, 0u) << source;
        }
        EXPECT_EQ(params.encoder.insertBlock, "0x00");
        EXPECT_EQ(params.encoder.dataZeroLevel, 0);
        EXPECT_EQ(params.encoder.auxLinesField1, "0x0000");
        // NDBS is enabled, so its BERT lines, frames and timing reset, and its amplitude takes the
        // nominal 0x66 in both line modes.
        const ModuleSettings& nabts = *moduleSettingsFor(params, ModuleKind::NDBS);
        EXPECT_EQ(nabts.BERTLinesField1, "0x0000");
        EXPECT_EQ(nabts.BERTFrames, "0x3FFFFFFF");
        EXPECT_EQ(nabts.startTime, "0");
        EXPECT_EQ(nabts.amplitude, "0x66");
        // WDBS is not enabled: its BERT lines are reset, its waveform is not.
        const ModuleSettings& wst = *moduleSettingsFor(params, ModuleKind::WDBS);
        EXPECT_EQ(wst.BERTLinesField1, "0x0000");
        EXPECT_EQ(wst.startTime, "123");
        // JTTX's BERT lines are kept, so 0x7 survives the reset.
        const ModuleSettings& jttx = *moduleSettingsFor(params, ModuleKind::JTTX);
        EXPECT_EQ(jttx.BERTLinesField1, "0x7");
        const ModuleSettings& caption = *moduleSettingsFor(params, ModuleKind::CAP);
        EXPECT_EQ(caption.outPort, "0");
        EXPECT_EQ(caption.mode, "transparent");
        // The decode and insert lines follow the line mode: 15 for 625 lines, 11 for 525.
        EXPECT_EQ(caption.decodeLine, line625 == 1 ? "15" : "11");
        EXPECT_EQ(caption.insertLine, line625 == 1 ? "15" : "11");
        EXPECT_EQ(caption.vchip_on, "OFF");
        // VITC's settings return to fixed values whatever they held; vitc_enabled and user3 were
        // set above to show this.
        EXPECT_EQ(vitc.line1, 2);
        EXPECT_EQ(vitc.line3, -1);
        EXPECT_EQ(vitc.user3, 0);
        EXPECT_EQ(vitc.vitc_enabled, 0u);
        EXPECT_EQ(vitc.default_tcode, "00:00:00:00");

        // The reset sends the KVX block and the enabled modules' blocks, in upload order, with no
        // data source blocks and no exit.
        EXPECT_EQ(names(factoryResetUpload(params, EncoderOptions{}, CaptionUploadOptions{})),
                  (std::vector<std::string>{"KVX", "NDBS", "CAP", "WINK", "VITC"}));
    }
}

// Every enabled module's waveform goes back to the nominal values of the line mode: in 625-line
// mode those the encoder reports for it, where it reports them.
TEST(FactoryReset, WaveformsTakeTheNominalValuesOfTheLineMode) {
    // The start time takes the 625-line nominal only in 625-line mode and only when one was
    // reported; otherwise it becomes 0. The amplitude takes the 625-line nominal on the same
    // terms, and otherwise the general nominal.
    const struct {
        const char* what;
        int line625;
        const char* nominalAmplitude625;
        const char* nominalStart625;
        const char* startTime;
        const char* amplitude;
    } cases[] = {
        {"525 lines", 0, "0x4a", "30", "0", "0x48"},
        {"625 lines", 1, "0x4a", "30", "30", "0x4a"},
        {"625 lines, no 625-line nominals reported", 1, "", "", "0", "0x48"},
        {"625 lines, only the amplitude reported", 1, "0x4a", "", "0", "0x4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every record gets a changed waveform and the general nominals 0x48 and 28; only the
        // 625-line nominals vary by case.
        Parameters params = withModules("0x0D19");  // NDBS, JTTX, CAP, WDBS2, UNI, VITC
        params.encoder.line625 = c.line625;
        for (const ModuleKindInfo& info : moduleKinds) {
            if (ModuleSettings* module = moduleSettingsFor(params, info.kind)) {
                module->startTime = "40";
                module->amplitude = "0x10";
                module->nominalAmplitude = "0x48";
                module->nominalStart = "28";
                module->nominalAmplitude625 = c.nominalAmplitude625;
                module->nominalStart625 = c.nominalStart625;
            }
        }

        applyFactoryValues(params);

        // These are the enabled modules that have a record; UNI has none.
        for (const ModuleKind kind : {ModuleKind::NDBS, ModuleKind::JTTX, ModuleKind::CAP,
                                      ModuleKind::WDBS2, ModuleKind::VITC}) {
            SCOPED_TRACE(static_cast<int>(kind));
            const ModuleSettings& module = *moduleSettingsFor(params, kind);
            EXPECT_EQ(module.startTime, c.startTime);
            EXPECT_EQ(module.amplitude, c.amplitude);
        }
        // A module the encoder does not run keeps its waveform.
        EXPECT_EQ(moduleSettingsFor(params, ModuleKind::WINK)->startTime, "40");
        EXPECT_EQ(moduleSettingsFor(params, ModuleKind::WINK)->amplitude, "0x10");
    }
}

TEST(FactoryReset, WithoutTheCaptionModuleItsOutputPortIsNone) {
    // Mask 0x0001 leaves the caption module off: its port becomes -1, while its mode is still set
    // to transparent.
    Parameters params = withModules("0x0001");
    applyFactoryValues(params);
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::CAP)->outPort, "-1");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::CAP)->mode, "transparent");
}

}  // namespace
}  // namespace kvx
