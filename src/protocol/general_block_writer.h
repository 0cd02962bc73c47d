#pragma once

#include <array>
#include <string>

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// The encoder options that the general block carries but the encoder does not report: kept in
// varlon.ini and read as they stand when a general block is built.
struct EncoderOptions {
    std::string keepalive = "ON";                // "keepalive", up to 10 characters
    std::string fieldOutput = "OFF";             // "field_output": "ON" anywhere switches it on
    std::string kvx5CharOut = "OFF";             // "kvx5_char_out": "OFF" or a decimal number
    int externalModem = 0;                       // "external_modem"
    std::array<std::string, 5> externalStrings;  // "external_str1" to "external_str5"
    int customModem = 0;                         // "custom_modem"
    std::array<std::string, 5> customStrings;    // "custom_str1" to "custom_str5"
};

// The general block (KVX) as the saving exits and the factory reset upload it: the encoder's
// network, line mode, insertion and data level settings from `encoder`, then the options. Every
// line is followed by the encoder's 200 ms pacing wait, except where two lines go out together.
Transmission generalBlock(const EncoderSettings& encoder, const EncoderOptions& options);

}  // namespace kvx
