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

// What varlon.ini holds of the caption module's upload settings: each key the file has, as read;
// nothing for a key the file lacks.
struct CaptionUploadOptions {
    std::optional<std::string> flush;  // "flush": the flush bytes, as they stand
    std::optional<int> captionPause;   // "caption_pause"
};

// The caption pause the encoder uses when none is set.
inline constexpr int kDefaultCaptionPause = 1350;

// The caption module's upload settings as its block sends them, key by key: varlon.ini's value
// when the file holds the key, else the value the encoder reported in `caption` (its CAP record),
// else the encoder's default (no flush bytes, the default pause).
struct CaptionUploadValues {
    std::string flushbytes;
    int caption_pause = kDefaultCaptionPause;
};

CaptionUploadValues captionUploadValues(const ModuleSettings& caption,
                                        const CaptionUploadOptions& file);

// The module general block of `selector` as the saving exits and the factory reset upload it:
// "Setup", the block's name, its module-wide keys from the module's record in `params`, the end
// lines. Every line is followed by the encoder's 200 ms pacing wait except the end lines. The
// caption block also sends its upload settings (captionUploadValues of `options`), the
// program-wide repeat intervals and the V-chip code (the code the encoder reported, as it wrote
// it, while the V-chip choice is still the one that code decodes to), and leaves out the keys the
// encoder's software (`software`, `Rev`) does not know. The transmission is named after the block
// ("CAP"); a selector the encoder does not know gets "Setup" and "EndSetup" only.
Transmission moduleBlock(const Parameters& params, ModuleSelector selector,
                         const CaptionUploadOptions& options);

}  // namespace kvx
