#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/steps.h"

namespace kvx {

// What the NABTS module-wide editor says to the encoder. Its opener brackets it with "Setup" and
// "EndSetup"; inside them the editor holds the encoder's NDBS block open from its opening lines
// to "EndNDBS", and the BERT lines, frames, amplitude and start time it sends take effect on the
// video at once. The encoder takes each value line in 500 ms. Each transmission is named "NDBS"
// for the progress indication.

// Before the module-wide editor opens: "Setup", no wait.
Transmission nabtsModuleSetup();

// After it has closed: "EndSetup", no wait.
Transmission nabtsModuleEndSetup();

// Opening: the block's name and the BERT lines as the records hold them, each followed by 500 ms.
Transmission nabtsModuleOpening(std::string_view bertLinesField1, std::string_view bertLinesField2);

// The values one "Apply" sends.
struct NabtsModuleValues {
    std::uint32_t bertLinesField1 = 0;
    std::uint32_t bertLinesField2 = 0;
    std::uint32_t bertFrames = 0;
    std::uint32_t amplitude = 0;  // the amplitude byte
    int startTime = 0;            // the start count
};

// "Apply": the BERT line masks and frames ("0X%08X"), the amplitude ("0x%x") and the start count,
// each followed by 500 ms.
Transmission nabtsModuleApply(const NabtsModuleValues& values);

// "Exit" and the window's close box alike: "EndNDBS", no wait.
Transmission nabtsModuleEnd();

}  // namespace kvx
