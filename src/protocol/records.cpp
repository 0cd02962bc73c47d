/*
 * Maps module kinds and data-source indices onto the record arrays of Parameters, works out where
 * a field's insertion window begins, and reads line masks and the enable mask from text. The
 * module slots follow the order of modules_, not the ModuleSelector numbers.
 */
#include "protocol/records.h"

#include "protocol/conversions.h"

namespace kvx {
namespace {

// Position of a kind's record in Parameters::modules_, or nothing for the kinds with records of
// their own.
std::optional<std::size_t> moduleSlot(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::NDBS:
            return 0;
        case ModuleKind::JTTX:
            return 1;
        case ModuleKind::CAP:
            return 2;
        case ModuleKind::WDBS:
            return 3;
        case ModuleKind::BRDL:
            return 4;
        case ModuleKind::WINK:
            return 5;
        case ModuleKind::WDBS2:
            return 6;
        case ModuleKind::VITC:
            return 7;
        case ModuleKind::NABRIDGE:
        case ModuleKind::UNI:
            break;
    }
    return std::nullopt;
}

std::size_t streamSlot(int index) {
    return (index >= 0 && index < DataSource::kCount) ? static_cast<std::size_t>(index) : 0;
}

}  // namespace

LineMask LineMask::fromText(std::string_view text) {
    return LineMask(parseHex(text));
}

int firstWindowLine(bool line625, std::uint32_t insertBlock, VideoField field) {
    std::uint32_t first = 8;
    if (line625) {
        first = field == VideoField::One ? 5 : 318;
    }
    // The sum is computed unsigned, so it wraps on overflow before the cast to int.
    return static_cast<int>(first + 8u * insertBlock);
}

StreamSettings& streamSettingsFor(Parameters& params, int index) {
    return params.streams[streamSlot(index)];
}

const StreamSettings& streamSettingsFor(const Parameters& params, int index) {
    return params.streams[streamSlot(index)];
}

ModuleSettings* moduleSettingsFor(Parameters& params, ModuleKind kind) {
    const auto slot = moduleSlot(kind);
    return slot ? &params.modules_[*slot] : nullptr;
}

const ModuleSettings* moduleSettingsFor(const Parameters& params, ModuleKind kind) {
    const auto slot = moduleSlot(kind);
    return slot ? &params.modules_[*slot] : nullptr;
}

std::uint32_t modulesEnabledMask(const EncoderSettings& encoder) {
    // The base is chosen by prefix, so "0x11" yields the NDBS and CAP bits.
    return parseBase0(encoder.modulesEnabled.view());
}

}  // namespace kvx
