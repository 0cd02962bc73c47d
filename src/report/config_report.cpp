#include "report/config_report.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "protocol/conversions.h"

namespace kvx {
namespace {

// The caption pause interval the encoder uses when none is set; only another one is reported.
constexpr int kDefaultCaptionPause = 1350;

// The unit of the start times: "µs" in code page 437, which the technicians' printers use.
constexpr char kMicroSign = '\xE6';

// Amplitudes are 0-255 for 0-100 IRE; start times step in 74.07 ns.
constexpr double kIrePerStep = 0.3921568627450981;
constexpr double kMicrosecondsPerStep = 0.07407;

// What a look-up writes for a number outside its list.
constexpr std::string_view kUnknown = "Unknown";

constexpr std::uint32_t kNdbsBit = moduleBit(ModuleKind::NDBS);
constexpr std::uint32_t kBridgeBit = moduleBit(ModuleKind::NABRIDGE);
constexpr std::uint32_t kJttxBit = moduleBit(ModuleKind::JTTX);
constexpr std::uint32_t kCaptionBit = moduleBit(ModuleKind::CAP);
constexpr std::uint32_t kWdbsBit = moduleBit(ModuleKind::WDBS);
constexpr std::uint32_t kBrandelBit = moduleBit(ModuleKind::BRDL);
constexpr std::uint32_t kWinkBit = moduleBit(ModuleKind::WINK);
constexpr std::uint32_t kIdlBit = moduleBit(ModuleKind::WDBS2);
constexpr std::uint32_t kUniversalBit = moduleBit(ModuleKind::UNI);
constexpr std::uint32_t kVitcBit = moduleBit(ModuleKind::VITC);

// Stream mode bits: data pacing, and the caption stream's XDS and field-marked input.
constexpr std::uint32_t kDataPacingModeBit = 0x100;
constexpr std::uint32_t kCaptionFieldMarkedModeBit = 0x800;

// Low bytes of a stream's mode with a meaning of their own.
constexpr std::uint32_t kNoPacketAddressMode = 5;  // NABTS/WINK "33 Byte Transparent"
constexpr std::uint32_t kNoByteSyncMode = 6;       // IDL
constexpr std::uint32_t kBundleFecMode = 7;        // IDL packet address modes: 7 and 8
constexpr std::uint32_t kTransparentMode = 8;
constexpr std::uint32_t kIdlFormatBMode = 9;

// The VITC insert lines the encoder takes, as offsets into the insertion window.
constexpr int kLastVitcInsertLine = 17;

constexpr std::array<std::string_view, 15> kSourceNames{
    "",      "LAN 1", "LAN 2", "LAN 3", "LAN 4", "LAN 5",  "LAN 6", "LAN 7",
    "LAN 8", "PORTA", "PORTB", "PORTC", "MODEM", "TTX645", "BTEST",
};

struct StreamTypeName {
    std::uint32_t bits;
    std::string_view name;
};
constexpr std::array<StreamTypeName, 13> kStreamTypeNames{{
    {0x001, "NABTS Data Broadcast Software"},
    {0x002, "Universal Inserter Protocol"},
    {0x004, "NABTS Data Bridge Software"},
    {0x008, "Japanese Teletext Encoder"},
    {0x010, "Closed Caption Encoder"},
    {0x020, "WDBS Data Broadcast Software"},
    {0x040, "Brandel Encoder"},
    {0x080, "WINK Data Broadcast Software"},
    {0x100, "WST IDLA / IDLB Software"},
    {0x200, "Gemstar 5 Module"},
    {0x400, "Universal Software"},
    {0x800, "VITC Module"},
    {kCaptionOutputStreamType, "Caption Output Stream"},
}};

constexpr std::array<std::string_view, 10> kEncodeModes{
    "30 Byte Transparent", "8-Bit Packet FEC",    "8-Bit Bundle FEC",    "28 Byte Transparent",
    "27 Byte Transparent", "33 Byte Transparent", "45 Byte Transparent", "Bundle FEC",
    "Transparent",         "IDL Format B",
};

constexpr std::array<std::string_view, 6> kBridgeCaptureModes{
    "28 Byte transparent", "27 Byte transparent", "Transparent Mode",
    "30 Byte Transparent", "8-Bit Packet FEC",    "8-Bit Bundle FEC",
};

constexpr std::array<std::string_view, 8> kBridgeInsertModes{
    "30 Byte Transparent", "8-Bit Packet FEC", "8-Bit Bundle FEC",    "28 Byte transparent",
    "27 Byte transparent", "Transparent Mode", "30 Byte Transparent", "8-Bit Packet FEC",
};

// The caption module's numbering of its output ports.
constexpr std::array<std::string_view, 13> kCaptionOutputPorts{
    "none",  "PORTA", "PORTB", "PORTC", "none",  "LAN 1", "LAN 2",
    "LAN 3", "LAN 4", "LAN 5", "LAN 6", "LAN 7", "LAN 8",
};

constexpr std::array<std::string_view, 5> kVchipSystems{
    "none", "MPAA", "TVPG", "Canadian English", "Canadian French",
};

template <std::size_t N>
std::string_view entry(const std::array<std::string_view, N>& list, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(N)) {
        return kUnknown;
    }
    return list[static_cast<std::size_t>(index)];
}

std::string_view streamTypeName(std::uint32_t streamType) {
    for (const StreamTypeName& type : kStreamTypeNames) {
        if (type.bits == streamType) {
            return type.name;
        }
    }
    return kUnknown;
}

// Numbers as the encoder's 32-bit arithmetic gives them: a line number past the range wraps.
std::string decimal(std::int64_t value) {
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

std::string lowerHex(std::uint32_t value) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%x", static_cast<unsigned>(value));
    return text.data();
}

std::string upperHex2(std::uint32_t value) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%02X", static_cast<unsigned>(value));
    return text.data();
}

