#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/fixed_text.h"

namespace kvx::legacy {

// What an encoder with command-protocol software reports of itself (its "~" answer).
enum class EncoderModel { KVX3, KVX5 };

struct LegacyStatus {
    EncoderModel encoderType = EncoderModel::KVX3;
    bool lan = false;
    FixedText<80> identity;  // the line that holds "KVX", up to its line feed
    FixedText<20> number;    // software serial number ("Number=")
    FixedText<20> loaded;    // loaded-module mask as received
    FixedText<20> enabled;   // enabled-module mask: decimal, or hexadecimal with "0x"
    int NDBSstreams = 0;
    int UIPstreams = 0;
    int JTTXstreams = 0;
    int CCstreams = 0;
    int WDBSstreams = 0;
    int WDBS2streams = 0;
    int WINKstreams = 0;
    int BRDLstreams = 0;
    int BRIDGEstreams = 0;

    friend bool operator==(const LegacyStatus&, const LegacyStatus&) = default;
};

// The encoder's general parameters (its "&KVX3" answer).
struct LegacyGeneral {
    FixedText<20> software;  // software part number, e.g. "47-318-..."
    char rev = 0;            // revision letter, 0 while none was received
    int line625 = 0;         // 1 = 625 lines, 0 = 525 lines
    bool dataLevelZero = false;
    FixedText<10> insertBlock;
    FixedText<20> auxLinesField1;  // line masks as hexadecimal text
    FixedText<20> auxLinesField2;
    int havevideo = 0;

    friend bool operator==(const LegacyGeneral&, const LegacyGeneral&) = default;
};

// One module's general parameters; each module uses the subset its upload names.
struct ModuleGeneral {
    FixedText<8> startTime;
    FixedText<23> waveform;
    FixedText<8> amplitude;
    FixedText<8> nominalAmplitude;
    FixedText<8> nominalStart;
    FixedText<8> minStart;
    FixedText<8> maxStart;
    FixedText<8> actualNominalStart;
    FixedText<15> BERTLinesField1;
    FixedText<15> BERTLinesField2;
    FixedText<11> BERTFrames;
    FixedText<8> networkID;
    FixedText<8> decodeLine;
    FixedText<8> insertLine;
    FixedText<8> outPort;
    FixedText<8> outField;
    FixedText<20> mode;
    FixedText<65> text_str1;
    FixedText<65> text_str2;
    FixedText<65> text_str3;
    FixedText<65> text_str4;
    FixedText<6> text_interval;
    FixedText<7> text_duration;
    FixedText<3> text_channel;
    // The caption module's flush bytes, as the encoder reports them (as long as varlon.ini's
    // "flush" setting may be).
    FixedText<100> flushbytes;

    friend bool operator==(const ModuleGeneral&, const ModuleGeneral&) = default;
};

// The NABTS data bridge's capture settings.
struct BridgeRecord {
    FixedText<8> capturePA;
    std::uint32_t captureMode = 0;

    friend bool operator==(const BridgeRecord&, const BridgeRecord&) = default;
};

// One data source's stream and port settings (its "?" answer).
struct PortRecord {
    static constexpr std::size_t kMaxHeaderBytes = 32;

    std::uint32_t comAddr = 0;     // LAN1-LAN8: the TCP port of the LAN card
    std::uint32_t streamType = 0;  // module bit, 0 = none, 0x37 = caption output port
    FixedText<8> sourceType;
    int priority = 0;
    int headerSize = 0;
    int lineLength = 0;
    FixedText<8> amplitude;
    std::array<std::uint8_t, kMaxHeaderBytes> header{};  // headerBytes of them in use
    std::size_t headerBytes = 0;
    FixedText<23> waveform;
    FixedText<14> frames;
    FixedText<8> dataChannel;
    FixedText<11> field1Lines;  // line masks as hexadecimal text
    FixedText<11> field2Lines;
    FixedText<8> start;
    int group = 0;
    int kelvrafec = 0;
    FixedText<8> mode;
    FixedText<7> parity;
    FixedText<9> baud;
    FixedText<4> stopBits;
    FixedText<4> wordSize;
    FixedText<6> rxFlowCntl;
    FixedText<6> txFlowCntl;
    // Only LAN1's record carries the encoder's network settings.
    FixedText<18> ipnum;
    FixedText<18> netmask;
    FixedText<10> dhcp;

