/*
 * Formats the NABTS module-wide editor's messages to the encoder, each as a Transmission named
 * NDBS. The Setup, EndSetup and EndNDBS transmissions are single lines with no wait. The opening
 * and Apply transmissions follow each line with 500 ms.
 */
#include "protocol/nabts_editor_writer.h"

#include <array>
#include <cstdio>
#include <string>

namespace kvx {
namespace {

// The encoder takes a live editor's line in this time.
constexpr std::uint32_t kLiveEditorMs = 500;

constexpr const char* kBlockName = "NDBS";

// Uppercase prefix and eight zero-padded uppercase digits: mask 3 gives
// "BERTLinesField1=0X00000003". 48 bytes hold the longest key.
std::string maskLine(const char* key, std::uint32_t mask) {
    std::array<char, 48> line{};
    std::snprintf(line.data(), line.size(), "%s=0X%08X\r\n", key, static_cast<unsigned>(mask));
    return std::string(line.data());
}

Transmission single(std::string text) {
    Transmission transmission{kBlockName, {}};
    transmission.add(std::move(text));
    return transmission;
}

}  // namespace

Transmission nabtsModuleSetup() {
    return single("Setup\r\n");
}

Transmission nabtsModuleEndSetup() {
    return single("EndSetup\r\n");
}

Transmission nabtsModuleOpening(std::string_view bertLinesField1,
                                std::string_view bertLinesField2) {
    Transmission opening{kBlockName, {}};
    opening.add("NDBS\r\n", kLiveEditorMs);
    // The opening sends the record's text as it stands, without cleaning, while Apply formats the
    // numbers itself.
    opening.add("BERTLinesField1=" + std::string(bertLinesField1) + "\r\n", kLiveEditorMs);
    opening.add("BERTLinesField2=" + std::string(bertLinesField2) + "\r\n", kLiveEditorMs);
    return opening;
}

Transmission nabtsModuleApply(const NabtsModuleValues& values) {
    std::array<char, 32> amplitude{};
    // Unpadded lowercase hex: an amplitude of 42 gives "amplitude=0x2a".
    std::snprintf(amplitude.data(), amplitude.size(), "amplitude=0x%x\r\n",
                  static_cast<unsigned>(values.amplitude));
    Transmission apply{kBlockName, {}};
    apply.add(maskLine("BERTLinesField1", values.bertLinesField1), kLiveEditorMs);
    apply.add(maskLine("BERTLinesField2", values.bertLinesField2), kLiveEditorMs);
    apply.add(maskLine("BERTFrames", values.bertFrames), kLiveEditorMs);
    apply.add(amplitude.data(), kLiveEditorMs);
    apply.add("startTime=" + std::to_string(values.startTime) + "\r\n", kLiveEditorMs);
    return apply;
}

Transmission nabtsModuleEnd() {
    return single("EndNDBS\r\n");
}

}  // namespace kvx
