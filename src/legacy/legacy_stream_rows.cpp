/*
 * Turns the port records into the legacy main window's eight stream rows. rebuildLegacyRows fills
 * rows in walk order and counts, in usage, how many rows run each catalogue module.
 * legacyRowChoice and legacyRowSourceText read a row back through that LegacyStreamRows, so they
 * need rows rebuilt from the same records. The usage counts, checked against the status's
 * per-module stream limits, decide what an empty row may still offer.
 */
#include "legacy/legacy_stream_rows.h"

#include <optional>

#include "legacy/record_view.h"
#include "protocol/conversions.h"
#include "protocol/records.h"

namespace kvx::legacy {

namespace {

// Neither this set nor the serial one holds the bridge, so only the TTX645 port shows a bridge
// stream.
constexpr std::uint32_t kLanStreams =
    legacyBit(LegacyModule::NDBS) | legacyBit(LegacyModule::CAP) | legacyBit(LegacyModule::JTTX) |
    legacyBit(LegacyModule::WDBS) | legacyBit(LegacyModule::WDBS2) | legacyBit(LegacyModule::WINK);
constexpr std::uint32_t kSerialStreams =
    kLanStreams | legacyBit(LegacyModule::BRDL) | legacyBit(LegacyModule::UIP);
constexpr std::uint32_t kTestSourceStreams =
    legacyBit(LegacyModule::NDBS) | legacyBit(LegacyModule::WDBS) | legacyBit(LegacyModule::WDBS2);

// Index 13 is walked before 12, so when streams outnumber rows this order decides which of the two
// keeps one.
constexpr std::array<std::size_t, kPortCount> kWalkOrder = {0, 1, 2, 3,  4,  5,  6,
                                                            7, 8, 9, 10, 11, 13, 12};

// Matches only a stream type equal to one catalogue module's bit; zero or a mix of bits gives
// nullopt.
std::optional<std::size_t> catalogueIndex(std::uint32_t streamType) {
    for (std::size_t i = 0; i < legacyCatalogue.size(); ++i) {
        if (legacyBit(legacyCatalogue[i].module) == streamType) {
            return i;
        }
    }
    return std::nullopt;
}

// TTX645 skips the catalogue check and shows any nonzero type. Other ports need a catalogue module
// inside their class's mask: ports up to LAN8 use the LAN set, BTEST the test set, and the rest
// the serial set.
bool showsStream(std::size_t port, std::uint32_t streamType) {
    if (port == kTtx645) {
        return streamType != 0;
    }
    if (!catalogueIndex(streamType)) {
        return false;
    }
    std::uint32_t shown = kSerialStreams;
    if (port <= kLan8) {
        shown = kLanStreams;
    } else if (port == kBtest) {
        shown = kTestSourceStreams;
    }
    return (streamType & shown) != 0;
}

// A module with no case gives 0, so no empty row offers it.
int allowedStreams(const LegacyStatus& status, LegacyModule module) {
    switch (module) {
        case LegacyModule::NDBS:
            return status.NDBSstreams;
        case LegacyModule::UIP:
            return status.UIPstreams;
        case LegacyModule::NABRIDGE:
            return status.BRIDGEstreams;
        case LegacyModule::JTTX:
            return status.JTTXstreams;
        case LegacyModule::CAP:
            return status.CCstreams;
        case LegacyModule::WDBS:
            return status.WDBSstreams;
        case LegacyModule::BRDL:
            return status.BRDLstreams;
        case LegacyModule::WINK:
            return status.WINKstreams;
        case LegacyModule::WDBS2:
            return status.WDBS2streams;
    }
    return 0;
}

}  // namespace

LegacyStreamRows rebuildLegacyRows(LegacyRecords& records) {
    LegacyStreamRows rows;
    std::size_t next = 0;
    for (std::size_t port : kWalkOrder) {
        PortRecord& record = records.ports[port];
        if (!showsStream(port, record.streamType)) {
            continue;
        }
        // The dereference holds because showsStream found a catalogue entry for every port but
        // TTX645, whose stream counts as the bridge's whatever its type.
        const LegacyModule module =
            port == kTtx645 ? LegacyModule::NABRIDGE
                            : legacyCatalogue[*catalogueIndex(record.streamType)].module;
        // A stream past the eighth row gets no row and no usage count, but it still takes the
        // waveform below.
        if (next < rows.ports.size()) {
            rows.ports[next++] = port;
            ++rows.usage[*catalogueIndex(legacyBit(module))];
        }
        const ModuleGeneral& general =
            records.module(module == LegacyModule::NABRIDGE ? LegacyModule::NDBS : module);
        record.amplitude = general.amplitude.view();
        record.start = general.startTime.view();
    }
    return rows;
}

LegacyRowChoice legacyRowChoice(const LegacyRecords& records, const LegacyStreamRows& rows,
                                std::size_t row) {
    // A row index past the last reads as empty, with stream type 0 and no own entry.
    const std::size_t port = row < rows.ports.size() ? rows.ports[row] : LegacyStreamRows::kEmpty;
    const std::uint32_t streamType = port < kPortCount ? records.ports[port].streamType : 0;
    LegacyRowChoice choice;
    std::optional<std::size_t> own;
    for (std::size_t i = 0; i < legacyCatalogue.size(); ++i) {
        const LegacyCatalogueEntry& entry = legacyCatalogue[i];
        const bool isOwn = legacyBit(entry.module) == streamType;
        if (isOwn) {
            own = choice.entries.size();
        }
        // The row's own module is always listed. Others are listed only below their limit: with
        // NDBSstreams 2 and two rows running NDBS, an empty row omits it.
        if (isOwn || rows.usage[i] < allowedStreams(records.status, entry.module)) {
            choice.entries.push_back(entry.name);
        }
    }
    choice.entries.push_back("none");
    choice.selected = own.value_or(choice.entries.size() - 1);
    if (streamType == legacyBit(LegacyModule::CAP) &&
        (parseBase0(records.ports[port].mode.view()) & kCaptionXdsModeBit) != 0) {
        choice.selected = choice.entries.size();
        choice.entries.push_back(kCaptionXdsMainWindowName);
    }
    // A row that runs a module keeps it: only its editor can take the stream off its source.
    if (choice.entries[choice.selected] != "none") {
        choice.entries = {choice.entries[choice.selected]};
        choice.selected = 0;
    }
    return choice;
}

std::string legacyRowSourceText(const LegacyRecords& records, const LegacyStreamRows& rows,
                                std::size_t row) {
    const std::size_t port = row < rows.ports.size() ? rows.ports[row] : LegacyStreamRows::kEmpty;
    // An empty row or an out-of-range index gives a single blank.
    if (port >= kPortCount) {
        return " ";
    }
    if (port <= kLan8) {
        return std::to_string(records.ports[port].comAddr);
    }
    return std::string(dataSources[static_cast<std::size_t>(dataSourceOfPort(port))].shownText);
}

}  // namespace kvx::legacy
