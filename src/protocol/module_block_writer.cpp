/*
 * Builds one module's general block as a paced Transmission. moduleBlock looks the selector up in
 * a fixed table and takes the values from that kind's record through moduleSettingsFor. addLine
 * cleans each value and adds the 200 ms wait to the line. The common startTime and amplitude keys
 * come first. Then come the keys of the selector: BERT keys, VITC's user bytes and lines,
 * Brandel's network ID, or the caption keys. For the caption keys, captionUploadValues prefers the
 * ini options to the record's values. The end lines go out last, without a wait.
 */
#include "protocol/module_block_writer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "protocol/conversions.h"
#include "protocol/line_value.h"
#include "protocol/vchip.h"

namespace kvx {
namespace {

// The wait that follows the block's name and every key line.
constexpr std::uint32_t kPacingMs = 200;

// A WINK module sends on every frame whatever its record holds.
constexpr std::string_view kWinkBertFrames = "0x3FFFFFFF";

// Links a selector to the kind whose record supplies the values, and to the name written as the
// block's second line and inside its End line.
struct SelectorInfo {
    ModuleSelector selector;
    ModuleKind kind;
    std::string_view name;
};

// Each selector and each kind appears once, so a lookup in either direction has only one match.
constexpr std::array<SelectorInfo, 8> kSelectors{{
    {ModuleSelector::NDBS, ModuleKind::NDBS, "NDBS"},
    {ModuleSelector::JTTX, ModuleKind::JTTX, "JTTX"},
    {ModuleSelector::CAP, ModuleKind::CAP, "CAP"},
    {ModuleSelector::WDBS, ModuleKind::WDBS, "WDBS"},
    {ModuleSelector::WINK, ModuleKind::WINK, "WINK"},
    {ModuleSelector::BRDL, ModuleKind::BRDL, "BRDL"},
    {ModuleSelector::WDBS2, ModuleKind::WDBS2, "WDBS2"},
    {ModuleSelector::VITC, ModuleKind::VITC, "VITC"},
}};

// Linear search; nullptr for a selector value missing from the table.
const SelectorInfo* selectorInfo(ModuleSelector selector) {
    for (const SelectorInfo& info : kSelectors) {
        if (info.selector == selector) {
            return &info;
        }
    }
    return nullptr;
}

void addLine(Transmission& block, std::string_view key, std::string_view value) {
    block.add(keyValueLine(key, value), kPacingMs);
}

// "%i": a 32-bit field as the encoder's signed integer.
void addNumber(Transmission& block, std::string_view key, std::int64_t value) {
    // Truncates to 32 bits first, so a frame_drop of 0xFFFFFFFF goes out as -1, the way the
    // encoder's %i reads it.
    addLine(block, key, std::to_string(static_cast<std::int32_t>(value)));
}

// Unpadded lowercase hex with a 0x prefix: 10 gives "0xa" and 255 gives "0xff". Eight bytes hold
// the longest form and its NUL.
std::string hexByte(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

// Modules that insert BERT test lines.
bool hasBertLines(ModuleSelector selector) {
    switch (selector) {
        case ModuleSelector::NDBS:
        case ModuleSelector::WDBS:
        case ModuleSelector::WINK:
        case ModuleSelector::BRDL:
        case ModuleSelector::WDBS2:
            return true;
        default:
            return false;
    }
}

void addVitcKeys(Transmission& block, const ModuleSettings& module) {
    // Collects the eight user bytes so they go out in order as user1 to user8.
    const std::array<std::uint8_t, 8> user{module.user1, module.user2, module.user3, module.user4,
                                           module.user5, module.user6, module.user7, module.user8};
    for (std::size_t i = 0; i < user.size(); ++i) {
        addLine(block, "user" + std::to_string(i + 1), hexByte(user[i]));
    }
    addNumber(block, "line1", module.line1);
    addNumber(block, "line2", module.line2);
    addNumber(block, "line3", module.line3);
    addNumber(block, "frame_drop", module.frame_drop);
    addNumber(block, "vitc_enabled", module.vitc_enabled);
    addLine(block, "default_tcode", module.default_tcode.view());
}

// The V-chip code as the operator chose it, in lowercase hex without leading zeros. Until a
// rating system has been chosen there is nothing to code, and while the choice is still the one
// the reported code decodes to, the encoder gets back the code it reported, as it wrote it: a
// code the rating tables never produce (0, V-chip off) would otherwise become another one.
std::string vchipCodeText(const VchipState& vchip, const ModuleSettings& module) {
    // With no rating system chosen, the record's code goes out unchanged, even if it is empty.
    if (vchip.vchipSystem == VchipSystem::None) {
        return module.vchip_code.str();
    }
    if (!module.vchip_code.empty()) {
        // Decodes the reported code into a copy of the current choice. If the copy still equals
        // the choice, that code already stands for it.
        VchipState reported = vchip;
        decodeVchip(parseHex(module.vchip_code.view()), reported);
        if (reported == vchip) {
            return module.vchip_code.str();
        }
    }
    // Otherwise the choice is encoded afresh.
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%x", static_cast<unsigned>(encodeVchip(vchip)));
    return std::string(text.data());
}

// Software 981 before revision E takes no constant data; software 995 from revision G on checks
// caption parity.
void addCaptionKeys(Transmission& block, const Parameters& params, const ModuleSettings& module,
                    const CaptionUploadOptions& options) {
    const EncoderSettings& encoder = params.encoder;
    const CaptionRepeatIntervals& repeats = params.captionRepeats;

    const CaptionUploadValues upload = captionUploadValues(module, options);
    addLine(block, "flushbytes", upload.flushbytes);
    addNumber(block, "caption_pause", upload.caption_pause);
    addLine(block, "decodeLine", module.decodeLine.view());
    addLine(block, "outPort", module.outPort.view());
    addLine(block, "outField", module.outField.view());
    addLine(block, "mode", module.mode.view());
    addLine(block, "marked", module.marked.view());
    // A Rev of 0, meaning no revision was received, never reaches 'G', so parity_check needs a
    // received revision.
    if (encoder.Rev >= 'G' && encoder.software.contains("995")) {
        addLine(block, "parity_check", module.parity_check.view());
    }
    // A Rev of 0 also counts as before 'E', so 981 software without a revision stops here, before
    // the constant data.
    if (encoder.Rev < 'E' && encoder.software.contains("981")) {
        return;
    }
    addLine(block, "text_str1", module.text_str1.view());
    addLine(block, "text_str2", module.text_str2.view());
    addLine(block, "text_str3", module.text_str3.view());
    addLine(block, "text_str4", module.text_str4.view());
    addLine(block, "text_interval", module.text_interval.view());
    addLine(block, "text_duration", module.text_duration.view());
    addLine(block, "text_channel", module.text_channel.view());
    addLine(block, "tsid_on", module.tsid_on.view());
    addLine(block, "tsid_value", module.tsid_value.view());
    addNumber(block, "tsid_repeat", repeats.tsid_repeat);
    addLine(block, "station_on", module.station_on.view());
    addLine(block, "station_ID", module.station_ID.view());
    addNumber(block, "station_repeat", repeats.station_repeat);
    addLine(block, "network_on", module.network_on.view());
    addLine(block, "network_ID", module.network_ID.view());
    addNumber(block, "network_repeat", repeats.network_repeat);
    addLine(block, "vchip_on", module.vchip_on.view());
    addLine(block, "vchip_code", vchipCodeText(params.vchip, module));
    addNumber(block, "vchip_repeat", repeats.vchip_repeat);
    addLine(block, "insertLine", module.insertLine.view());
}

}  // namespace

CaptionUploadValues captionUploadValues(const ModuleSettings& caption,
                                        const CaptionUploadOptions& file) {
    CaptionUploadValues values;
    // The file's flush text wins even when it is empty. Otherwise the record's text is used, and
    // with neither the value stays empty.
    if (file.flush) {
        values.flushbytes = *file.flush;
    } else if (caption.flushbytes) {
        values.flushbytes = caption.flushbytes->str();
    }
    // The pause follows the same order: a file value of 500 beats a record value of 900, and with
    // neither the pause is 1350.
    values.caption_pause =
        file.captionPause.value_or(caption.caption_pause.value_or(kDefaultCaptionPause));
    return values;
}

// Reverse lookup in the same table; NABRIDGE and UNI are not in it, so they get nothing.
std::optional<ModuleSelector> moduleSelector(ModuleKind kind) {
    for (const SelectorInfo& info : kSelectors) {
        if (info.kind == kind) {
            return info.selector;
        }
    }
    return std::nullopt;
}

Transmission moduleBlock(const Parameters& params, ModuleSelector selector,
                         const CaptionUploadOptions& options) {
    const SelectorInfo* info = selectorInfo(selector);
    // Every kind in the table has a module slot, so module is null only when the selector itself
    // is unknown.
    const ModuleSettings* module =
        info != nullptr ? moduleSettingsFor(params, info->kind) : nullptr;
    if (module == nullptr) {
        // A block the encoder does not know: only its bracket goes out.
        Transmission bracket{"Setup", {}};
        // Here Setup carries the wait and EndSetup none, unlike in a named block.
        bracket.add("Setup\r\n", kPacingMs).add("EndSetup\r\n");
        return bracket;
    }

    const std::string name(info->name);
    Transmission block{name, {}};
    // Setup goes out without a wait; the wait follows the block's name.
    block.add("Setup\r\n").add(name + "\r\n", kPacingMs);
    addLine(block, "startTime", module->startTime.view());
    addLine(block, "amplitude", module->amplitude.view());
    if (hasBertLines(selector)) {
        addLine(block, "BERTLinesField1", module->BERTLinesField1.view());
        addLine(block, "BERTLinesField2", module->BERTLinesField2.view());
        // For WINK the record's frames are ignored and the every-frame constant is sent.
        addLine(block, "BERTframes",
                selector == ModuleSelector::WINK ? kWinkBertFrames : module->BERTFrames.view());
    }
    if (selector == ModuleSelector::VITC) {
        addVitcKeys(block, *module);
    }
    if (selector == ModuleSelector::BRDL) {
        addLine(block, "networkID", module->networkID.view());
    }
    if (selector == ModuleSelector::CAP) {
        addCaptionKeys(block, params, *module, options);
    }
    // The closing lines, for example "EndCAP" and then "EndSetup", carry no wait.
    block.add("End" + name + "\r\n").add("EndSetup\r\n");
    return block;
}

}  // namespace kvx