// A decimal fraction such as "10.30", read with a point whatever the program's locale; text that
// holds no number gives 0.
double decimalFraction(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// `value` with `precision` decimals, padded with blanks to `width`, with a point whatever the
// program's locale.
std::string fixed(double value, int precision, std::size_t width = 0) {
    std::array<char, 400> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed, precision);
    std::string text(digits.data(), result.ptr);
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// The first character of a text, as "%c" writes it; nothing at all for an empty text, whose
// first character would be its terminator.
std::string firstCharacter(std::string_view text) {
    return std::string(text.substr(0, 1));
}

class ReportWriter {
  public:
    explicit ReportWriter(const Parameters& params)
        : params_(params),
          line625_(params.encoder.line625 == 1),
          block_(parseBase0(params.encoder.insertBlock.view())) {}

    const std::string& text() const { return text_; }

    void add(std::string_view text) { text_ += text; }

    // "\n" and `label`, then the number of every line of `mask`, lowest first.
    void lineList(std::string_view label, std::string_view mask, VideoField field) {
        add("\n");
        add(label);
        const std::uint32_t bits = parseBase0(mask);
        const int first = firstWindowLine(line625_, block_, field);
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            if (((bits >> bit) & 1u) != 0) {
                add(" " + decimal(static_cast<std::int64_t>(first) + bit));
            }
        }
    }

    void amplitude(const ModuleSettings& module) {
        const double ire =
            static_cast<std::int32_t>(parseBase0(module.amplitude.view())) * kIrePerStep;
        add("\n     Waveform Amplitude: " + fixed(ire, 1) + " IRE");
    }

    void startTime(const ModuleSettings& module, std::string_view nominalStart,
                   std::string_view actualNominalStart) {
        const std::int64_t steps = static_cast<std::int64_t>(static_cast<std::int32_t>(
                                       parseBase0(module.startTime.view()))) -
                                   static_cast<std::int32_t>(parseBase0(nominalStart));
        const double start =
            static_cast<double>(steps) * kMicrosecondsPerStep + decimalFraction(actualNominalStart);
        add("\n     Waveform Start Time: " + fixed(start, 2, 5) + " " + kMicroSign + "s");
    }

    void waveform(const ModuleSettings& module) {
        amplitude(module);
        startTime(module, module.nominalStart.view(), module.actualNominalStart.view());
    }

    // The line `offset` lines after the start of the insertion block: B * 8 + `offset`.
    std::string windowLine(std::int64_t offset) const {
        return decimal(static_cast<std::int64_t>(block_) * 8 + offset);
    }

    bool line625() const { return line625_; }
    const Parameters& params() const { return params_; }
    const ModuleSettings& module(ModuleKind kind) const {
        return *moduleSettingsFor(params_, kind);
    }

  private:
    const Parameters& params_;
    bool line625_;
    std::uint32_t block_;
    std::string text_;
};

