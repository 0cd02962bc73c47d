#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// The five modules that insert bit-error test (BERT) lines, NABTS, WST, IDL, WINK and Brandel,
// share one module-wide editor: the BERT lines, the BERT frames (all but WINK) and the amplitude
// and start time of the module's waveform. Each module's block and the few rules its encoder
// software keeps differently are one entry of this table.
struct BertModule {
    ModuleKind kind;
    // The block the editor holds open: "NDBS" ... "EndNDBS". It also names every transmission
    // for the progress indication.
    std::string_view block;
    // The editor's title, which also names its sends in the busy window.
    std::string_view title;
    // The editor has the "Bert Frames" boxes. WINK has none: its module always sends on every
    // frame.
    bool frameBoxes;
    // The field-1 BERT lines the module keeps in 625-line mode. The NABTS and Brandel modules
    // never put a test line on the window's first line of field 1; the others may. In 525-line
    // mode every module drops the window's first two lines of both fields.
    std::uint32_t field1Lines625;
    // On "Exit" the WST and IDL modules end their block and take 500 ms before the streams get
    // the module's waveform; Brandel ends its block and hands the waveform over at once; NABTS
    // and WINK hand the waveform over first and end at once.
    bool endBeforeCopy;
    std::uint32_t exitWaitMs;
    // The `streamType` bits of the streams that run on this module's waveform.
    std::uint32_t waveformStreams;
    // WST, IDL and WINK streams take the start count with "0X" in front, as they take the
    // amplitude; NABTS and Brandel streams take it as the module holds it.
    bool startTimeWithPrefix;
    // The editor also keeps the module's network ID (Brandel), which the encoder takes only with
    // the module block when the operator saves: the live exchange never carries it.
    bool networkId;
};

inline constexpr BertModule kNabtsBertModule{
    .kind = ModuleKind::NDBS,
    .block = "NDBS",
    .title = "NABTS General Parameters",
    .frameBoxes = true,
    .field1Lines625 = 0x3FFFE,
    .endBeforeCopy = false,
    .exitWaitMs = 0,
    .waveformStreams = moduleBit(ModuleKind::NDBS) | moduleBit(ModuleKind::NABRIDGE),
    .startTimeWithPrefix = false,
    .networkId = false,
};
inline constexpr BertModule kWstBertModule{
    .kind = ModuleKind::WDBS,
    .block = "WDBS",
    .title = "WST General Parameters",
    .frameBoxes = true,
    .field1Lines625 = 0x3FFFF,
    .endBeforeCopy = true,
    .exitWaitMs = 500,
    .waveformStreams = moduleBit(ModuleKind::WDBS),
    .startTimeWithPrefix = true,
    .networkId = false,
};
inline constexpr BertModule kIdlBertModule{
    .kind = ModuleKind::WDBS2,
    .block = "WDBS2",
    .title = "WST IDL Format A / IDL Format B General Parameters",
    .frameBoxes = true,
    .field1Lines625 = 0x3FFFF,
    .endBeforeCopy = true,
    .exitWaitMs = 500,
    .waveformStreams = moduleBit(ModuleKind::WDBS2),
    .startTimeWithPrefix = true,
    .networkId = false,
};
inline constexpr BertModule kWinkBertModule{
    .kind = ModuleKind::WINK,
    .block = "WINK",
    .title = "Wink General Parameters",
    .frameBoxes = false,
    .field1Lines625 = 0x3FFFF,
    .endBeforeCopy = false,
    .exitWaitMs = 0,
    .waveformStreams = moduleBit(ModuleKind::WINK),
    .startTimeWithPrefix = true,
    .networkId = false,
};
inline constexpr BertModule kBrandelBertModule{
    .kind = ModuleKind::BRDL,
    .block = "BRDL",
    .title = "BRDL General Parameters",
    .frameBoxes = true,
    .field1Lines625 = 0x3FFFE,
    .endBeforeCopy = true,
    .exitWaitMs = 0,
    .waveformStreams = moduleBit(ModuleKind::BRDL),
    .startTimeWithPrefix = false,
    .networkId = true,
};

// What the module-wide editor says to the encoder. Its opener brackets it with "Setup" and
// "EndSetup"; inside them the editor holds the module's block open from its opening lines to the
// end line, and the BERT lines, frames, amplitude and start time it sends take effect on the video
// at once. The encoder takes each value line in 500 ms.

// Before the module-wide editor opens: "Setup", no wait.
Transmission bertModuleSetup(const BertModule& module);

// After it has closed: "EndSetup", no wait.
Transmission bertModuleEndSetup(const BertModule& module);

// Opening: the block's name and the BERT lines as the records hold them (without CR, LF or NUL:
// a received value may carry a line feed), each followed by 500 ms.
Transmission bertModuleOpening(const BertModule& module, std::string_view bertLinesField1,
                               std::string_view bertLinesField2);

// The values one "Apply" sends.
struct BertModuleValues {
    std::uint32_t bertLinesField1 = 0;
    std::uint32_t bertLinesField2 = 0;
    std::uint32_t bertFrames = 0;  // not used by a module without frame boxes
    std::uint32_t amplitude = 0;   // the amplitude byte
    int startTime = 0;             // the start count
};

// "Apply": the BERT line masks and frames ("0X%08X"; WINK's frames always "0x3FFFFFFF"), the
// amplitude ("0x%x") and the start count, each followed by 500 ms.
Transmission bertModuleApply(const BertModule& module, const BertModuleValues& values);

// "Exit": the end line ("EndNDBS"), then the module's exit wait.
Transmission bertModuleExit(const BertModule& module);

// The window's close box: the end line, no wait.
Transmission bertModuleClose(const BertModule& module);

}  // namespace kvx
