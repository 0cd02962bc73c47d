/*
 * Builds the line sequences a live waveform editor sends to the encoder, each sequence named after
 * the module's block. The table entry passed in decides whether sample-generator lines are added
 * and how long the exit waits. A caller sends setup, then opening, any number of applies, then
 * exit or close, then end setup.
 */
#include "protocol/waveform_editor_writer.h"

#include <array>
#include <cstdio>
#include <string>

namespace kvx {
namespace {

// The encoder takes a live editor's line in this time.
constexpr std::uint32_t kLiveEditorMs = 500;

// Formats one generator line for a field; for example, field 2 with mask 0x1 gives
// "LinesField2=0x0001\r\n". The 40-byte buffer holds the longest int field number together with
// any mask of up to eight hex digits.
std::string sampleLine(int field, std::uint32_t mask) {
    std::array<char, 40> line{};
    std::snprintf(line.data(), line.size(), "LinesField%d=0x%04x\r\n", field,
                  static_cast<unsigned>(mask));
    return std::string(line.data());
}

// Returns a transmission that carries the block as its name and has no lines yet; every builder
// below starts from it.
Transmission named(const WaveformModule& module) {
    return Transmission{std::string(module.block), {}};
}

// Holds the one-line cases, where the wait defaults to none.
Transmission single(const WaveformModule& module, std::string text, std::uint32_t waitMs = 0) {
    Transmission transmission = named(module);
    transmission.add(std::move(text), waitMs);
    return transmission;
}

std::string endLine(const WaveformModule& module) {
    return "End" + std::string(module.block) + "\r\n";
}

}  // namespace

Transmission waveformEditorSetup(const WaveformModule& module) {
    return single(module, "Setup\r\n");
}

Transmission waveformEditorEndSetup(const WaveformModule& module) {
    return single(module, "EndSetup\r\n");
}

Transmission waveformEditorOpening(const WaveformModule& module) {
    Transmission opening = named(module);
    // The block's own name opens it. For a module with a generator, a mask of 0 in both fields
    // then turns the sample data off.
    opening.add(std::string(module.block) + "\r\n", kLiveEditorMs);
    if (module.sampleLines) {
        opening.add(sampleLine(1, 0), kLiveEditorMs);
        opening.add(sampleLine(2, 0), kLiveEditorMs);
    }
    return opening;
}

Transmission waveformEditorApply(const WaveformModule& module, const WaveformEditorValues& values) {
    std::array<char, 32> amplitude{};
    std::snprintf(amplitude.data(), amplitude.size(), "amplitude=0x%x\r\n",
                  static_cast<unsigned>(values.amplitude));
    Transmission apply = named(module);
    apply.add(amplitude.data(), kLiveEditorMs);
    apply.add("startTime=" + std::to_string(values.startTime) + "\r\n", kLiveEditorMs);
    if (module.sampleLines) {
        apply.add(sampleLine(1, values.sampleLines), kLiveEditorMs);
        apply.add(sampleLine(2, values.sampleLines), kLiveEditorMs);
    }
    return apply;
}

Transmission waveformEditorExit(const WaveformModule& module) {
    // Only the exit carries the module's wait; the close box sends the same end line with no wait.
    return single(module, endLine(module), module.exitWaitMs);
}

Transmission waveformEditorClose(const WaveformModule& module) {
    return single(module, endLine(module));
}

}  // namespace kvx
