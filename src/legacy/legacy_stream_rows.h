#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/legacy_records.h"

namespace kvx::legacy {

// A module the legacy main window's rows offer: its bit and the name its drop-down shows. The
// name decides which editor a row's "Configure" opens.
struct LegacyCatalogueEntry {
    LegacyModule module;
    std::string_view name;
};

// The modules in the order a row's drop-down lists them.
inline constexpr std::array<LegacyCatalogueEntry, 9> legacyCatalogue{{
    {LegacyModule::NDBS, "NABTS Data Broadcast Software"},
    {LegacyModule::JTTX, "Japanese Teletext Software"},
    {LegacyModule::WINK, "WINK Data Broadcast Software"},
    {LegacyModule::WDBS, "WST Data Broadcast Software"},
    {LegacyModule::WDBS2, "WST IDL A / IDL B Software"},
    {LegacyModule::CAP, "Closed Caption Encoder"},
    {LegacyModule::BRDL, "Brandel Encoder"},
    {LegacyModule::NABRIDGE, "NABTS Data Bridge Software"},
    {LegacyModule::UIP, "Universal Inserter Software"},
}};

// The eight stream rows of the legacy main window, a view rebuilt from the port records.
struct LegacyStreamRows {
    static constexpr std::size_t kRows = 8;
    static constexpr std::size_t kEmpty = kPortCount;  // a row without a stream
    std::array<std::size_t, kRows> ports{};            // port record per row, kEmpty = none
    std::array<int, legacyCatalogue.size()> usage{};   // rows running each catalogue module

    LegacyStreamRows() { ports.fill(kEmpty); }
};

// Rebuilds the rows: the ports take them from the top in the order LAN1-LAN8, PORTA-PORTC, MODEM,
// BTEST, TTX645, each one whose stream it can show (a ninth stream gets no row). A LAN port runs
// neither the Brandel encoder nor the Universal inserter, BTEST only the NABTS and WST modules,
// TTX645 any stream, counted as the bridge's. Every stream shown takes its module's amplitude and
// start time (the bridge the NABTS module's): the encoder keeps one waveform per module.
LegacyStreamRows rebuildLegacyRows(LegacyRecords& records);

// The drop-down of row `row` (0-7). A row without a stream offers, in catalogue order, every
// module the encoder still has room for, then "none", which it selects. A row that runs a module
// offers that module alone ("Closed Caption Encoder (XDS)" for a caption stream in XDS mode).
struct LegacyRowChoice {
    std::vector<std::string_view> entries;
    std::size_t selected = 0;
};
LegacyRowChoice legacyRowChoice(const LegacyRecords& records, const LegacyStreamRows& rows,
                                std::size_t row);

// The Data Source text of row `row`: a LAN port's TCP port in decimal, the name of any other
// port, a single blank for an empty row.
std::string legacyRowSourceText(const LegacyRecords& records, const LegacyStreamRows& rows,
                                std::size_t row);

}  // namespace kvx::legacy