void head(ReportWriter& out, const std::tm& savedAt) {
    std::array<char, 96> saved{};
    std::snprintf(saved.data(), saved.size(), "%02d:%02d:%02d, %02d/%02d/%02d", savedAt.tm_hour,
                  savedAt.tm_min, savedAt.tm_sec, savedAt.tm_mon + 1, savedAt.tm_mday,
                  (savedAt.tm_year % 100 + 100) % 100);
    out.add("\n                        KVX Encoder Configuration\n");
    out.add("\nVARLON for windows version ");
    out.add(KVX_VERSION);
    out.add("\nSaved: ");
    out.add(saved.data());
}

void identity(ReportWriter& out, const EncoderSettings& encoder) {
    out.add("\n\n");
    out.add(encoder.encoderType.view());
    out.add("\n     Software Part Number: ");
    out.add(encoder.software.view());
    out.add("  Rev. ");
    if (encoder.Rev != 0) {
        out.add(std::string_view(&encoder.Rev, 1));
    }
    out.add("\n     Software Serial: ");
    out.add(encoder.serialNumber.view());
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

void network(ReportWriter& out, const EncoderSettings& encoder, const ReportOptions& options) {
    out.add("\n     IP number: ");
    out.add(encoder.ipnum.view());
    out.add("\n     netmask  : ");
    out.add(encoder.netmask.view());
    out.add("\n     DHCP     : ");
    out.add(encoder.dhcp.view());
    if (contains(options.fieldOutput, "ON")) {
        out.add("\n     Teletext Field Marking has been turned on");
    }
    if (!contains(options.kvx5CharOut, "OFF")) {
        out.add("\n     KVX5 timing number " + decimal(parseDecimal(options.kvx5CharOut)));
    }
    const int captionPause = parseDecimal(options.captionPause);
    if (captionPause != kDefaultCaptionPause) {
        out.add("\n     Caption Pause Interval is set to " + decimal(captionPause));
    }
    if (contains(options.keepalive, "OFF")) {
        out.add("\n     KeepAlive Packets Have Been Disabled");
    }
}

void moduleCounts(ReportWriter& out, const EncoderSettings& encoder) {
    const std::array<std::pair<std::string_view, int>, 10> counts{{
        {"NDBS", encoder.NDBSstreams},
        {"NABTS Bridge", encoder.BRIDGEstreams},
        {"J_TTX", encoder.JTTXstreams},
        {"Caption", encoder.CCstreams},
        {"WDBS", encoder.WDBSstreams},
        {"WST IDLA / IDLB", encoder.WDBS2streams},
        {"WINK", encoder.WINKstreams},
        {"Brandel", encoder.BRDLstreams},
        {"Universal", encoder.UNIstreams},
        {"VITC", encoder.VITCstreams},
    }};
    for (const auto& [name, count] : counts) {
        out.add("\n     ");
        out.add(name);
        out.add(" Modules: " + decimal(count));
    }
}

void generalSetup(ReportWriter& out, const EncoderSettings& encoder) {
    out.add("\n\nGeneral Encoder Setup");
    if (encoder.isKvx5 == 1 || encoder.Rev >= 'B' ||
        encoder.software.view().starts_with("47-317")) {
        out.add(out.line625() ? "\n     Video format: 625 line" : "\n     Video format: 525 line");
        out.add("\n     Insertion Block: ");
        if (out.line625()) {
            out.add(out.windowLine(7) + "-" + out.windowLine(22) + " & " + out.windowLine(320) +
                    "-" + out.windowLine(335));
        } else {
            std::string first = out.windowLine(10);
            if (first.size() < 3) {
                first.insert(0, 3 - first.size(), ' ');
            }
            out.add(first + "-" + out.windowLine(25));
        }
    }
    out.lineList("     Auxiliary Lines Field 1:", encoder.auxLinesField1.view(), VideoField::One);
    out.lineList("     Auxiliary Lines Field 2:", encoder.auxLinesField2.view(), VideoField::Two);
}

// The BERT lines of a module, with the spelling of its labels ("Field 1" or "Field1").
void bertLines(ReportWriter& out, const ModuleSettings& module, std::string_view fieldWord) {
    out.lineList("     BERT Lines " + std::string(fieldWord) + "1:", module.BERTLinesField1.view(),
                 VideoField::One);
    out.lineList("     BERT Lines " + std::string(fieldWord) + "2:", module.BERTLinesField2.view(),
                 VideoField::Two);
}

void bertFrames(ReportWriter& out, const ModuleSettings& module) {
    out.add("\n     BERT Frames: ");
    out.add(module.BERTFrames.view());
}

void vitcSection(ReportWriter& out) {
    const ModuleSettings& vitc = out.module(ModuleKind::VITC);
    if (vitc.vitc_enabled == 0) {
        out.add("\n     VITC insertion is off");
        return;
    }
    out.add("\n\nVITC Configuration");
    out.amplitude(vitc);
    if (vitc.vitc_enabled != 1) {
        return;
    }
    if (out.line625()) {
        out.startTime(vitc, vitc.nominalStart625.view(), vitc.actualNominalStart625.view());
    } else {
        out.startTime(vitc, vitc.nominalStart.view(), vitc.actualNominalStart.view());
    }
    const std::array<std::uint8_t, 8> users{vitc.user1, vitc.user2, vitc.user3, vitc.user4,
                                            vitc.user5, vitc.user6, vitc.user7, vitc.user8};
    for (std::size_t i = 0; i < users.size(); ++i) {
        out.add("\n     User Data " + std::to_string(i + 1) + ": " + lowerHex(users[i]) + " ");
    }
    const int firstLine = out.line625() ? 5 : 8;
    const std::array<int, 2> lines{vitc.line1, vitc.line2};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.add("\n     Insert Line " + std::to_string(i + 1) + ": ");
        if (lines[i] >= 0 && lines[i] <= kLastVitcInsertLine) {
            out.add(out.windowLine(lines[i] + firstLine) + " ");
        } else {
            out.add("None ");
        }
    }
    out.add(vitc.frame_drop == 1 ? "\n     Frame Drop is on" : "\n     Frame Drop is off");
    out.add("\n     Default Timecode: ");
    out.add(vitc.default_tcode.view());
    out.add(" ");
}

