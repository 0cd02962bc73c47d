#include "protocol/bridge_block_writer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "protocol/line_value.h"

namespace kvx {
namespace {

constexpr std::uint32_t kPacingMs = 200;

std::string hex(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

}  // namespace

Transmission bridgeBlock(const BridgeSettings& bridge) {
    Transmission block{"NABRIDGE", {}};
    block.add("Setup\r\n").add("NABRIDGE\r\n", kPacingMs);
    // The packet address is kept as the operator typed it, in hex without its prefix.
    block.add(keyValueLine("capturePA", "0x" + std::string(bridge.capturePA.view())), kPacingMs);
    block.add(keyValueLine("capturemode", hex(bridge.capturemode)), kPacingMs);
    block.add("EndNABRIDGE\r\n").add("EndSetup\r\n", kPacingMs);
    return block;
}

}  // namespace kvx
