#pragma once

#include <optional>
#include <string>

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// The module general blocks the encoder takes, by the number it knows each one by. The bridge and
// the Universal module have blocks of their own.
enum class ModuleSelector {
    NDBS = 1,
    JTTX = 4,
    CAP = 5,
    WDBS = 6,
    WINK = 7,
    BRDL = 8,
    WDBS2 = 9,
    VITC = 10,
};

// The selector of a module's general block; nothing for NABRIDGE and UNI.
std::optional<ModuleSelector> moduleSelector(ModuleKind kind);

// The caption module's upload settings, kept in varlon.ini and not reported by the encoder.
struct CaptionUploadOptions {
    std::string flush;        // "flush": the flush bytes, as they stand; none when missing
    int captionPause = 1350;  // "caption_pause"
};

// The module general block of `selector` as the saving exits and the factory reset upload it:
// "Setup", the block's name, its module-wide keys from the module's record in `params`, the end
// lines. Every line is followed by the encoder's 200 ms pacing wait except the end lines. The
// caption block also sends `options`, the program-wide repeat intervals and the V-chip code (the
// code the encoder reported, as it wrote it, while the V-chip choice is still the one that code
// decodes to), and leaves out the keys the encoder's software (`software`, `Rev`) does not know.
// The transmission is named after the block ("CAP"); a selector the encoder does not know gets
// "Setup" and "EndSetup" only.
Transmission moduleBlock(const Parameters& params, ModuleSelector selector,
                         const CaptionUploadOptions& options);

}  // namespace kvx
