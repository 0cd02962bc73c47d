#include "protocol/general_block_writer.h"

#include <string_view>

#include "protocol/conversions.h"
#include "protocol/line_value.h"

namespace kvx {
namespace {

constexpr std::uint32_t kPacingMs = 200;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// "key=value\r\n", then the wait for the encoder to take it.
void addLine(Transmission& block, std::string_view key, std::string_view value) {
    block.add(keyValueLine(key, value), kPacingMs);
}

// The optional modem strings: the integer switch, then its five texts only when it is 1.
void addModemStrings(Transmission& block, std::string_view switchKey, int enabled,
                     std::string_view textKey, const std::array<std::string, 5>& texts) {
    addLine(block, switchKey, std::to_string(enabled));
    if (enabled != 1) {
        return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        addLine(block, std::string(textKey) + std::to_string(i + 1), texts[i]);
    }
}

}  // namespace

Transmission generalBlock(const EncoderSettings& encoder, const EncoderOptions& options) {
    Transmission block{"KVX", {}};
    block.add("Setup\r\n").add("KVX\r\n", kPacingMs);

    addLine(block, "ipnum", encoder.ipnum.view());
    addLine(block, "netmask", encoder.netmask.view());
    addLine(block, "dhcp", encoder.dhcp.view());
    addLine(block, "line625", std::to_string(encoder.line625));
    addLine(block, "insertBlock", encoder.insertBlock.view());
    addLine(block, "auxLinesField1", encoder.auxLinesField1.view());
    addLine(block, "auxLinesField2", encoder.auxLinesField2.view());
    addLine(block, "dataZeroLevel", encoder.dataZeroLevel == 1 ? "0x40" : "0x04");
    addLine(block, "encType", encoder.encType == 1 ? "LAN" : "SERIAL");

    addLine(block, "keepalive", options.keepalive);
    addLine(block, "kvx_teletext_field_output", contains(options.fieldOutput, "ON") ? "1" : "0");
    addLine(block, "kvx5_char_out",
            contains(options.kvx5CharOut, "OFF")
                ? "0"
                : std::to_string(parseDecimal(options.kvx5CharOut)));
    addModemStrings(block, "external_modem", options.externalModem, "external_str",
                    options.externalStrings);
    addModemStrings(block, "custom_modem", options.customModem, "custom_str",
                    options.customStrings);

    block.add("EndKVX\r\n").add("EndSetup\r\n", kPacingMs);
    return block;
}

}  // namespace kvx