// A constant-data item of the caption module: its switch, then its values when it is on.
void constantItem(ReportWriter& out, const FixedText<5>& on, std::string_view what,
                  std::string_view valueLines, int repeat) {
    if (!on.contains("ON")) {
        out.add("\n     Constant " + std::string(what) + " transmission is off");
        return;
    }
    out.add("\n     Constant " + std::string(what) + " transmission is on");
    out.add(valueLines);
    out.add("\n       Spacing:" + decimal(repeat) + " seconds");
}

void captionSection(ReportWriter& out) {
    const ModuleSettings& caption = out.module(ModuleKind::CAP);
    const Parameters& params = out.params();
    out.add("\n\nCaption Encoder Software");
    out.waveform(caption);
    out.add("\n     Startup Mode: ");
    out.add(caption.mode.view());
    out.add("\n     Decode Line: " +
            decimal(static_cast<std::int64_t>(parseDecimal(caption.decodeLine.view())) +
                    (out.line625() ? 7 : 10)));
    if (caption.outPort.contains("-1")) {
        out.add("\n     Output Source: none");
    } else {
        out.add("\n     Output Source: ");
        out.add(entry(kCaptionOutputPorts, parseDecimal(caption.outPort.view())));
        out.add("\n     Output Field: ");
        out.add(caption.outField.view());
        out.add("\n     Output Marking: ");
        out.add(caption.marked.view());
    }
    constantItem(
        out, caption.vchip_on, "Vchip",
        "\n       Rating System:" + std::string(entry(kVchipSystems, params.vchip.vchipSystem)) +
            "\n       Rating:" + params.vchip.vchipRating +
            "\n       Flags:" + params.vchip.vchipFlags,
        params.captionRepeats.vchip_repeat);
    constantItem(out, caption.network_on, "network ID",
                 "\n       Network ID:" + caption.network_ID.str(),
                 params.captionRepeats.network_repeat);
    constantItem(out, caption.station_on, "station ID",
                 "\n       Station ID:" + caption.station_ID.str(),
                 params.captionRepeats.station_repeat);
    constantItem(out, caption.tsid_on, "TSID", "\n       TSID:" + caption.tsid_value.str(),
                 params.captionRepeats.tsid_repeat);
    if (caption.text_channel.contains("0")) {
        out.add("\n     URL transmission is off");
    } else {
        out.add("\n     URL transmission is on");
        out.add("\n       Interval:");
        out.add(caption.text_interval.view());
        out.add("\n       Text String:");
        for (const auto* text :
             {&caption.text_str1, &caption.text_str2, &caption.text_str3, &caption.text_str4}) {
            out.add("\n       ");
            out.add(text->view());
        }
    }
    out.add(caption.parity_check.contains("ON") ? "\n     Modem parity check is on"
                                                : "\n     Modem parity check is off");
}

