#pragma once

#include <vector>

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// The block of data source `source` (1-14, DataSource::LAN1 to DataSource::BTEST) as the saving
// exits upload it: the source's port settings and the stream that runs on it, inside its own
// "Setup" bracket. The transmission is named after the block ("LAN1", "PORTA", ...). Every line
// is followed by the encoder's 200 ms pacing wait, except where lines go out together. Texts go
// out as stored, without CR, LF or NUL (lineValue). Record 0 has no block, so an index outside 1-14
// gives an empty transmission (no name, no steps): playing it sends nothing.
Transmission dataSourceBlock(const StreamSettings& record, int source);

// The port settings of serial input `source` (DataSource::PORTA to DataSource::TTX645) alone, in
// the input's block and its own "Setup" bracket, paced as in its data-source block: what that
// block leaves out when the input carries no stream. Any other source gives an empty
// transmission.
Transmission serialPortBlock(const StreamSettings& record, int source);

// The fourteen data-source blocks in index order, LAN1 first and BTEST last.
std::vector<Transmission> dataSourceBlocks(const Parameters& params);

}  // namespace kvx
