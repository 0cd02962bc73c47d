#include "link/settings.h"

namespace kvx {

namespace {

// The options are read into the buffers the encoder's configurators always used.
constexpr std::size_t kOptionSize = 11;
constexpr std::size_t kModemStringSize = 41;

void readModemStrings(const Settings& settings, std::string_view key,
                      std::array<std::string, 5>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = settings.read(std::string(key) + std::to_string(i + 1), "", kModemStringSize);
    }
}

}  // namespace

EncoderOptions Settings::encoderOptions() const {
    EncoderOptions options;
    options.keepalive = read("keepalive", "ON", kOptionSize);
    options.fieldOutput = read("field_output", "OFF", kOptionSize);
    options.kvx5CharOut = read("kvx5_char_out", "OFF", kOptionSize);
    options.externalModem = readInt("external_modem", 0);
    options.customModem = readInt("custom_modem", 0);
    readModemStrings(*this, "external_str", options.externalStrings);
    readModemStrings(*this, "custom_str", options.customStrings);
    return options;
}

}  // namespace kvx
