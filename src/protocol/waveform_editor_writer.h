#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// The module-wide editors that adjust a module's waveform live: "General Caption Parameters",
// "General VITC Waveform Parameters" and "Japanese Teletext General Parameters". Each holds its
// module's block open on the encoder while it is shown and speaks the same exchange in it: the
// block's name when it opens, the amplitude and the start time on each "Apply" (and, where the
// module has one, the line of its sample-data generator), the end line when it is left. What sets
// the three apart is one entry of this table.
struct WaveformModule {
    ModuleKind kind;
    // The block the editor holds open: "CAP" ... "EndCAP". It also names every transmission for
    // the progress indication.
    std::string_view block;
    // The editor's title, which also names its sends in the busy window.
    std::string_view title;
    // The module has a sample-data generator: opening switches it off in both fields, "Apply"
    // sends its line.
    bool sampleLines;
    // In 625-line mode the waveform's limits are the record's 625-line forms (`minStart625` ...);
    // otherwise the module keeps one set for both line modes.
    bool waveform625;
    // On "Exit" the JTTX module ends its block before its streams get the waveform; the others
    // hand the waveform over first.
    bool endBeforeCopy;
    // The caption module takes 500 ms after "Exit"'s end line; the others none.
    std::uint32_t exitWaitMs;
};

inline constexpr WaveformModule kCaptionWaveform{
    .kind = ModuleKind::CAP,
    .block = "CAP",
    .title = "General Caption Parameters",
    .sampleLines = true,
    .waveform625 = false,
    .endBeforeCopy = false,
    .exitWaitMs = 500,
};
inline constexpr WaveformModule kVitcWaveform{
    .kind = ModuleKind::VITC,
    .block = "VITC",
    .title = "General VITC Waveform Parameters",
    .sampleLines = false,
    .waveform625 = true,
    .endBeforeCopy = false,
    .exitWaitMs = 0,
};
inline constexpr WaveformModule kJttxWaveform{
    .kind = ModuleKind::JTTX,
    .block = "JTTX",
    .title = "Japanese Teletext General Parameters",
    .sampleLines = true,
    .waveform625 = false,
    .endBeforeCopy = true,
    .exitWaitMs = 0,
};

// The editor's opener brackets it with "Setup" and "EndSetup"; inside them the editor holds the
// module's block open from its opening lines to its end line, so what it sends takes effect on
// the video at once. The encoder takes each line inside the block in 500 ms.

// Before the editor opens: "Setup", no wait.
Transmission waveformEditorSetup(const WaveformModule& module);

// After it has closed: "EndSetup", no wait.
Transmission waveformEditorEndSetup(const WaveformModule& module);

// Opening: the block's name and, for a module with a sample-data generator, the generator
// switched off in both fields, each line followed by 500 ms.
Transmission waveformEditorOpening(const WaveformModule& module);

// The values one "Apply" sends.
struct WaveformEditorValues {
    std::uint32_t amplitude = 0;    // the amplitude byte
    int startTime = 0;              // the start count
    std::uint32_t sampleLines = 0;  // the one window line of the sample data, 0 for none
};

// "Apply": the amplitude ("0x%x"), the start count and, for a module with a sample-data
// generator, its line in both fields ("0x%04x"), each followed by 500 ms.
Transmission waveformEditorApply(const WaveformModule& module, const WaveformEditorValues& values);

// "Exit": the end line ("EndCAP"), then the module's exit wait.
Transmission waveformEditorExit(const WaveformModule& module);

// The window's close box: the end line, no wait.
Transmission waveformEditorClose(const WaveformModule& module);

}  // namespace kvx
