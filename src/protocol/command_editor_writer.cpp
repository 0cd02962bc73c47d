/*
 * Builds the transmissions of the live command editors. These enter a record with "^" and its
 * keyword, send line masks, frames and waveform values, and leave with the link's leaving line.
 * commandModuleFor picks a module's command table, from which the opening, apply, exit and close
 * transmissions are built. On exit the module's record is left first. Then each data source whose
 * stream runs on the module's waveform, as listed by commandWaveformPorts, is entered with "%" and
 * given the amplitude and start. The general record "KVX3" has its own opening, apply and exit.
 */
#include "protocol/command_editor_writer.h"

#include <array>
#include <cstdio>
#include <string>

#include "protocol/line_value.h"

namespace kvx {
namespace {

// The encoder takes a live editor's line in this time.
constexpr std::uint32_t kLiveEditorMs = 500;

constexpr const char* kGeneralRecord = "KVX3";

// What a module without frame boxes sends for its frames: every one of the 30.
constexpr std::uint32_t kEveryFrame = 0x3FFFFFFF;

// The key fills the first %s and the value the one unsigned conversion. snprintf cuts any line
// longer than 95 characters.
std::string formatted(const char* format, std::string_view key, std::uint32_t value) {
    std::array<char, 96> line{};
    std::snprintf(line.data(), line.size(), format, std::string(key).c_str(),
                  static_cast<unsigned>(value));
    return std::string(line.data());
}

std::string leavingLine(const CommandEditorLink& link) {
    // Over TCP the record is left with "EXIT"; any other transport leaves it with an empty line.
    return link.transport == CommandTransport::Tcp ? "EXIT\r\n" : "\r\n";
}

// A line mask as the encoder numbers it.
std::uint32_t encoderMask(const CommandEditorLink& link, std::uint32_t held) {
    // Example: on a revision that holds masks times four, a held 0x10 goes out as 0x4; on other
    // revisions it goes out unchanged.
    return linesHeldTimesFour(link.revision) ? held / 4 : held;
}

// "BERTLinesField1=0X00000004\r\n", or for a sample-data generator "LinesField1=0x0004\r\n".
std::string linesLine(const CommandModule& module, const CommandEditorLink& link, int field,
                      std::uint32_t mask) {
    // Example: a key "BERTLines" for field 1 with held mask 0x10 on a times-four revision gives
    // "BERTLinesField1=0X00000004\r\n". A sample-data generator sends its mask unscaled as four
    // lowercase hex digits.
    const std::string key = std::string(module.linesKey) + "Field" + std::to_string(field);
    return module.bertLines ? formatted("%s=0X%08X\r\n", key, encoderMask(link, mask))
                            : formatted("%s=0x%04x\r\n", key, mask);
}

Transmission named(std::string_view keyword) {
    return Transmission{std::string(keyword), {}};
}

}  // namespace

const CommandModule* commandModuleFor(ModuleKind kind) {
    // NABRIDGE, UNI, VITC and any value outside the listed cases get nullptr.
    switch (kind) {
        case ModuleKind::NDBS:
            return &kNabtsCommands;
        case ModuleKind::WDBS:
            return &kWstCommands;
        case ModuleKind::WDBS2:
            return &kIdlCommands;
        case ModuleKind::WINK:
            return &kWinkCommands;
        case ModuleKind::BRDL:
            return &kBrandelCommands;
        case ModuleKind::CAP:
            return &kCaptionCommands;
        case ModuleKind::JTTX:
            return &kJttxCommands;
        case ModuleKind::NABRIDGE:
        case ModuleKind::UNI:
        case ModuleKind::VITC:
            break;
    }
    return nullptr;
}

Transmission commandModuleOpening(const CommandModule& module, const CommandEditorLink& link,
                                  std::uint32_t linesField1, std::uint32_t linesField2) {
    Transmission opening = named(module.keyword);
    opening.add("^" + std::string(module.keyword) + "\r\n", kLiveEditorMs);
    opening.add(linesLine(module, link, 1, linesField1), kLiveEditorMs);
    opening.add(linesLine(module, link, 2, linesField2), kLiveEditorMs);
    return opening;
}

Transmission commandModuleApply(const CommandModule& module, const CommandEditorLink& link,
                                const CommandModuleValues& values) {
    Transmission apply = named(module.keyword);
    apply.add(linesLine(module, link, 1, values.linesField1), kLiveEditorMs);
    apply.add(linesLine(module, link, 2, values.linesField2), kLiveEditorMs);
    // None sends no frames line. Every sends 0x3FFFFFFF whatever the editor holds, and the
    // remaining kinds send the held frames.
    if (module.frames != CommandFrames::None) {
        const std::uint32_t frames =
            module.frames == CommandFrames::Every ? kEveryFrame : values.frames;
        apply.add(formatted("%s=0X%08X\r\n", "BERTFrames", frames), kLiveEditorMs);
    }
    // The network ID and wave name go only when the module has the box and the value is non-empty,
    // so an empty box sends no line.
    if (module.networkId && !values.networkId.empty()) {
        apply.add(keyValueLine("networkID", values.networkId), kLiveEditorMs);
    }
    if (module.waveName && !values.waveName.empty()) {
        apply.add(keyValueLine("WSTwaveName", values.waveName), kLiveEditorMs);
    }
    apply.add(formatted("%s=%x\r\n", module.amplitudeKey, values.amplitude), kLiveEditorMs);
    // Amplitude and start go in lowercase hex without "0x". The cast makes a negative start count
    // print as its 32-bit two's complement, so -1 becomes ffffffff.
    apply.add(formatted("%s=%x\r\n", module.startKey, static_cast<std::uint32_t>(values.startTime)),
              kLiveEditorMs);
    return apply;
}

std::vector<std::string_view> commandWaveformPorts(const Parameters& params,
                                                   std::uint32_t streamBits) {
    std::vector<std::string_view> ports;
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        const std::uint32_t type = streamSettingsFor(params, source).streamType;
        // A stream counts when its type shares any bit with `streamBits`, unless its type equals
        // kCaptionOutputStreamType exactly. Ports come back in data-source order.
        if ((type & streamBits) != 0 && type != kCaptionOutputStreamType) {
            ports.push_back(dataSources[static_cast<std::size_t>(source)].blockKeyword);
        }
    }
    return ports;
}

