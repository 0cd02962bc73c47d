#include "protocol/data_source_block_writer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "protocol/conversions.h"
#include "protocol/line_value.h"

namespace kvx {
namespace {

constexpr std::uint32_t kPacingMs = 200;

// Caption, WST, IDL, Universal and Japanese teletext streams carry keys of their own.
constexpr std::uint32_t kCaptionBit = moduleBit(ModuleKind::CAP);
constexpr std::uint32_t kWstBit = moduleBit(ModuleKind::WDBS);
constexpr std::uint32_t kIdlBit = moduleBit(ModuleKind::WDBS2);
constexpr std::uint32_t kUniversalBit = moduleBit(ModuleKind::UNI);
constexpr std::uint32_t kJapaneseTeletextBit = moduleBit(ModuleKind::JTTX);

// A mode whose lowest hex digit is this makes the encoder take no byte sync.
constexpr std::uint32_t kNoByteSyncModeDigit = 6;

// The serial inputs; the built-in test source BTEST has no port settings.
bool isSerialSource(int source) {
    return source >= DataSource::PORTA && source <= DataSource::TTX645;
}

// Upper-case hexadecimal with at least `digits` digits: "%04X", "%02X". A larger value writes
// all its digits, as the encoder reads them.
std::string hex(std::uint32_t value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, static_cast<unsigned>(value));
    return std::string(text.data());
}

// "key=value\r\n", then `waitMs`.
void addLine(Transmission& block, std::string_view key, std::string_view value,
             std::uint32_t waitMs = kPacingMs) {
    block.add(keyValueLine(key, value), waitMs);
}

void addLine(Transmission& block, std::string_view key, int value) {
    addLine(block, key, std::to_string(value));
}

std::string_view flowControlWord(std::int16_t flowCntrl) {
    switch (flowCntrl) {
        case 0:
            return "none";
        case 1:
            return "SW";
        default:
            return "HW";
    }
}

// What a stream of each module needs besides its priority, lines and frames.
void addStreamKeys(Transmission& block, const StreamSettings& record) {
    const std::uint32_t type = record.streamType;
    addLine(block, "priority", record.priority);
    if ((type & kUniversalBit) != 0) {
        addLine(block, "waveform", record.waveform.view());
        addLine(block, "amplitude", record.amplitude.view());
        addLine(block, "startTime", record.startTime.view());
        addLine(block, "fixedHeader", record.fixedHeader.view());
        addLine(block, "protocol", record.protocol == 1 ? "ON" : "OFF");
        addLine(block, "fixedBytes", record.fixedBytes);
    }
    if ((type & (kWstBit | kIdlBit)) != 0) {
        addLine(block, "dataChannel", record.dataChannel.view());
        if ((type & kIdlBit) != 0) {
            addLine(block, "pmag", record.pmag.view());
            addLine(block, "group", record.group);
            addLine(block, "auxAddress", record.auxAddress);
            addLine(block, "kelvraFEC", record.kelvraFEC);
            addLine(block, "padding", record.padding);
        }
    }
    if ((type & kCaptionBit) != 0) {
        // The caption module takes its two input switches together, then the mode.
        addLine(block, "echo", record.echo.view(), 0);
        addLine(block, "field_marked", record.field_marked.view(), 0);
        addLine(block, "mode", record.mode.view());
    } else {
        addLine(block, "frames", record.frames.view());
        if ((type & kJapaneseTeletextBit) == 0) {
            addLine(block, "mode", record.mode.view());
            const bool noByteSync = (parseHex(record.mode.view()) & 0xF) == kNoByteSyncModeDigit;
            addLine(block, "byteSync", noByteSync ? "0x0" : "0x" + hex(record.byteSync, 2));
            addLine(block, "packetAddress", record.packetAddress.view());
        }
    }
    addLine(block, "field1Lines", record.field1Lines.view());
    addLine(block, "field2Lines", record.field2Lines.view());
}

void addSerialKeys(Transmission& block, const StreamSettings& record) {
    addLine(block, "baud", record.baud.view());
    addLine(block, "parity", record.parity.view());
    addLine(block, "stopBits", record.stopBits);
    addLine(block, "wordSize", record.wordSize);
    addLine(block, "dataPacing", record.dataPacing.view());
    addLine(block, "flowCntrl", flowControlWord(record.flowCntrl));
}

}  // namespace

Transmission dataSourceBlock(const StreamSettings& record, int source) {
    if (source < DataSource::LAN1 || source > DataSource::BTEST) {
        return {};
    }
    const std::string name(dataSources[static_cast<std::size_t>(source)].blockKeyword);
    Transmission block{name, {}};
    block.add("Setup\r\n").add(name + "\r\n", kPacingMs);

    if (DataSource::isLanSource(source)) {
        addLine(block, "LANport", "0x" + hex(record.LANport, 4));
    }
    // A caption output port is no stream of its own: the encoder is told of none.
    const bool captionOutput = record.streamType == kCaptionOutputStreamType;
    addLine(block, "streamType", "0x" + hex(captionOutput ? 0 : record.streamType, 4));
    if (record.streamType != 0 && !captionOutput) {
        addStreamKeys(block, record);
        if (isSerialSource(source)) {
            addSerialKeys(block, record);
        }
    }

    block.add("End" + name + "\r\n").add("EndSetup\r\n");
    return block;
}

Transmission serialPortBlock(const StreamSettings& record, int source) {
    if (!isSerialSource(source)) {
        return {};
    }
    const std::string name(dataSources[static_cast<std::size_t>(source)].blockKeyword);
    Transmission block{name, {}};
    block.add("Setup\r\n").add(name + "\r\n", kPacingMs);
    addSerialKeys(block, record);
    block.add("End" + name + "\r\n").add("EndSetup\r\n");
    return block;
}

std::vector<Transmission> dataSourceBlocks(const Parameters& params) {
    std::vector<Transmission> blocks;
    blocks.reserve(DataSource::BTEST);
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        blocks.push_back(dataSourceBlock(streamSettingsFor(params, source), source));
    }
    return blocks;
}

}  // namespace kvx