// The WST and IDL sections: one shape, each with its own record.
void wstSection(ReportWriter& out, std::string_view heading, ModuleKind kind) {
    const ModuleSettings& module = out.module(kind);
    out.add(heading);
    out.waveform(module);
    bertLines(out, module, "Field");
    bertFrames(out, module);
}

void moduleSections(ReportWriter& out, std::uint32_t enabled) {
    if ((enabled & (kNdbsBit | kBridgeBit)) != 0) {
        const ModuleSettings& nabts = out.module(ModuleKind::NDBS);
        out.add("\n\nNABTS Configuration");
        out.waveform(nabts);
        bertLines(out, nabts, "Field ");
        bertFrames(out, nabts);
    }
    if ((enabled & kWinkBit) != 0) {
        const ModuleSettings& wink = out.module(ModuleKind::WINK);
        out.add("\n\nWINK Configuration");
        out.waveform(wink);
        bertLines(out, wink, "Field");
        out.add("\n     BERT Frames: 0x3fffffff");
    }
    if ((enabled & kVitcBit) != 0) {
        vitcSection(out);
    }
    if ((enabled & kJttxBit) != 0) {
        out.add("\n\nJapanese Teletext Encoder Software");
        out.waveform(out.module(ModuleKind::JTTX));
    }
    if ((enabled & kCaptionBit) != 0) {
        captionSection(out);
    }
    if ((enabled & kWdbsBit) != 0) {
        wstSection(out, "\n\nWDBS Configuration", ModuleKind::WDBS);
    }
    if ((enabled & kIdlBit) != 0) {
        wstSection(out, "\n\nWST IDLA / IDLB Configuration", ModuleKind::WDBS2);
    }
    if ((enabled & kBrandelBit) != 0) {
        const ModuleSettings& brandel = out.module(ModuleKind::BRDL);
        out.add("\n\nBrandel Encoder Software");
        out.waveform(brandel);
        bertLines(out, brandel, "Field ");
        bertFrames(out, brandel);
        out.add("\n     Network ID: ");
        out.add(brandel.networkID.view());
    }
    if ((enabled & kUniversalBit) != 0) {
        out.add("\n\nUniversal Encoder Software");
        out.add("\n     Available Waveforms");
        for (const UniversalWaveform& wave : out.params().universal.entries) {
            if (wave.wave.contains(".wfm")) {
                out.add("\n     ");
                out.add(wave.wave.view());
            }
        }
    }
}

