/*
 * Produces the KVX.CFG text report of an encoder configuration from the session's Parameters. A
 * ReportWriter layers access to those Parameters over the shared ReportText formatter, and free
 * helpers each append one section to it. configReport writes the sections in a fixed order: head,
 * identity, the network only for encType 1, module counts, general setup, a section for each
 * enabled module, then every data source from LAN1 through BTEST. saveConfigReport gathers the
 * varlon.ini options and the local time, then hands the text to writeConfigReport, which replaces
 * the file in one step.
 */
#include "report/config_report.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "protocol/conversions.h"
#include "report/report_text.h"

namespace kvx {
namespace {

using report::decimal;
using report::entry;

// The module bits come from moduleBit, so a stream's streamType can be matched against them
// directly in streamLines' switch.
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

// Stream mode bit: the caption stream's field-marked input.
constexpr std::uint32_t kCaptionFieldMarkedModeBit = 0x800;

// Low bytes of a stream's mode with a meaning of their own.
constexpr std::uint32_t kNoPacketAddressMode = 5;  // NABTS/WINK "33 Byte Transparent"
// Each of these is compared only with the low byte of a stream's parsed mode, never with the whole
// mode.
constexpr std::uint32_t kNoByteSyncMode = 6;       // IDL
constexpr std::uint32_t kBundleFecMode = 7;        // IDL packet address modes: 7 and 8
constexpr std::uint32_t kTransparentMode = 8;

// The VITC insert lines the encoder takes, as offsets into the insertion window.
constexpr int kLastVitcInsertLine = 17;

// streamTypeName compares these entries exactly with a stream's type, so a type that matches no
// entry is reported as kUnknown.
constexpr std::array<report::StreamTypeName, 13> kStreamTypeNames{{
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

// Indexed by the bridge's capturemode through entry.
constexpr std::array<std::string_view, 6> kBridgeCaptureModes{
    "28 Byte transparent", "27 Byte transparent", "Transparent Mode",
    "30 Byte Transparent", "8-Bit Packet FEC",    "8-Bit Bundle FEC",
};

// Indexed by the low byte of a bridge stream's mode through entry.
constexpr std::array<std::string_view, 8> kBridgeInsertModes{
    "30 Byte Transparent", "8-Bit Packet FEC", "8-Bit Bundle FEC",    "28 Byte transparent",
    "27 Byte transparent", "Transparent Mode", "30 Byte Transparent", "8-Bit Packet FEC",
};

// Indexed by params.vchip.vchipSystem through entry.
constexpr std::array<std::string_view, 5> kVchipSystems{
    "none", "MPAA", "TVPG", "Canadian English", "Canadian French",
};

// Pads to at least two uppercase hex digits without truncating, so 0x7 gives "07" and 0x1AB gives
// "1AB".
std::string upperHex2(std::uint32_t value) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%02X", static_cast<unsigned>(value));
    return text.data();
}

// The first character of a text, as "%c" writes it; nothing at all for an empty text, whose
// first character would be its terminator.
std::string firstCharacter(std::string_view text) {
    return std::string(text.substr(0, 1));
}

// Gives the section helpers both the formatter and the Parameters. The line mode is 625 only when
// line625 is exactly 1, and insertion masks are parsed with parseBase0.
class ReportWriter : public report::ReportText {
  public:
    explicit ReportWriter(const Parameters& params)
        : ReportText(params.encoder.line625 == 1, params.encoder.insertBlock.view(), parseBase0),
          params_(params) {}

    // Keeps a reference only, so the Parameters must outlive the writer; configReport's own
    // argument does.
    const Parameters& params() const { return params_; }
    // Dereferences what moduleSettingsFor returns, so it relies on params holding settings for the
    // kind asked for.
    const ModuleSettings& module(ModuleKind kind) const {
        return *moduleSettingsFor(params_, kind);
    }

  private:
    const Parameters& params_;
};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Called only for an encoder whose encType is 1. The KVX5 timing line appears only when the
// optional holds a value, and keepalives count as disabled when "OFF" appears anywhere in the
// setting.
void network(ReportWriter& out, const EncoderSettings& encoder, const ReportOptions& options) {
    out.networkAddress(encoder.ipnum.view(), encoder.netmask.view());
    out.add("\n     DHCP     : ");
    out.add(encoder.dhcp.view());
    if (options.general.kvx_teletext_field_output != 0) {
        out.add("\n     Teletext Field Marking has been turned on");
    }
    if (options.general.kvx5_char_out) {
        out.add("\n     KVX5 timing number " + decimal(*options.general.kvx5_char_out));
    }
    // Only a pause other than the encoder's own is reported.
    if (options.captionPause != kDefaultCaptionPause) {
        out.add("\n     Caption Pause Interval is set to " + decimal(options.captionPause));
    }
    if (contains(options.general.keepalive, "OFF")) {
        out.add("\n     KeepAlive Packets Have Been Disabled");
    }
}

// The ten counts are listed in this order whatever modules are enabled.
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
    out.moduleCounts(counts);
}

// The video format and insertion block are shown for a KVX5, for revision 'B' or later by
// character order, or for software whose part number starts with "47-317".
void generalSetup(ReportWriter& out, const EncoderSettings& encoder) {
    out.generalSetup(
        encoder.isKvx5 == 1 || encoder.Rev >= 'B' || encoder.software.view().starts_with("47-317"),
        encoder.auxLinesField1.view(), encoder.auxLinesField2.view());
}

// An enabled value of 0 prints only the "off" line. Any other value gets the heading and
// amplitude, but only exactly 1 goes on to the start time, user data and insert lines.
void vitcSection(ReportWriter& out) {
    const ModuleSettings& vitc = out.module(ModuleKind::VITC);
    if (vitc.vitc_enabled == 0) {
        out.add("\n     VITC insertion is off");
        return;
    }
    out.add("\n\nVITC Configuration");
    out.amplitude(vitc.amplitude.view());
    if (vitc.vitc_enabled != 1) {
        return;
    }
    // In 625-line mode the start time is measured from the 625-line nominal values.
    if (out.line625()) {
        out.startTime(vitc.startTime.view(), vitc.nominalStart625.view(),
                      vitc.actualNominalStart625.view());
    } else {
        out.startTime(vitc.startTime.view(), vitc.nominalStart.view(),
                      vitc.actualNominalStart.view());
    }
    // Each user byte is printed in lowercase hex without padding, so 0x0A prints as "a".
    const std::array<std::uint8_t, 8> users{vitc.user1, vitc.user2, vitc.user3, vitc.user4,
                                            vitc.user5, vitc.user6, vitc.user7, vitc.user8};
    for (std::size_t i = 0; i < users.size(); ++i) {
        out.add("\n     User Data " + std::to_string(i + 1) + ": " + report::lowerHex(users[i]) +
                " ");
    }
    // Insert lines are offsets 0 to 17 past the line-mode base. For example, in 525-line mode with
    // insertion block 2, offset 3 prints windowLine(11), which is 2×8+11=27. A value below 0 or
    // above 17 prints "None".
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
    // The switch counts as on when its text contains "ON" anywhere. When it is off, neither the
    // values nor the spacing line are written.
    if (!on.contains("ON")) {
        out.add("\n     Constant " + std::string(what) + " transmission is off");
        return;
    }
    out.add("\n     Constant " + std::string(what) + " transmission is on");
    out.add(valueLines);
    out.add("\n       Spacing:" + decimal(repeat) + " seconds");
}

// After the caption head, the four constant items follow in a fixed order: Vchip, network ID,
// station ID, then TSID. Each uses its own repeat from params.captionRepeats, and the URL and
// parity lines come last.
void captionSection(ReportWriter& out) {
    const ModuleSettings& caption = out.module(ModuleKind::CAP);
    const Parameters& params = out.params();
    out.captionHead(caption);
    // The output port's marking, after its field.
    if (!caption.outPort.contains("-1")) {
        out.add("\n     Output Marking: ");
        out.add(caption.marked.view());
    }
    // The Vchip values come from params.vchip, while the other three items take their values from
    // the caption module's own settings.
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
    out.captionUrl(caption);
    out.add(caption.parity_check.contains("ON") ? "\n     Modem parity check is on"
                                                : "\n     Modem parity check is off");
}

// Sections follow this fixed order, not the order of the mask bits.
void moduleSections(ReportWriter& out, std::uint32_t enabled) {
    // One NABTS section covers NDBS, the bridge, or both, and always reads the NDBS settings. Its
    // label "Field " keeps a trailing space that the other bert sections do not have.
    if ((enabled & (kNdbsBit | kBridgeBit)) != 0) {
        out.bertSection("\n\nNABTS Configuration", out.module(ModuleKind::NDBS), "Field ");
    }
    if ((enabled & kWinkBit) != 0) {
        out.winkSection(out.module(ModuleKind::WINK));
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
        out.bertSection("\n\nWDBS Configuration", out.module(ModuleKind::WDBS), "Field");
    }
    if ((enabled & kIdlBit) != 0) {
        out.bertSection("\n\nWST IDLA / IDLB Configuration", out.module(ModuleKind::WDBS2),
                        "Field");
    }
    if ((enabled & kBrandelBit) != 0) {
        out.brandelSection(out.module(ModuleKind::BRDL));
    }
    if ((enabled & kUniversalBit) != 0) {
        out.add("\n\nUniversal Encoder Software");
        out.add("\n     Available Waveforms");
        // Lists only the universal entries whose wave name contains ".wfm".
        for (const UniversalWaveform& wave : out.params().universal.entries) {
            if (wave.wave.contains(".wfm")) {
                out.add("\n     ");
                out.add(wave.wave.view());
            }
        }
    }
}

void byteSync(ReportWriter& out, const StreamSettings& stream) {
    out.add("\n     Byte Sync: " + upperHex2(stream.byteSync));
}

// The module lines of the stream on one source.
void streamLines(ReportWriter& out, const StreamSettings& stream) {
    // The mode is parsed base 0, and its low byte selects the sub-mode. streamType is matched
    // exactly, so a type equal to none of the module bits, such as one with several bits set, adds
    // no module lines.
    const std::uint32_t mode = parseBase0(stream.mode.view());
    const std::uint32_t lowByte = mode & 0xFF;
    switch (stream.streamType) {
        case kNdbsBit:
        case kWinkBit:
            byteSync(out, stream);
            out.add("\n     Packet Address: ");
            // In mode 5 the packet address is shown as "---" whatever the stream holds.
            out.add(lowByte == kNoPacketAddressMode ? std::string_view("---")
                                                    : stream.packetAddress.view());
            out.priority(stream.priority);
            out.encodeMode(mode);
            out.insertLines(stream);
            out.frames(stream);
            break;
        case kBridgeBit:
            byteSync(out, stream);
            out.priority(stream.priority);
            // The capture address and capture mode belong to the bridge record in params, not to
            // this stream.
            out.capturePacketAddress(out.params().bridge.capturePA.view());
            out.add("\n     Capture Mode: ");
            out.add(entry(kBridgeCaptureModes, out.params().bridge.capturemode));
            out.add("\n     Insert Packet Address: ");
            out.add(stream.packetAddress.view());
            out.add("\n     Insert Mode: ");
            out.add(entry(kBridgeInsertModes, lowByte));
            out.insertLines(stream);
            out.frames(stream);
            break;
        case kJttxBit:
            out.priority(stream.priority);
            out.insertLines(stream);
            out.frames(stream);
            break;
        case kCaptionBit:
            out.add("\n     Priority: Highest");
            // For caption streams the mode's flag bits are tested; its low byte is not used.
            out.add((mode & kCaptionXdsModeBit) != 0 ? "\n     Mode: XDS" : "\n     Mode: Caption");
            out.add((mode & kCaptionFieldMarkedModeBit) != 0 ? "\n     Field marked input is on"
                                                             : "\n     Field marked input is off");
            out.add("\n     Echo: ");
            out.add(stream.echo.view());
            out.insertLines(stream);
            break;
        case kWdbsBit:
            byteSync(out, stream);
            out.add("\n     Packet Address: ");
            out.add(stream.packetAddress.view());
            out.priority(stream.priority);
            out.encodeMode(mode);
            out.insertLines(stream);
            out.frames(stream);
            break;
        case kBrandelBit:
            out.add("\n     Priority: Highest");
            out.insertLines(stream);
            out.frames(stream);
            break;
        case kIdlBit:
            // An IDL stream in mode 6 has no byte sync line. Only modes 7 and 8 show the stream's
            // packet address; every other mode prints "none".
            if (lowByte != kNoByteSyncMode) {
                byteSync(out, stream);
            }
            if (lowByte == kBundleFecMode || lowByte == kTransparentMode) {
                out.add("\n     Packet Address: ");
                out.add(stream.packetAddress.view());
            } else {
                out.add("\n     Packet Address: none");
            }
            out.priority(stream.priority);
            out.encodeMode(mode);
            out.insertLines(stream);
            out.frames(stream);
            // Only the format B low byte adds the auxiliary address, PMAG, group and Kelvra FEC
            // lines.
            if (lowByte == report::kIdlFormatBMode) {
                out.add("\n     Auxillary Address: " + decimal(stream.auxAddress));
                out.add("\n     PMAG: ");
                out.add(stream.pmag.view());
                out.idlFormatB(stream.group, stream.kelvraFEC == 1);
            }
            break;
        case kUniversalBit:
            out.priority(stream.priority);
            out.insertLines(stream);
            out.frames(stream);
            out.dataPacing(mode);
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

// Maps -1 to hardware and 1 to software; every other value, 0 included, reads as None.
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

// The title is indexed from LAN1, so kSourceTitles must cover every source up to BTEST. A stream
// type of 0 prints "Not Used" and nothing else.
void dataSource(ReportWriter& out, int source) {
    const StreamSettings& stream = streamSettingsFor(out.params(), source);
    const std::string_view title =
        report::kSourceTitles[static_cast<std::size_t>(source - DataSource::LAN1)];
    if (stream.streamType == 0) {
        out.sourceHeading(title, "Not Used");
        return;
    }
    out.sourceHeading(title, report::streamTypeName(kStreamTypeNames, stream.streamType));
    streamLines(out, stream);
    // Serial settings appear only for sources from PORTA through TTX645 and not for the caption
    // output stream. For example, parity "None", 1 stop bit and 8-bit words give "COM port Setup:
    // N18"; an empty parity contributes no character.
    if (source >= DataSource::PORTA && source <= DataSource::TTX645 &&
        stream.streamType != kCaptionOutputStreamType) {
        out.add("\n     Baud: ");
        out.add(stream.baud.view());
        out.add("\n     COM port Setup: " + firstCharacter(stream.parity.view()) +
                decimal(stream.stopBits) + decimal(stream.wordSize));
        out.add("\n     Flow Control: ");
        out.add(flowControl(stream.flowCntrl));
    }
    // Only sources LAN1 through LAN8 have a LAN port line.
    if (source >= DataSource::LAN1 && source <= DataSource::LAN8) {
        out.add("\n     Port: " + decimal(stream.LANport));
    }
}

}  // namespace

// The caption pause is taken from the caption upload values computed from the CAP module's
// settings together with the varlon.ini upload options.
ReportOptions reportOptions(const Settings& settings, const Parameters& params) {
    ReportOptions options;
    options.general = generalBlockOptions(params.encoder, settings.encoderOptions());
    options.captionPause = captionUploadValues(*moduleSettingsFor(params, ModuleKind::CAP),
                                               settings.captionUploadOptions())
                               .caption_pause;
    return options;
}

// The sections are appended in the order the report reads. finished then adds the closing form
// feed and turns every LF into CR LF.
std::string configReport(const Parameters& params, const ReportOptions& options,
                         const std::tm& savedAt) {
    const EncoderSettings& encoder = params.encoder;
    ReportWriter out(params);
    out.head(KVX_VERSION, savedAt);
    out.identity(encoder.encoderType.view(), encoder.software.view(), encoder.Rev,
                 encoder.serialNumber.view());
    if (encoder.encType == 1) {
        network(out, encoder, options);
    }
    moduleCounts(out, encoder);
    generalSetup(out, encoder);
    moduleSections(out, modulesEnabledMask(encoder));
    // Walks every source number from LAN1 through BTEST, including unused ones, which print "Not
    // Used".
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        dataSource(out, source);
    }
    return out.finished();
}

// localtime_r fills this local tm rather than a shared static one.
std::tm localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::optional<std::string> writeConfigReport(const std::filesystem::path& home,
                                             std::string_view report) {
    // The file always goes into home under the fixed name KVX.CFG.
    const std::filesystem::path file = home / kConfigReportFileName;
    if (replaceFileAtomically(file, report)) {
        return std::nullopt;
    }
    // Reads errno at once, before building the message can change it.
    const int error = errno;
    return file.string() + " was not written: " + std::generic_category().message(error);
}

// Takes the options and the time at the moment of the call, so the report reflects the session as
// it stands now.
std::optional<std::string> saveConfigReport(const Session& session) {
    return writeConfigReport(
        session.home, configReport(session.params, reportOptions(session.settings, session.params),
                                   localTimeNow()));
}

}  // namespace kvx
