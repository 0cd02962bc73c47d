#pragma once

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// The NABTS data bridge's capture settings as the saving exits upload them when the bridge is
// enabled: what it takes from the incoming video (the packet address, which the encoder reads as
// hex and gets as "0x" and its digits, and the data mode). The transmission is named "NABRIDGE";
// every line is paced by 200 ms except "EndNABRIDGE", which goes out together with "EndSetup". The
// bridge's output stream goes with the TTX645 data-source block.
Transmission bridgeBlock(const BridgeSettings& bridge);

}  // namespace kvx