Transmission commandModuleExit(const CommandModule& module, const CommandEditorLink& link,
                               const CommandPortWaveform& waveform) {
    // The module's record is left before any port is entered, so each "%" line opens its data
    // source outside the module. With no ports, the exit equals the close.
    Transmission exit = commandModuleClose(module, link);
    for (const std::string_view port : waveform.ports) {
        exit.add("%" + lineValue(port) + "\r\n", kLiveEditorMs);
        exit.add(keyValueLine("amplitude", waveform.amplitude), kLiveEditorMs);
        exit.add(keyValueLine("start", waveform.start), kLiveEditorMs);
        exit.add(leavingLine(link), kLiveEditorMs);
    }
    return exit;
}

Transmission commandModuleClose(const CommandModule& module, const CommandEditorLink& link) {
    Transmission close = named(module.keyword);
    close.add(leavingLine(link), kLiveEditorMs);
    return close;
}

Transmission commandGeneralOpening() {
    Transmission opening = named(kGeneralRecord);
    opening.add("^" + std::string(kGeneralRecord) + "\r\n", kLiveEditorMs);
    return opening;
}

Transmission commandGeneralApply(const CommandEditorLink& link,
                                 const CommandGeneralValues& values) {
    Transmission apply = named(kGeneralRecord);
    apply.add(values.line625 ? "line625=1\r\n" : "line625=0\r\n", kLiveEditorMs);
    // insertBlock goes unscaled, with "0X" and four lowercase digits. The aux masks go only for a
    // non-KVX5 encoder and are scaled like BERT lines.
    apply.add(formatted("%s=0X%04x\r\n", "insertBlock", values.insertBlock), kLiveEditorMs);
    if (!values.kvx5) {
        apply.add(
            formatted("%s=0X%08X\r\n", "auxLinesField1", encoderMask(link, values.auxLinesField1)),
            kLiveEditorMs);
        apply.add(
            formatted("%s=0X%08X\r\n", "auxLinesField2", encoderMask(link, values.auxLinesField2)),
            kLiveEditorMs);
    }
    apply.add(values.lan ? "encoderType=LAN\r\n" : "encoderType=SERIAL\r\n", kLiveEditorMs);
    // Any level other than High or Low sends no data-level line.
    if (values.dataZeroLevel == DataZeroLevel::High) {
        apply.add("dataLevelZero=0x40\r\n", kLiveEditorMs);
    } else if (values.dataZeroLevel == DataZeroLevel::Low) {
        apply.add("dataLevelZero=0x04\r\n", kLiveEditorMs);
    }
    return apply;
}

Transmission commandGeneralExit(const CommandEditorLink& link) {
    Transmission exit = named(kGeneralRecord);
    exit.add(leavingLine(link), kLiveEditorMs);
    return exit;
}

}  // namespace kvx
