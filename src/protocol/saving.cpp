/*
 * Builds the ordered transmissions a saving exit and a factory reset send, checks the streams
 * against the encoder's insertion-line budget, and puts the records back to factory values.
 * savingUpload and factoryResetUpload both start with the general block and share addModuleBlocks,
 * which walks one of two fixed module orders and keeps only the enabled modules. onlyBlocksRead
 * filters an upload that is already built. applyFactoryValues only changes the records, and
 * factoryResetUpload sends the records as they stand, so the reset values reach the encoder only
 * when applyFactoryValues runs first.
 */
#include "protocol/saving.h"

#include <array>

#include "protocol/bridge_block_writer.h"
#include "protocol/configuration_file.h"
#include "protocol/data_source_block_writer.h"
#include "protocol/exit_commands.h"

namespace kvx {

namespace {

// The window positions the budget counts; one more than the window has, as the encoder counts.
constexpr int kCountedPositions = 19;

// A module of the upload order and the enable bits that make it go out.
struct ModuleOrder {
    ModuleSelector selector;
    ModuleKind kind;
    std::uint32_t bits;
};

// The NDBS entry carries the bridge bit as well, so a setup with only the bridge enabled still
// gets the NDBS module block, ahead of the bridge block that savingUpload adds.
constexpr std::uint32_t kNdbsBits = moduleBit(ModuleKind::NDBS) | moduleBit(ModuleKind::NABRIDGE);

constexpr std::array<ModuleOrder, 8> kPermanentOrder{{
    {ModuleSelector::NDBS, ModuleKind::NDBS, kNdbsBits},
    {ModuleSelector::JTTX, ModuleKind::JTTX, moduleBit(ModuleKind::JTTX)},
    {ModuleSelector::CAP, ModuleKind::CAP, moduleBit(ModuleKind::CAP)},
    {ModuleSelector::WDBS, ModuleKind::WDBS, moduleBit(ModuleKind::WDBS)},
    {ModuleSelector::WDBS2, ModuleKind::WDBS2, moduleBit(ModuleKind::WDBS2)},
    {ModuleSelector::BRDL, ModuleKind::BRDL, moduleBit(ModuleKind::BRDL)},
    {ModuleSelector::WINK, ModuleKind::WINK, moduleBit(ModuleKind::WINK)},
    {ModuleSelector::VITC, ModuleKind::VITC, moduleBit(ModuleKind::VITC)},
}};

// Saving temporarily sends VITC before WINK.
constexpr std::array<ModuleOrder, 8> kTemporaryOrder{{
    kPermanentOrder[0],
    kPermanentOrder[1],
    kPermanentOrder[2],
    kPermanentOrder[3],
    kPermanentOrder[4],
    kPermanentOrder[5],
    kPermanentOrder[7],
    kPermanentOrder[6],
}};

// Reads the enabled mask once and appends one module block for each entry of `order` that has any
// of its bits enabled, in the sequence `order` gives; disabled modules add nothing.
void addModuleBlocks(std::vector<Transmission>& upload, const Parameters& params,
                     const CaptionUploadOptions& caption, const std::array<ModuleOrder, 8>& order) {
    const std::uint32_t enabled = modulesEnabledMask(params.encoder);
    for (const ModuleOrder& module : order) {
        if ((enabled & module.bits) != 0) {
            upload.push_back(moduleBlock(params, module.selector, caption));
        }
    }
}

}  // namespace

int insertionLinesInUse(const Parameters& params) {
    int lines = 0;
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        const StreamSettings& record = streamSettingsFor(params, source);
        // A stream type of 0 is off, so its line masks count for nothing even when they are set.
        if (record.streamType == 0) {
            continue;
        }
        // The two fields are ORed before counting, so a position used in both counts once: masks
        // 0b0110 and 0b0011 give 0b0111, which is three lines.
        const std::uint32_t used = LineMask::fromText(record.field1Lines.view()).bits() |
                                   LineMask::fromText(record.field2Lines.view()).bits();
        // Only bits 0 to 18 are counted, so a bit at position 19 or above adds nothing.
        for (int position = 0; position < kCountedPositions; ++position) {
            lines += static_cast<int>((used >> position) & 1u);
        }
    }
    return lines;
}

bool insertionLineBudgetOk(const Parameters& params) {
    // Any isKvx5 value other than 1 gets the KVX3 budget, so 24 lines in use pass on a KVX3 and
    // fail on a KVX5.
    const int budget = params.encoder.isKvx5 == 1 ? kKvx5InsertionLines : kKvx3InsertionLines;
    return insertionLinesInUse(params) <= budget;
}

