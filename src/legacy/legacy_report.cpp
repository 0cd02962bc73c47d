#include "legacy/legacy_report.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>

#include "legacy/uip.h"
#include "protocol/conversions.h"
#include "protocol/records.h"
#include "report/config_report.h"

namespace kvx::legacy {

namespace {

// The unit of the start times: "µs" in code page 437, which the technicians' printers use.
constexpr char kMicroSign = '\xE6';

// Amplitudes are 0-255 for 0-100 IRE; start times step in 74.07 ns.
constexpr double kIrePerStep = 0.3921568627450981;
constexpr double kMicrosecondsPerStep = 0.07407;

// What a look-up writes for a number outside its list.
constexpr std::string_view kUnknown = "Unknown";

constexpr std::uint32_t kNdbsBit = legacyBit(LegacyModule::NDBS);
constexpr std::uint32_t kBridgeBit = legacyBit(LegacyModule::NABRIDGE);
constexpr std::uint32_t kJttxBit = legacyBit(LegacyModule::JTTX);
constexpr std::uint32_t kCaptionBit = legacyBit(LegacyModule::CAP);
constexpr std::uint32_t kWdbsBit = legacyBit(LegacyModule::WDBS);
constexpr std::uint32_t kBrandelBit = legacyBit(LegacyModule::BRDL);
constexpr std::uint32_t kWinkBit = legacyBit(LegacyModule::WINK);
constexpr std::uint32_t kIdlBit = legacyBit(LegacyModule::WDBS2);

// Stream mode bits: data pacing, and the caption stream's XDS data.
constexpr std::uint32_t kDataPacingModeBit = 0x100;
constexpr std::uint32_t kCaptionXdsModeBit = 0x400;
// The IDL stream's format B, which carries a packet address group and Kelvra FEC.
constexpr std::uint32_t kIdlFormatBMode = 9;

// The header line shows the first five header bytes the record holds.
constexpr std::size_t kHeaderBytesShown = 5;

constexpr std::array<std::string_view, kPortCount> kPortTitles{
    "LAN 1", "LAN 2", "LAN 3", "LAN 4", "LAN 5", "LAN 6",  "LAN 7",
    "LAN 8", "PORTA", "PORTB", "PORTC", "MODEM", "TTX645", "BTEST",
};

struct StreamTypeName {
    std::uint32_t bits;
    std::string_view name;
};
constexpr std::array<StreamTypeName, 10> kStreamTypeNames{{
    {kNdbsBit, "NABTS Data Broadcast Software"},
    {kUipStreamType, "Universal Inserter Protocol"},
    {kBridgeBit, "NABTS Data Bridge Software"},
    {kJttxBit, "Japanese Teletext Encoder"},
    {kCaptionBit, "Closed Caption Encoder"},
    {kWdbsBit, "WDBS Data Broadcast Software"},
    {kBrandelBit, "Brandel Encoder"},
    {kWinkBit, "WINK Data Broadcast Software"},
    {kIdlBit, "WST IDLA / IDLB Software"},
    {kCaptionOutputStreamType, "Caption Output Stream"},
}};

constexpr std::array<std::string_view, 10> kEncodeModes{
    "30 Byte Transparent", "8-Bit Packet FEC",    "8-Bit Bundle FEC",    "28 Byte Transparent",
    "27 Byte Transparent", "33 Byte Transparent", "45 Byte Transparent", "Bundle FEC",
    "Transparent",         "IDL Format B",
};

// The caption module's numbering of its output ports.
constexpr std::array<std::string_view, 13> kCaptionOutputPorts{
    "none",  "PORTA", "PORTB", "PORTC", "none",  "LAN 1", "LAN 2",
    "LAN 3", "LAN 4", "LAN 5", "LAN 6", "LAN 7", "LAN 8",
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

class LegacyReportWriter {
  public:
    explicit LegacyReportWriter(const LegacyRecords& records)
        : records_(records),
          line625_(records.general.line625 == 1),
          block_(parseBase0(records.general.insertBlock.view())) {}

    const std::string& text() const { return text_; }
    const LegacyRecords& records() const { return records_; }
    bool line625() const { return line625_; }

    void add(std::string_view text) { text_ += text; }

    // "\n" and `label`, then the number of every line of the hexadecimal `mask`, lowest first:
    // lines of the insertion window, or for a UIP stream its own lines 10 to 25.
    void lineList(std::string_view label, std::string_view mask, VideoField field,
                  bool uipLines = false) {
        add("\n");
        add(label);
        const std::uint32_t bits = parseHex(mask);
        const int first = firstWindowLine(line625_, block_, field);
        for (int bit = 0; bit < 32; ++bit) {
            if (((bits >> bit) & 1u) != 0) {
                add(" " + decimal(uipLines ? uipLine(line625_, field, bit)
                                           : static_cast<std::int64_t>(first) + bit));
            }
        }
    }

    void waveform(const ModuleGeneral& module) {
        const double ire =
            static_cast<std::int32_t>(parseBase0(module.amplitude.view())) * kIrePerStep;
        add("\n     Waveform Amplitude: " + fixed(ire, 1) + " IRE");
        const std::int64_t steps =
            static_cast<std::int64_t>(
                static_cast<std::int32_t>(parseBase0(module.startTime.view()))) -
            static_cast<std::int32_t>(parseBase0(module.nominalStart.view()));
        const double start = static_cast<double>(steps) * kMicrosecondsPerStep +
                             decimalFraction(module.actualNominalStart.view());
        add("\n     Waveform Start Time: " + fixed(start, 2, 5) + " " + kMicroSign + "s");
    }

    // The line `offset` lines after the start of the insertion block: B * 8 + `offset`.
    std::string windowLine(std::int64_t offset) const {
        return decimal(static_cast<std::int64_t>(block_) * 8 + offset);
    }

  private:
    const LegacyRecords& records_;
    bool line625_;
    std::uint32_t block_;
    std::string text_;
};

void head(LegacyReportWriter& out, const std::tm& savedAt) {
    std::array<char, 96> saved{};
    std::snprintf(saved.data(), saved.size(), "%02d:%02d:%02d, %02d/%02d/%02d", savedAt.tm_hour,
                  savedAt.tm_min, savedAt.tm_sec, savedAt.tm_mon + 1, savedAt.tm_mday,
                  (savedAt.tm_year % 100 + 100) % 100);
    out.add("\n                        KVX Encoder Configuration\n");
    out.add("\nVARLON for windows version ");
    out.add(kLegacyReportVersion);
    out.add("\nSaved: ");
    out.add(saved.data());
}

void identity(LegacyReportWriter& out) {
    const LegacyRecords& records = out.records();
    out.add("\n\n");
    out.add(records.status.identity.view());
    out.add("\n     Software Part Number: ");
    out.add(records.general.software.view());
    out.add("  Rev. ");
    if (records.general.rev != 0) {
        out.add(std::string_view(&records.general.rev, 1));
    }
    out.add("\n     Software Serial: ");
    out.add(records.status.number.view());
    // LAN1's record carries the network settings of a LAN encoder.
    if (records.status.lan) {
        const PortRecord& lan1 = records.ports[kLan1];
        out.add("\n     IP number: ");
        out.add(lan1.ipnum.view());
        out.add("\n     netmask  : ");
        out.add(lan1.netmask.view());
    }
}

void moduleCounts(LegacyReportWriter& out) {
    const LegacyStatus& status = out.records().status;
    const std::array<std::pair<std::string_view, int>, 9> counts{{
        {"NDBS", status.NDBSstreams},
        {"NABTS Bridge", status.BRIDGEstreams},
        {"UIP", status.UIPstreams},
        {"J_TTX", status.JTTXstreams},
        {"Caption", status.CCstreams},
        {"WDBS", status.WDBSstreams},
        {"WST IDLA / IDLB", status.WDBS2streams},
        {"WINK", status.WINKstreams},
        {"Brandel", status.BRDLstreams},
    }};
    for (const auto& [name, count] : counts) {
        out.add("\n     ");
        out.add(name);
        out.add(" Modules: " + decimal(count));
    }
}

// The video format and the insertion block where the encoder's software has them: a KVX5, a
// revision B or later, or the 47-317 software.
void generalSetup(LegacyReportWriter& out) {
    const LegacyRecords& records = out.records();
    const LegacyGeneral& general = records.general;
    out.add("\n\nGeneral Encoder Setup");
    if (records.status.encoderType == EncoderModel::KVX5 || general.rev >= 'B' ||
        general.software.view().starts_with("47-317")) {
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
    out.lineList("     Auxiliary Lines Field 1:", general.auxLinesField1.view(), VideoField::One);
    out.lineList("     Auxiliary Lines Field 2:", general.auxLinesField2.view(), VideoField::Two);
}

// The BERT lines of a module, with the spelling of its labels ("Field 1" or "Field1").
void bertLines(LegacyReportWriter& out, const ModuleGeneral& module, std::string_view fieldWord) {
    out.lineList("     BERT Lines " + std::string(fieldWord) + "1:", module.BERTLinesField1.view(),
                 VideoField::One);
    out.lineList("     BERT Lines " + std::string(fieldWord) + "2:", module.BERTLinesField2.view(),
                 VideoField::Two);
}

void bertFrames(LegacyReportWriter& out, const ModuleGeneral& module) {
    out.add("\n     BERT Frames: ");
    out.add(module.BERTFrames.view());
}

// The caption module as the legacy records keep it: no output marking, constant data or parity
// check of the current software.
void captionSection(LegacyReportWriter& out) {
    const ModuleGeneral& caption = out.records().module(LegacyModule::CAP);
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
    }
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
}

void moduleSections(LegacyReportWriter& out, std::uint32_t enabled) {
    const LegacyRecords& records = out.records();
    if ((enabled & (kNdbsBit | kBridgeBit)) != 0) {
        const ModuleGeneral& nabts = records.module(LegacyModule::NDBS);
        out.add("\n\nNABTS Configuration");
        out.waveform(nabts);
        bertLines(out, nabts, "Field ");
        bertFrames(out, nabts);
    }
    if ((enabled & kWinkBit) != 0) {
        const ModuleGeneral& wink = records.module(LegacyModule::WINK);
        out.add("\n\nWINK Configuration");
        out.waveform(wink);
        bertLines(out, wink, "Field");
        out.add("\n     BERT Frames: 0x3fffffff");
    }
    if ((enabled & kJttxBit) != 0) {
        out.add("\n\nJapanese Teletext Encoder Software");
        out.waveform(records.module(LegacyModule::JTTX));
    }
    if ((enabled & kCaptionBit) != 0) {
        captionSection(out);
    }
    if ((enabled & kWdbsBit) != 0) {
        const ModuleGeneral& wst = records.module(LegacyModule::WDBS);
        out.add("\n\nWDBS Configuration");
        out.waveform(wst);
        bertLines(out, wst, "Field");
        bertFrames(out, wst);
    }
    if ((enabled & kIdlBit) != 0) {
        const ModuleGeneral& idl = records.module(LegacyModule::WDBS2);
        out.add("\n\nWST IDLA / IDLB Configuration");
        out.waveform(idl);
        bertLines(out, idl, "Field");
        bertFrames(out, idl);
    }
    if ((enabled & kBrandelBit) != 0) {
        const ModuleGeneral& brandel = records.module(LegacyModule::BRDL);
        out.add("\n\nBrandel Encoder Software");
        out.waveform(brandel);
        bertLines(out, brandel, "Field ");
        bertFrames(out, brandel);
        out.add("\n     Network ID: ");
        out.add(brandel.networkID.view());
    }
    if ((enabled & kUipStreamType) != 0) {
        const ModuleGeneral& uip = records.module(LegacyModule::UIP);
        out.add("\n\nUIP Configuration");
        out.waveform(uip);
        out.add("\n     Waveform: ");
        out.add(uip.waveform.view());
    }
}

// The lines of the stream on one port, in the order of the legacy report; which of them a stream
// has follows its module, as in the current configurator's report. The legacy records keep no
// byte sync or packet address of their own: those are part of the header bytes.
void streamLines(LegacyReportWriter& out, const PortRecord& port) {
    const std::uint32_t type = port.streamType;
    const std::uint32_t mode = parseBase0(port.mode.view());
    const std::uint32_t lowByte = mode & 0xFF;
    const bool highest = type == kCaptionBit || type == kBrandelBit;
    out.add(highest ? "\n     Priority: Highest" : "\n     Priority: " + decimal(port.priority));
    if (type == kCaptionBit) {
        out.add((mode & kCaptionXdsModeBit) != 0 ? "\n     Mode: XDS" : "\n     Mode: Caption");
    }
    const bool uip = type == kUipStreamType;
    out.lineList("     Insert Lines Field1:", port.field1Lines.view(), VideoField::One, uip);
    out.lineList("     Insert Lines Field2:", port.field2Lines.view(), VideoField::Two, uip);
    if (type == kNdbsBit || type == kWinkBit || type == kWdbsBit || type == kIdlBit) {
        out.add("\n     Encode Mode: ");
        out.add(entry(kEncodeModes, lowByte));
        out.add((mode & kDataPacingModeBit) != 0 ? "\n     Data pacing: ON"
                                                 : "\n     Data pacing: OFF");
    }
    if (type != kCaptionBit) {
        out.add("\n     Frames: ");
        out.add(port.frames.view());
    }
    if (port.headerBytes > 0) {
        out.add("\n     Header  :");
        for (std::size_t i = 0; i < port.headerBytes && i < kHeaderBytesShown; ++i) {
            out.add(" " + lowerHex(port.header[i]));
        }
    }
    if (type == kIdlBit && lowByte == kIdlFormatBMode) {
        out.add("\n     Packet address group: " + decimal(port.group));
        out.add(port.kelvrafec == 1 ? "\n     Kelvra FEC: ON" : "\n     Kelvra FEC: OFF");
    }
    if (type == kBridgeBit) {
        out.add("\n     Capture Packet Address: ");
        out.add(out.records().bridge.capturePA.view());
    }
}

// A port record in use: its stream, or its use as the caption module's output.
void portSection(LegacyReportWriter& out, std::size_t index) {
    const PortRecord& port = out.records().ports[index];
    if (port.streamType == 0) {
        return;
    }
    out.add("\n\n");
    out.add(kPortTitles[index]);
    out.add("\n     Stream Type: ");
    const std::string_view name = streamTypeName(port.streamType);
    out.add(name);
    if (port.streamType != kCaptionOutputStreamType && name != kUnknown) {
        streamLines(out, port);
    }
}

}  // namespace

std::string legacyReport(const LegacyRecords& records, const std::tm& savedAt) {
    LegacyReportWriter out(records);
    head(out, savedAt);
    identity(out);
    moduleCounts(out);
    generalSetup(out);
    moduleSections(out, enabledModules(records.status));
    for (std::size_t port = 0; port < kPortCount; ++port) {
        portSection(out, port);
    }
    out.add("\n\f");
    return withCrLf(out.text());
}

std::optional<std::string> saveLegacyReport(const LegacyRecords& records, const Session& session) {
    return writeConfigReport(session.home, legacyReport(records, localTimeNow()));
}

}  // namespace kvx::legacy
