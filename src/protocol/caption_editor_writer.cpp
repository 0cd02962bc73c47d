/*
 * Builds the transmissions the caption editor sends to the encoder's CAP block, each named "CAP".
 * Each line is paced by 500 ms except the bare Setup, EndSetup and close lines.
 */
#include "protocol/caption_editor_writer.h"

#include <array>
#include <cstdio>
#include <string>

namespace kvx {
namespace {

// The encoder takes a live editor's line in this time.
constexpr std::uint32_t kLiveEditorMs = 500;

constexpr const char* kBlockName = "CAP";

// Example: field 2 with mask 4 gives "LinesField2=0x0004\r\n". The mask is sent as held, without
// scaling.
std::string sampleLine(int field, std::uint32_t mask) {
    std::array<char, 40> line{};
    std::snprintf(line.data(), line.size(), "LinesField%d=0x%04x\r\n", field,
                  static_cast<unsigned>(mask));
    return std::string(line.data());
}

Transmission single(std::string text, std::uint32_t waitMs = 0) {
    Transmission transmission{kBlockName, {}};
    transmission.add(std::move(text), waitMs);
    return transmission;
}

}  // namespace

Transmission captionEditorSetup() {
    return single("Setup\r\n");
}

Transmission captionEditorEndSetup() {
    return single("EndSetup\r\n");
}

Transmission captionEditorOpening() {
    Transmission opening{kBlockName, {}};
    opening.add("CAP\r\n", kLiveEditorMs);
    opening.add(sampleLine(1, 0), kLiveEditorMs);
    opening.add(sampleLine(2, 0), kLiveEditorMs);
    return opening;
}

Transmission captionEditorApply(const CaptionEditorValues& values) {
    std::array<char, 32> amplitude{};
    std::snprintf(amplitude.data(), amplitude.size(), "amplitude=0x%x\r\n",
                  static_cast<unsigned>(values.amplitude));
    Transmission apply{kBlockName, {}};
    apply.add(amplitude.data(), kLiveEditorMs);
    // The start count goes out in decimal, unlike the amplitude, which is hex.
    apply.add("startTime=" + std::to_string(values.startTime) + "\r\n", kLiveEditorMs);
    // The one mask is sent for both fields, so the sample data sits on the same window line in
    // each.
    apply.add(sampleLine(1, values.sampleLines), kLiveEditorMs);
    apply.add(sampleLine(2, values.sampleLines), kLiveEditorMs);
    return apply;
}

Transmission captionEditorExit() {
    return single("EndCAP\r\n", kLiveEditorMs);
}

Transmission captionEditorClose() {
    return single("EndCAP\r\n");
}

}  // namespace kvx
