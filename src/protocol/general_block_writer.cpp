/*
 * Builds the KVX general block. generalBlockOptions chooses each option key by key, from
 * varlon.ini's value, else the encoder's reported value, else a default. generalBlock writes the
 * encoder's fixed settings first and those chosen options after them. All of it sits between the
 * Setup/KVX opening and the EndKVX/EndSetup closing, with a 200 ms pacing wait after each line.
 */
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
    // The switch line always goes out, 0 included; any value other than 1 stops here, so a switch
    // of 2 sends no texts.
    addLine(block, switchKey, std::to_string(enabled));
    if (enabled != 1) {
        return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Keys count from 1: texts[0] goes out as "external_str1" or "custom_str1".
        addLine(block, std::string(textKey) + std::to_string(i + 1), texts[i]);
    }
}

// A file value wins even when it is empty, so an empty string in varlon.ini replaces a reported
// text; the reported FixedText is copied up to its terminator.
template <std::size_t N>
std::string chosenText(const std::optional<std::string>& file,
                       const std::optional<FixedText<N>>& reported, std::string_view fallback) {
    if (file) {
        return *file;
    }
    return reported ? reported->str() : std::string(fallback);
}

// A file value of 0 still overrides a nonzero reported value; 0 is used only when neither is
// present.
int chosenNumber(const std::optional<int>& file, const std::optional<int>& reported) {
    return file.value_or(reported.value_or(0));
}

}  // namespace

GeneralBlockOptions generalBlockOptions(const EncoderSettings& encoder,
                                        const EncoderOptions& file) {
    GeneralBlockOptions options;
    options.keepalive = chosenText(file.keepalive, encoder.keepalive, "ON");
    if (file.fieldOutput) {
        // The match is case-sensitive and may sit anywhere in the text: "ON" and "xONx" give 1,
        // "on" gives 0.
        options.kvx_teletext_field_output = contains(*file.fieldOutput, "ON") ? 1 : 0;
    } else {
        options.kvx_teletext_field_output = encoder.kvx_teletext_field_output.value_or(0);
    }
    if (file.kvx5CharOut) {
        // A file text containing "OFF" leaves the option unset, so it goes out as 0. Other text is
        // read as signed decimal: "12" gives 12, and text with no digits gives 0 but still counts
        // as set.
        if (!contains(*file.kvx5CharOut, "OFF")) {
            options.kvx5_char_out = parseDecimal(*file.kvx5CharOut);
        }
    } else if (encoder.kvx5_char_out.value_or(0) != 0) {
        options.kvx5_char_out = encoder.kvx5_char_out;
    }
    options.external_modem = chosenNumber(file.externalModem, encoder.external_modem);
    options.custom_modem = chosenNumber(file.customModem, encoder.custom_modem);
    // Each of the five text pairs is chosen separately, with an empty fallback.
    for (std::size_t i = 0; i < options.external_str.size(); ++i) {
        options.external_str[i] = chosenText(file.externalStrings[i], encoder.external_str[i], "");
        options.custom_str[i] = chosenText(file.customStrings[i], encoder.custom_str[i], "");
    }
    return options;
}

Transmission generalBlock(const EncoderSettings& encoder, const EncoderOptions& file) {
    const GeneralBlockOptions options = generalBlockOptions(encoder, file);
    Transmission block{"KVX", {}};
    // "Setup" and "KVX" go out together, and the pacing wait follows the block name.
    block.add("Setup\r\n").add("KVX\r\n", kPacingMs);

    addLine(block, "ipnum", encoder.ipnum.view());
    addLine(block, "netmask", encoder.netmask.view());
    addLine(block, "dhcp", encoder.dhcp.view());
    addLine(block, "line625", std::to_string(encoder.line625));
    addLine(block, "insertBlock", encoder.insertBlock.view());
    addLine(block, "auxLinesField1", encoder.auxLinesField1.view());
    addLine(block, "auxLinesField2", encoder.auxLinesField2.view());
    // Only a stored 1 selects 0x40; any other value, 0 included, sends 0x04. Likewise only an
    // encType of 1 means LAN.
    addLine(block, "dataZeroLevel", encoder.dataZeroLevel == 1 ? "0x40" : "0x04");
    addLine(block, "encType", encoder.encType == 1 ? "LAN" : "SERIAL");

    addLine(block, "keepalive", options.keepalive);
    addLine(block, "kvx_teletext_field_output", std::to_string(options.kvx_teletext_field_output));
    // An unset option is sent as 0.
    addLine(block, "kvx5_char_out", std::to_string(options.kvx5_char_out.value_or(0)));
    addModemStrings(block, "external_modem", options.external_modem, "external_str",
                    options.external_str);
    addModemStrings(block, "custom_modem", options.custom_modem, "custom_str", options.custom_str);

    // The two closing lines go together, and the pacing wait follows only "EndSetup".
    block.add("EndKVX\r\n").add("EndSetup\r\n", kPacingMs);
    return block;
}

}  // namespace kvx
