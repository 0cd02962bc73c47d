#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.h"

namespace kvx {

// Rebuilds the eight stream rows (`params.streamTable`) from the data-source records. The sources
// take the rows from the top in the order LAN1-LAN8, PORTA-PORTC, MODEM, BTEST, TTX645, each one
// whose stream it can show (a ninth stream gets no row); each row's module is counted, and every
// stream it can show except a Universal one takes its module's amplitude and start time. A LAN
// source cannot run the Brandel encoder, BTEST only the NABTS, WST, IDL and Universal modules;
// TTX645 shows any stream, counted as a bridge stream with the NABTS module's waveform. The caption
// output port (0x37) is never a stream.
void rebuildStreamTable(Parameters& params);

// What the drop-down of a row offers and which entry it selects.
struct StreamRowChoice {
    std::vector<std::string_view> entries;
    std::size_t selected = 0;  // index into entries

    std::string_view selectedText() const { return entries[selected]; }
};

// The drop-down of row `row` (0-7) of the table rebuilt last: in catalogue order every module the
// encoder still has room for and the row's own module, then "none"; a caption stream in XDS mode
// adds and selects "Closed Caption Encoder (XDS)". A row without a known module selects "none".
StreamRowChoice streamRowChoice(const Parameters& params, std::size_t row);

// The Data Source text of row `row` (0-7): a LAN source's TCP port in decimal, the name of any
// other source, a single blank for an empty row.
std::string streamRowSourceText(const Parameters& params, std::size_t row);

}  // namespace kvx
