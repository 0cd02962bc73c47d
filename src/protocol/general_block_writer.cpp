#include "protocol/general_block_writer.h"

#include <string>
#include <string_view>

#include "protocol/conversions.h"

namespace kvx {
namespace {

constexpr std::uint32_t kPacingMs = 200;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Sends "key=value\r\n" and waits for the encoder to take it.
void sendLine(EncoderLink& link, std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append("\r\n");
    link.SendText(line);
    link.WaitMilliseconds(kPacingMs);
}

// The optional modem strings: the integer switch, then its five texts only when it is 1.
void sendModemStrings(EncoderLink& link, const Settings& settings, std::string_view switchKey,
                      std::string_view textKey) {
    const int enabled = settings.readInt(switchKey, 0);
    sendLine(link, switchKey, std::to_string(enabled));
    if (enabled != 1) {
        return;
    }
    for (int i = 1; i <= 5; ++i) {
        const std::string key = std::string(textKey) + std::to_string(i);
        sendLine(link, key, settings.read(key, "", 41));
    }
}

}  // namespace

void sendGeneralBlock(EncoderLink& link, const Settings& settings, EncoderSettings encoder) {
    link.SendText("Setup\r\n");
    link.SendText("KVX\r\n");
    link.WaitMilliseconds(kPacingMs);

    sendLine(link, "ipnum", encoder.ipnum.view());
    sendLine(link, "netmask", encoder.netmask.view());
    sendLine(link, "dhcp", encoder.dhcp.view());
    sendLine(link, "line625", std::to_string(encoder.line625));
    sendLine(link, "insertBlock", encoder.insertBlock.view());
    sendLine(link, "auxLinesField1", encoder.auxLinesField1.view());
    sendLine(link, "auxLinesField2", encoder.auxLinesField2.view());
    sendLine(link, "dataZeroLevel", encoder.dataZeroLevel == 1 ? "0x40" : "0x04");
    sendLine(link, "encType", encoder.encType == 1 ? "LAN" : "SERIAL");

    sendLine(link, "keepalive", settings.read("keepalive", "ON", 11));
    const bool fieldOutput = contains(settings.read("field_output", "OFF", 11), "ON");
    sendLine(link, "kvx_teletext_field_output", fieldOutput ? "1" : "0");
    const std::string charOut = settings.read("kvx5_char_out", "OFF", 11);
    sendLine(link, "kvx5_char_out",
             contains(charOut, "OFF") ? "0" : std::to_string(parseDecimal(charOut)));
    sendModemStrings(link, settings, "external_modem", "external_str");
    sendModemStrings(link, settings, "custom_modem", "custom_str");

    link.SendText("EndKVX\r\n");
    link.SendText("EndSetup\r\n");
    link.WaitMilliseconds(kPacingMs);
}

}  // namespace kvx
