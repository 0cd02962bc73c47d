#pragma once

#include <cstdint>

#include "protocol/steps.h"

namespace kvx {

// What "General Caption Parameters" says to the encoder while it is open. The caption stream
// dialog brackets it with "Setup" and "EndSetup"; inside them the dialog holds the encoder's CAP
// block open from its opening lines to "EndCAP", so the amplitude, the start time and the lines of
// the sample-data generator it sends take effect on the video at once. The encoder takes each
// line in 500 ms. Each transmission is named "CAP" for the progress indication.

// Before the dialog opens: "Setup", no wait.
Transmission captionEditorSetup();

// After it has closed: "EndSetup", no wait.
Transmission captionEditorEndSetup();

// Opening: the block's name, then the sample-data generator switched off in both fields, each
// line followed by 500 ms.
Transmission captionEditorOpening();

// The values one "Apply" sends.
struct CaptionEditorValues {
    std::uint32_t amplitude = 0;    // the amplitude byte
    int startTime = 0;              // the start count
    std::uint32_t sampleLines = 0;  // the one window line of the sample data, 0 for none
};

// "Apply": the amplitude ("0x%x"), the start count, and the sample-data line in both fields
// ("0x%04x"), each followed by 500 ms.
Transmission captionEditorApply(const CaptionEditorValues& values);

// "Exit": "EndCAP", then 500 ms.
Transmission captionEditorExit();

// The window's close box: "EndCAP", no wait.
Transmission captionEditorClose();

}  // namespace kvx
