#include "app/stream_table.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "protocol/conversions.h"

namespace kvx {

namespace {

constexpr std::uint32_t bits(std::initializer_list<ModuleKind> kinds) {
    std::uint32_t mask = 0;
    for (ModuleKind kind : kinds) {
        mask |= moduleBit(kind);
    }
    return mask;
}

// The modules a LAN source can feed: all but the Brandel encoder and the bridge.
constexpr std::uint32_t kLanStreams =
    bits({ModuleKind::NDBS, ModuleKind::VITC, ModuleKind::CAP, ModuleKind::JTTX, ModuleKind::WDBS,
          ModuleKind::WDBS2, ModuleKind::WINK, ModuleKind::UNI});
// The serial ports and the modem also feed the Brandel encoder.
constexpr std::uint32_t kSerialStreams = kLanStreams | moduleBit(ModuleKind::BRDL);
// The built-in test source makes packet data only.
constexpr std::uint32_t kTestSourceStreams =
    bits({ModuleKind::NDBS, ModuleKind::WDBS, ModuleKind::WDBS2, ModuleKind::UNI});

// The order in which the data sources take the rows.
constexpr std::array<int, DataSource::kCount - 1> kWalkOrder = {
    DataSource::LAN1,  DataSource::LAN2,  DataSource::LAN3,  DataSource::LAN4,   DataSource::LAN5,
    DataSource::LAN6,  DataSource::LAN7,  DataSource::LAN8,  DataSource::PORTA,  DataSource::PORTB,
    DataSource::PORTC, DataSource::MODEM, DataSource::BTEST, DataSource::TTX645,
};

// The modules in the order a row's drop-down lists them.
constexpr std::array<ModuleKind, moduleKinds.size()> kCatalogue = {
    ModuleKind::NDBS, ModuleKind::JTTX, ModuleKind::WINK,     ModuleKind::WDBS, ModuleKind::WDBS2,
    ModuleKind::CAP,  ModuleKind::BRDL, ModuleKind::NABRIDGE, ModuleKind::UNI,  ModuleKind::VITC,
};

constexpr std::string_view kNone = "none";

bool showsStream(int source, std::uint32_t streamType) {
    if (source == DataSource::TTX645) {
        return streamType != 0;
    }
    if (!moduleKindIndex(streamType)) {
        return false;
    }
    std::uint32_t shown = 0;
    if (DataSource::isLanSource(source)) {
        shown = kLanStreams;
    } else if (source == DataSource::BTEST) {
        shown = kTestSourceStreams;
    } else if (source >= DataSource::PORTA && source <= DataSource::MODEM) {
        shown = kSerialStreams;
    }
    return (streamType & shown) != 0;
}

// The module a row counts for: its stream's, or the bridge for the TTX645 input.
ModuleKind countedKind(int source, std::uint32_t streamType) {
    if (source == DataSource::TTX645) {
        return ModuleKind::NABRIDGE;
    }
    return moduleKinds[*moduleKindIndex(streamType)].kind;
}

// How many streams of a module the encoder runs at most.
int allowedStreams(const EncoderSettings& encoder, ModuleKind kind) {
    switch (kind) {
        case ModuleKind::NDBS:
            return encoder.NDBSstreams;
        case ModuleKind::NABRIDGE:
            return encoder.BRIDGEstreams;
        case ModuleKind::JTTX:
            return encoder.JTTXstreams;
        case ModuleKind::CAP:
            return encoder.CCstreams;
        case ModuleKind::WDBS:
            return encoder.WDBSstreams;
        case ModuleKind::BRDL:
            return encoder.BRDLstreams;
        case ModuleKind::WINK:
            return encoder.WINKstreams;
        case ModuleKind::WDBS2:
            return encoder.WDBS2streams;
        case ModuleKind::UNI:
            return encoder.UNIstreams;
        case ModuleKind::VITC:
            return encoder.VITCstreams;
    }
    return 0;
}

}  // namespace

void rebuildStreamTable(Parameters& params) {
    StreamTable& table = params.streamTable;
    table = StreamTable{};
    std::size_t next = 0;
    for (int source : kWalkOrder) {
        StreamSettings& stream = streamSettingsFor(params, source);
        if (!showsStream(source, stream.streamType)) {
            continue;
        }
        const ModuleKind kind = countedKind(source, stream.streamType);
        if (next < table.rows.size()) {
            table.rows[next++] = source;
            ++table.usage[*moduleKindIndex(moduleBit(kind))];
        }
        // The encoder keeps one waveform per module, and every stream of it, shown or not, goes
        // out with the module's. Universal streams choose their own.
        if (kind == ModuleKind::UNI) {
            continue;
        }
        const ModuleSettings* module =
            moduleSettingsFor(params, kind == ModuleKind::NABRIDGE ? ModuleKind::NDBS : kind);
        stream.amplitude = module->amplitude.view();
        stream.startTime = module->startTime.view();
    }
}

StreamRowChoice streamRowChoice(const Parameters& params, std::size_t row) {
    const StreamTable& table = params.streamTable;
    const StreamSettings& stream =
        streamSettingsFor(params, row < table.rows.size() ? table.rows[row] : DataSource::None);
    StreamRowChoice choice;
    std::optional<std::size_t> own;
    for (ModuleKind kind : kCatalogue) {
        const std::size_t index = *moduleKindIndex(moduleBit(kind));
        const bool isOwn = moduleBit(kind) == stream.streamType;
        if (isOwn) {
            own = choice.entries.size();
        }
        if (isOwn || table.usage[index] < allowedStreams(params.encoder, kind)) {
            choice.entries.push_back(moduleKinds[index].mainWindowName);
        }
    }
    choice.entries.push_back(kNone);
    choice.selected = own.value_or(choice.entries.size() - 1);
    // A caption stream that carries XDS packets has an entry of its own.
    if (stream.streamType == moduleBit(ModuleKind::CAP) &&
        (parseBase0(stream.mode.view()) & kCaptionXdsModeBit) != 0) {
        choice.selected = choice.entries.size();
        choice.entries.push_back(kCaptionXdsMainWindowName);
    }
    return choice;
}

std::string streamRowSourceText(const Parameters& params, std::size_t row) {
    const StreamTable& table = params.streamTable;
    const int source = row < table.rows.size() ? table.rows[row] : DataSource::None;
    if (source == DataSource::None) {
        return " ";
    }
    if (DataSource::isLanSource(source)) {
        return std::to_string(streamSettingsFor(params, source).LANport);
    }
    return std::string(dataSources[static_cast<std::size_t>(source)].shownText);
}

}  // namespace kvx
