#pragma once

#include <cstdint>

#include "protocol/steps.h"

namespace kvx {

// What the General Encoder Parameters dialog says to the encoder while it is open. The dialog
// holds the encoder's KVX block open for its whole life: the block's name goes out when it opens,
// value lines on each "Apply", the end lines when it is left. The value lines end in LF CR, as the
// encoder's KVX block reads them; the bracket lines end in CR LF. Each transmission is named
// "KVX" for the progress indication.

// The data zero level the dialog shows: "High" (0x40), "Low" (0x04), or neither button checked.
enum class DataZeroLevel { High, Low, None };

// The values one "Apply" sends.
struct GeneralEditorValues {
    bool kvx5 = false;  // a KVX5 takes no auxiliary lines: their lines are left out
    std::uint32_t auxLinesField1 = 0;
    std::uint32_t auxLinesField2 = 0;
    DataZeroLevel dataZeroLevel = DataZeroLevel::None;
    std::uint32_t insertBlock = 0;  // the Insert Block list's selection index
};

// Opening: "Setup" and "KVX" together, then 500 ms.
Transmission generalEditorOpening();

// "Apply": the two auxiliary line masks (not on a KVX5), the data zero level (when one is
// chosen), each followed by 500 ms, then the insertion block with no wait after it.
Transmission generalEditorApply(const GeneralEditorValues& values);

// "Exit": "EndKVX" and "EndSetup" together, then 500 ms.
Transmission generalEditorExit();

// The window's close box: "EndKVX" and "EndSetup", with no wait after them.
Transmission generalEditorClose();

}  // namespace kvx
