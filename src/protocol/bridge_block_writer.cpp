#include "protocol/bridge_block_writer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "protocol/line_value.h"

namespace kvx {
namespace {

constexpr std::uint32_t kPacingMs = 200;

std::string hex(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

// The capture packet address: "0x" and the held hex digits, one prefix only, also for a record
// that holds its own.
std::string capturePacketAddress(const BridgeSettings& bridge) {
    std::string_view digits = bridge.capturePA.view();
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    return "0x" + std::string(digits);
}

}  // namespace

Transmission bridgeBlock(const BridgeSettings& bridge) {
    Transmission block{"NABRIDGE", {}};
    block.add("Setup\r\n").add("NABRIDGE\r\n", kPacingMs);
    block.add(keyValueLine("capturePA", capturePacketAddress(bridge)), kPacingMs);
    block.add(keyValueLine("capturemode", hex(bridge.capturemode)), kPacingMs);
    block.add("EndNABRIDGE\r\n").add("EndSetup\r\n", kPacingMs);
    return block;
}

}  // namespace kvx