    friend bool operator==(const PortRecord&, const PortRecord&) = default;
};

// Module bits of the enabled-module mask.
enum class LegacyModule : std::uint32_t {
    NDBS = 0x001,
    UIP = 0x002,
    NABRIDGE = 0x004,
    JTTX = 0x008,
    CAP = 0x010,
    WDBS = 0x020,
    BRDL = 0x040,
    WINK = 0x080,
    WDBS2 = 0x100,
};

constexpr std::uint32_t legacyBit(LegacyModule module) {
    return static_cast<std::uint32_t>(module);
}

// The enable bits for which the encoder holds a module's general parameters, or the bridge's
// (and the configurator asks for and writes them): the NABTS ones also serve the data bridge.
constexpr std::uint32_t generalEnableBits(LegacyModule module) {
    return module == LegacyModule::NDBS
               ? legacyBit(LegacyModule::NDBS) | legacyBit(LegacyModule::NABRIDGE)
               : legacyBit(module);
}

// Enable bits of modules the legacy configurator cannot set up.
inline constexpr std::uint32_t kUnsupportedModuleBits = 0xFE00;

// The eight modules with general parameters of their own, in the order of their records.
struct ModuleGeneralInfo {
    LegacyModule module;
    std::string_view keyword;  // "&" request without its line ends, "^" opening word
    int uploadCode;
};

inline constexpr std::array<ModuleGeneralInfo, 8> moduleGenerals{{
    {LegacyModule::NDBS, "NDBS", 1},
    {LegacyModule::UIP, "UIP", 3},
    {LegacyModule::JTTX, "JTTX", 4},
    {LegacyModule::CAP, "CAP", 5},
    {LegacyModule::WDBS, "WDBS", 6},
    {LegacyModule::WINK, "WINK", 7},
    {LegacyModule::BRDL, "BRDL", 8},
    {LegacyModule::WDBS2, "WDBS2", 9},
}};

// Position of `module` in `moduleGenerals`; nothing for the bridge.
constexpr std::optional<std::size_t> moduleGeneralIndex(LegacyModule module) {
    for (std::size_t i = 0; i < moduleGenerals.size(); ++i) {
        if (moduleGenerals[i].module == module) {
            return i;
        }
    }
    return std::nullopt;
}

// The fourteen port records, in this order.
inline constexpr std::size_t kPortCount = 14;
inline constexpr std::array<std::string_view, kPortCount> portNames{
    "LAN1", "LAN2",  "LAN3",  "LAN4",  "LAN5",  "LAN6",   "LAN7",
    "LAN8", "PORTA", "PORTB", "PORTC", "MODEM", "TTX645", "BTEST",
};
inline constexpr std::size_t kLan1 = 0;
inline constexpr std::size_t kLan8 = 7;
inline constexpr std::size_t kPortA = 8;
inline constexpr std::size_t kModem = 11;
inline constexpr std::size_t kTtx645 = 12;
inline constexpr std::size_t kBtest = 13;

// Everything the legacy configurator holds of one encoder.
struct LegacyRecords {
    LegacyStatus status;
    LegacyGeneral general;
    std::array<ModuleGeneral, moduleGenerals.size()> modules{};
    BridgeRecord bridge;
    std::array<PortRecord, kPortCount> ports{};

    ModuleGeneral& module(LegacyModule kind) { return modules[*moduleGeneralIndex(kind)]; }
    const ModuleGeneral& module(LegacyModule kind) const {
        return modules[*moduleGeneralIndex(kind)];
    }

    friend bool operator==(const LegacyRecords&, const LegacyRecords&) = default;
};

// The enabled-module mask as a number: decimal, or hexadecimal with a leading "0x".
std::uint32_t enabledModules(const LegacyStatus& status);

// A line mask of the records, read as hexadecimal (leading blanks and "0x" allowed) wider than
// 32 bits: where the encoder numbers its line bits two places lower than the configurator
// (older revisions), the encoder's bits 30 and 31 are the configurator's 32 and 33. A value too
// long even for 64 bits reads as all ones.
std::uint64_t wideLineMask(std::string_view text);

}  // namespace kvx::legacy
