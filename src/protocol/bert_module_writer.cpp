/*
 * Builds the Transmissions that work a BERT module's editor on the encoder. Each builder returns a
 * Transmission named after the module's block, holding text lines each added with a wait in
 * milliseconds. Setup and EndSetup are single lines; the opening sends the block name and both
 * line fields, apply sends the masks, frames, amplitude and start time, and exit and close both
 * send End followed by the block name, differing only in the wait.
 */
#include "protocol/bert_module_writer.h"

#include <array>
#include <cstdio>
#include <string>

#include "protocol/line_value.h"

namespace kvx {
namespace {

// The encoder takes a live editor's line in this time.
constexpr std::uint32_t kLiveEditorMs = 500;

// What a module without frame boxes sends for its frames: every one of the 30.
constexpr std::string_view kEveryFrame = "0x3FFFFFFF";

// Formats the mask as eight upper-case hex digits: key BERTLinesField1 with mask 5 gives
// "BERTLinesField1=0X00000005\r\n", 28 characters, well inside the buffer.
std::string maskLine(const char* key, std::uint32_t mask) {
    std::array<char, 48> line{};
    std::snprintf(line.data(), line.size(), "%s=0X%08X\r\n", key, static_cast<unsigned>(mask));
    return std::string(line.data());
}

// The wait defaults to 0, so a single line asks for no pause after it.
Transmission single(const BertModule& module, std::string text, std::uint32_t waitMs = 0) {
    Transmission transmission{std::string(module.block), {}};
    transmission.add(std::move(text), waitMs);
    return transmission;
}

std::string endLine(const BertModule& module) {
    return "End" + std::string(module.block) + "\r\n";
}

}  // namespace

Transmission bertModuleSetup(const BertModule& module) {
    return single(module, "Setup\r\n");
}

Transmission bertModuleEndSetup(const BertModule& module) {
    return single(module, "EndSetup\r\n");
}

Transmission bertModuleOpening(const BertModule& module, std::string_view bertLinesField1,
                               std::string_view bertLinesField2) {
    Transmission opening{std::string(module.block), {}};
    // The block name line comes first, ahead of the two field values.
    opening.add(std::string(module.block) + "\r\n", kLiveEditorMs);
    opening.add(keyValueLine("BERTLinesField1", bertLinesField1), kLiveEditorMs);
    opening.add(keyValueLine("BERTLinesField2", bertLinesField2), kLiveEditorMs);
    return opening;
}

Transmission bertModuleApply(const BertModule& module, const BertModuleValues& values) {
    // The amplitude is unpadded lower-case hex: 26 gives "amplitude=0x1a\r\n".
    std::array<char, 32> amplitude{};
    std::snprintf(amplitude.data(), amplitude.size(), "amplitude=0x%x\r\n",
                  static_cast<unsigned>(values.amplitude));
    Transmission apply{std::string(module.block), {}};
    apply.add(maskLine("BERTLinesField1", values.bertLinesField1), kLiveEditorMs);
    apply.add(maskLine("BERTLinesField2", values.bertLinesField2), kLiveEditorMs);
    // Without frame boxes the fixed kEveryFrame text goes through keyValueLine; with them the mask
    // is formatted by maskLine.
    apply.add(module.frameBoxes ? maskLine("BERTFrames", values.bertFrames)
                                : keyValueLine("BERTFrames", kEveryFrame),
              kLiveEditorMs);
    apply.add(amplitude.data(), kLiveEditorMs);
    apply.add("startTime=" + std::to_string(values.startTime) + "\r\n", kLiveEditorMs);
    return apply;
}

Transmission bertModuleExit(const BertModule& module) {
    return single(module, endLine(module), module.exitWaitMs);
}

Transmission bertModuleClose(const BertModule& module) {
    return single(module, endLine(module));
}

}  // namespace kvx
