#pragma once

#include <array>
#include <optional>
#include <string>

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// What varlon.ini holds of the options the general block carries: each key the file has, as
// read; nothing for a key the file lacks.
struct EncoderOptions {
    std::optional<std::string> keepalive;    // "keepalive", up to 10 characters
    std::optional<std::string> fieldOutput;  // "field_output": "ON" anywhere switches it on
    std::optional<std::string> kvx5CharOut;  // "kvx5_char_out": "OFF" or a decimal number
    std::optional<int> externalModem;        // "external_modem"
    std::array<std::optional<std::string>, 5> externalStrings;  // "external_str1" to "5"
    std::optional<int> customModem;                             // "custom_modem"
    std::array<std::optional<std::string>, 5> customStrings;    // "custom_str1" to "5"
};

// The options as a general block sends them, key by key: varlon.ini's value when the file holds
// the key (it has always been the operator's way to set them), else the value the encoder
// reported, so that a save leaves alone what nobody set, else the encoder's default.
struct GeneralBlockOptions {
    std::string keepalive = "ON";
    int kvx_teletext_field_output = 0;
    std::optional<int> kvx5_char_out;  // nothing while it is off (sent as 0)
    int external_modem = 0;
    std::array<std::string, 5> external_str;  // sent only when `external_modem` is 1
    int custom_modem = 0;
    std::array<std::string, 5> custom_str;  // sent only when `custom_modem` is 1
};

GeneralBlockOptions generalBlockOptions(const EncoderSettings& encoder, const EncoderOptions& file);

// The general block (KVX) as the saving exits and the factory reset upload it: the encoder's
// network, line mode, insertion and data level settings from `encoder`, then the options of
// generalBlockOptions. Every line is followed by the encoder's 200 ms pacing wait, except where
// two lines go out together.
Transmission generalBlock(const EncoderSettings& encoder, const EncoderOptions& file);

}  // namespace kvx