void insertLines(ReportWriter& out, const StreamSettings& stream) {
    out.lineList("     Insert Lines Field1:", stream.field1Lines.view(), VideoField::One);
    out.lineList("     Insert Lines Field2:", stream.field2Lines.view(), VideoField::Two);
}

void frames(ReportWriter& out, const StreamSettings& stream) {
    out.add("\n     Frames: ");
    out.add(stream.frames.view());
}

void byteSync(ReportWriter& out, const StreamSettings& stream) {
    out.add("\n     Byte Sync: " + upperHex2(stream.byteSync));
}

void priority(ReportWriter& out, const StreamSettings& stream) {
    out.add("\n     Priority: " + decimal(stream.priority));
}

// The module lines of the stream on one source.
void streamLines(ReportWriter& out, const StreamSettings& stream) {
    const std::uint32_t mode = parseBase0(stream.mode.view());
    const std::uint32_t lowByte = mode & 0xFF;
    const std::string encodeMode =
        "\n     Encode Mode: " + std::string(entry(kEncodeModes, lowByte));
    const std::string pacing =
        (mode & kDataPacingModeBit) != 0 ? "\n     Data pacing: ON" : "\n     Data pacing: OFF";
    switch (stream.streamType) {
        case kNdbsBit:
        case kWinkBit:
            byteSync(out, stream);
            out.add("\n     Packet Address: ");
            out.add(lowByte == kNoPacketAddressMode ? std::string_view("---")
                                                    : stream.packetAddress.view());
            priority(out, stream);
            out.add(encodeMode);
            out.add(pacing);
            insertLines(out, stream);
            frames(out, stream);
            break;
        case kBridgeBit:
            byteSync(out, stream);
            priority(out, stream);
            out.add("\n     Capture Packet Address: ");
            out.add(out.params().bridge.capturePA.view());
            out.add("\n     Capture Mode: ");
            out.add(entry(kBridgeCaptureModes, out.params().bridge.capturemode));
            out.add("\n     Insert Packet Address: ");
            out.add(stream.packetAddress.view());
            out.add("\n     Insert Mode: ");
            out.add(entry(kBridgeInsertModes, lowByte));
            insertLines(out, stream);
            frames(out, stream);
            break;
        case kJttxBit:
            priority(out, stream);
            insertLines(out, stream);
            frames(out, stream);
            break;
        case kCaptionBit:
            out.add("\n     Priority: Highest");
            out.add((mode & kCaptionXdsModeBit) != 0 ? "\n     Mode: XDS" : "\n     Mode: Caption");
            out.add((mode & kCaptionFieldMarkedModeBit) != 0 ? "\n     Field marked input is on"
                                                             : "\n     Field marked input is off");
            out.add("\n     Echo: ");
            out.add(stream.echo.view());
            insertLines(out, stream);
            break;
        case kWdbsBit:
            byteSync(out, stream);
            out.add("\n     Packet Address: ");
            out.add(stream.packetAddress.view());
            priority(out, stream);
            out.add(encodeMode);
            out.add(pacing);
            insertLines(out, stream);
            frames(out, stream);
            break;
        case kBrandelBit:
            out.add("\n     Priority: Highest");
            insertLines(out, stream);
            frames(out, stream);
            break;
        case kIdlBit:
            if (lowByte != kNoByteSyncMode) {
                byteSync(out, stream);
            }
            if (lowByte == kBundleFecMode || lowByte == kTransparentMode) {
                out.add("\n     Packet Address: ");
                out.add(stream.packetAddress.view());
            } else {
                out.add("\n     Packet Address: none");
            }
            priority(out, stream);
            out.add(encodeMode);
            out.add(pacing);
            insertLines(out, stream);
            frames(out, stream);
            if (lowByte == kIdlFormatBMode) {
                out.add("\n     Auxillary Address: " + decimal(stream.auxAddress));
                out.add("\n     PMAG: ");
                out.add(stream.pmag.view());
                out.add("\n     Packet address group: " + decimal(stream.group));
                out.add(stream.kelvraFEC == 1 ? "\n     Kelvra FEC: ON" : "\n     Kelvra FEC: OFF");
            }
            break;
        case kUniversalBit:
            priority(out, stream);
            insertLines(out, stream);
            frames(out, stream);
            out.add(pacing);
            out.add("\n     Waveform: ");
            out.add(stream.waveform.view());
            out.add("\n     Start Offset: ");
            out.add(stream.startTime.view());
            out.add("\n     Amplitude: ");
            out.add(stream.amplitude.view());
            out.add("\n     Fixed Bytes: " + decimal(stream.fixedBytes));
            out.add("\n     Fixed Header: ");
            out.add(stream.fixedHeader.view());
            out.add(stream.protocol == 1 ? "\n     Protocol: ON" : "\n     Protocol: OFF");
            break;
        case kVitcBit:
            out.add("\n     Priority: Highest");
            break;
        default:
            break;
    }
}

