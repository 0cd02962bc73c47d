// Runs every block parser on arbitrary answer texts, each into fresh records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "protocol/block_parser.h"

// Each parser writes into its own fresh records, so no parser's output is the next one's input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    kvx::EncoderSettings encoder;
    parseStaticBlock(text, encoder);
    int programEncType = 0;
    parseGeneralBlock(text, encoder, programEncType);

    kvx::ModuleSettings module;
    kvx::CaptionRepeatIntervals repeats;
    std::optional<std::uint32_t> vchip;
    parseModuleBlock(text, module, repeats, vchip);

    kvx::BridgeSettings bridge;
    parseBridgeBlock(text, bridge);

    kvx::UniversalWaveformTable universal;
    parseUniversalBlock(text, universal);
    // The only property checked is that the waveform count stays within 0..kMaxWaves; abort makes
    // the fuzzer record the input as a crash.
    if (universal.numberwaves < 0 ||
        universal.numberwaves > kvx::UniversalWaveformTable::kMaxWaves) {
        std::abort();
    }

    kvx::StreamSettings stream;
    parseDataSourceBlock(text, stream);
    return 0;
}