std::vector<Transmission> savingUpload(const Parameters& params, const EncoderOptions& options,
                                       const CaptionUploadOptions& caption, SaveMode mode) {
    std::vector<Transmission> upload;
    upload.push_back(generalBlock(params.encoder, options));
    // The mode decides this WINK/VITC order and the exit command at the end, and nothing else in
    // the upload differs between the two modes.
    addModuleBlocks(upload, params, caption,
                    mode == SaveMode::Permanently ? kPermanentOrder : kTemporaryOrder);
    // The bridge block follows all module blocks and depends only on the NABRIDGE bit, while the
    // NDBS module block above goes out for either of its two bits.
    if ((modulesEnabledMask(params.encoder) & moduleBit(ModuleKind::NABRIDGE)) != 0) {
        upload.push_back(bridgeBlock(params.bridge));
    }
    // The data-source blocks are moved in after the module and bridge blocks, which keeps the exit
    // command last.
    for (Transmission& block : dataSourceBlocks(params)) {
        upload.push_back(std::move(block));
    }
    upload.push_back(exitCommand(mode == SaveMode::Permanently ? ExitCommand::SavePermanently
                                                               : ExitCommand::SaveTemporarily));
    return upload;
}

std::vector<Transmission> onlyBlocksRead(std::vector<Transmission> upload,
                                         const BlockWasRead& wasRead) {
    // A transmission counts as a block only when configurationBlockName returns its name
    // unchanged, and only then is wasRead asked. The exit command therefore always stays, and the
    // remaining transmissions keep their order.
    std::erase_if(upload, [&](const Transmission& transmission) {
        return configurationBlockName(transmission.name) == transmission.name &&
               !wasRead(transmission.name);
    });
    return upload;
}

void applyFactoryValues(Parameters& params) {
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        streamSettingsFor(params, source).streamType = 0;
    }
    for (const ModuleKind kind :
         {ModuleKind::NDBS, ModuleKind::WDBS, ModuleKind::WDBS2, ModuleKind::WINK}) {
        // The result is dereferenced, so each kind listed here, and CAP and VITC below, must have
        // a record in params.
        ModuleSettings& module = *moduleSettingsFor(params, kind);
        module.BERTLinesField1 = "0x0000";
        module.BERTLinesField2 = "0x0000";
        module.BERTFrames = "0x3FFFFFFF";
    }
    EncoderSettings& encoder = params.encoder;
    encoder.insertBlock = "0x00";
    encoder.dataZeroLevel = 0;
    encoder.auxLinesField1 = "0x0000";
    encoder.auxLinesField2 = "0x0000";
    ModuleSettings& caption = *moduleSettingsFor(params, ModuleKind::CAP);
    // These values hold only while the caption module is disabled; when it is enabled, the port
    // becomes "0" further down.
    caption.outPort = "-1";
    caption.mode = "transparent";

    // In 625-line mode the waveforms go back to the nominal values the encoder reports for that
    // mode; where a module reports none, to those of 525-line mode.
    const bool line625 = encoder.line625 == 1;
    const std::uint32_t enabled = modulesEnabledMask(encoder);
    // The permanent order serves only as the list of modules and their enable bits, so NDBS is
    // reset when either the NDBS bit or the bridge bit is on.
    for (const ModuleOrder& order : kPermanentOrder) {
        if ((enabled & order.bits) == 0) {
            continue;
        }
        ModuleSettings& module = *moduleSettingsFor(params, order.kind);
        const bool start625 = line625 && !module.nominalStart625.empty();
        const bool amplitude625 = line625 && !module.nominalAmplitude625.empty();
        // The start time has no 525-line nominal to fall back to and becomes "0". For example, in
        // 625-line mode a module with a 625 amplitude but no 625 start gets the 625 amplitude and
        // a start of "0".
        module.startTime = start625 ? module.nominalStart625.view() : std::string_view("0");
        module.amplitude =
            amplitude625 ? module.nominalAmplitude625.view() : module.nominalAmplitude.view();
    }
    if ((enabled & moduleBit(ModuleKind::CAP)) != 0) {
        caption.outPort = "0";
        caption.outField = "1";
        // The decode line and the insert line get the same value: 15 in 625-line mode and 11
        // otherwise.
        const char* line = encoder.line625 == 1 ? "15" : "11";
        caption.decodeLine = line;
        caption.insertLine = line;
        caption.text_channel = "0";
        caption.tsid_on = "OFF";
        caption.station_on = "OFF";
        caption.vchip_on = "OFF";
        caption.network_on = "OFF";
    }
    if ((enabled & moduleBit(ModuleKind::VITC)) != 0) {
        ModuleSettings& vitc = *moduleSettingsFor(params, ModuleKind::VITC);
        vitc.line1 = 2;
        vitc.line2 = 4;
        vitc.line3 = -1;
        for (std::uint8_t* user : {&vitc.user1, &vitc.user2, &vitc.user3, &vitc.user4, &vitc.user5,
                                   &vitc.user6, &vitc.user7, &vitc.user8}) {
            *user = 0;
        }
        vitc.frame_drop = 0;
        vitc.vitc_enabled = 0;
        vitc.default_tcode = "00:00:00:00";
    }
}

std::vector<Transmission> factoryResetUpload(const Parameters& params,
                                             const EncoderOptions& options,
                                             const CaptionUploadOptions& caption) {
    // Unlike savingUpload, this sends no bridge block, data-source blocks or exit command, and it
    // always uses the permanent module order.
    std::vector<Transmission> upload;
    upload.push_back(generalBlock(params.encoder, options));
    addModuleBlocks(upload, params, caption, kPermanentOrder);
    return upload;
}

}  // namespace kvx