std::string_view flowControl(std::int16_t flowCntrl) {
    switch (flowCntrl) {
        case -1:
            return "Hardware";
        case 1:
            return "Software";
        default:
            return "None";
    }
}

void dataSource(ReportWriter& out, int source) {
    const StreamSettings& stream = streamSettingsFor(out.params(), source);
    out.add("\n\n");
    out.add(kSourceNames[static_cast<std::size_t>(source)]);
    if (stream.streamType == 0) {
        out.add("\n     Stream Type: Not Used");
        return;
    }
    out.add("\n     Stream Type: ");
    out.add(streamTypeName(stream.streamType));
    streamLines(out, stream);
    if (source >= DataSource::PORTA && source <= DataSource::TTX645 &&
        stream.streamType != kCaptionOutputStreamType) {
        out.add("\n     Baud: ");
        out.add(stream.baud.view());
        out.add("\n     COM port Setup: " + firstCharacter(stream.parity.view()) +
                decimal(stream.stopBits) + decimal(stream.wordSize));
        out.add("\n     Flow Control: ");
        out.add(flowControl(stream.flowCntrl));
    }
    if (source >= DataSource::LAN1 && source <= DataSource::LAN8) {
        out.add("\n     Port: " + decimal(stream.LANport));
    }
}

// The report is a text file of the encoder's DOS world: every line end is CR LF.
std::string withCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

}  // namespace

ReportOptions reportOptions(const Settings& settings) {
    const EncoderOptions encoder = settings.encoderOptions();
    ReportOptions options;
    options.fieldOutput = encoder.fieldOutput;
    options.kvx5CharOut = encoder.kvx5CharOut;
    options.keepalive = encoder.keepalive;
    // The caption block reads it into ten bytes; the report shows what the encoder was sent.
    options.captionPause = settings.read("caption_pause", "1350", 10);
    return options;
}

std::string configReport(const Parameters& params, const ReportOptions& options,
                         const std::tm& savedAt) {
    const EncoderSettings& encoder = params.encoder;
    ReportWriter out(params);
    head(out, savedAt);
    identity(out, encoder);
    if (encoder.encType == 1) {
        network(out, encoder, options);
    }
    moduleCounts(out, encoder);
    generalSetup(out, encoder);
    moduleSections(out, modulesEnabledMask(encoder));
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        dataSource(out, source);
    }
    out.add("\n\f");
    return withCrLf(out.text());
}

std::tm localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::optional<std::string> writeConfigReport(const std::filesystem::path& home,
                                             std::string_view report) {
    const std::filesystem::path file = home / kConfigReportFileName;
    if (replaceFileAtomically(file, report)) {
        return std::nullopt;
    }
    const int error = errno;
    return file.string() + " was not written: " + std::generic_category().message(error);
}

std::optional<std::string> saveConfigReport(const Session& session) {
    return writeConfigReport(
        session.home,
        configReport(session.params, reportOptions(session.settings), localTimeNow()));
}

}  // namespace kvx
