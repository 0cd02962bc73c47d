#include "legacy/legacy_report.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "legacy/uip.h"
#include "protocol/conversions.h"
#include "protocol/records.h"
#include "report/config_report.h"
#include "report/report_text.h"

namespace kvx::legacy {

namespace {

using report::decimal;

constexpr std::uint32_t kNdbsBit = legacyBit(LegacyModule::NDBS);
constexpr std::uint32_t kBridgeBit = legacyBit(LegacyModule::NABRIDGE);
constexpr std::uint32_t kJttxBit = legacyBit(LegacyModule::JTTX);
constexpr std::uint32_t kCaptionBit = legacyBit(LegacyModule::CAP);
constexpr std::uint32_t kWdbsBit = legacyBit(LegacyModule::WDBS);
constexpr std::uint32_t kBrandelBit = legacyBit(LegacyModule::BRDL);
constexpr std::uint32_t kWinkBit = legacyBit(LegacyModule::WINK);
constexpr std::uint32_t kIdlBit = legacyBit(LegacyModule::WDBS2);

static_assert(report::kSourceTitles.size() == kPortCount);

// The header line shows the first five header bytes the record holds.
constexpr std::size_t kHeaderBytesShown = 5;

constexpr std::array<report::StreamTypeName, 10> kStreamTypeNames{{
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

// A line mask's lines in the configurator's 32-bit numbering; bits above them (those of older
// software's masks past the encoder's bit 29) name no line of the video.
std::uint32_t lowLineBits(std::string_view mask) {
    return static_cast<std::uint32_t>(wideLineMask(mask) & 0xFFFFFFFF);
}

class LegacyReportWriter : public report::ReportText {
  public:
    explicit LegacyReportWriter(const LegacyRecords& records)
        : ReportText(records.general.line625 == 1, records.general.insertBlock.view(), lowLineBits),
          records_(records) {}

    const LegacyRecords& records() const { return records_; }

  private:
    const LegacyRecords& records_;
};

void identity(LegacyReportWriter& out) {
    const LegacyRecords& records = out.records();
    out.identity(records.status.identity.view(), records.general.software.view(),
                 records.general.rev, records.status.number.view());
    // LAN1's record carries the network settings of a LAN encoder.
    if (records.status.lan) {
        const PortRecord& lan1 = records.ports[kLan1];
        out.networkAddress(lan1.ipnum.view(), lan1.netmask.view());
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
    out.moduleCounts(counts);
}

// The video format and the insertion block where the encoder's software has them: a KVX5, a
// revision B or later, or the 47-317 software.
void generalSetup(LegacyReportWriter& out) {
    const LegacyRecords& records = out.records();
    const LegacyGeneral& general = records.general;
    out.generalSetup(records.status.encoderType == EncoderModel::KVX5 || general.rev >= 'B' ||
                         general.software.view().starts_with("47-317"),
                     general.auxLinesField1.view(), general.auxLinesField2.view());
}

void moduleSections(LegacyReportWriter& out, std::uint32_t enabled) {
    const LegacyRecords& records = out.records();
    if ((enabled & (kNdbsBit | kBridgeBit)) != 0) {
        out.bertSection("\n\nNABTS Configuration", records.module(LegacyModule::NDBS), "Field ");
    }
    if ((enabled & kWinkBit) != 0) {
        out.winkSection(records.module(LegacyModule::WINK));
    }
    if ((enabled & kJttxBit) != 0) {
        out.add("\n\nJapanese Teletext Encoder Software");
        out.waveform(records.module(LegacyModule::JTTX));
    }
    if ((enabled & kCaptionBit) != 0) {
        // The legacy records keep no output marking, constant data or parity check of the
        // current software.
        const ModuleGeneral& caption = records.module(LegacyModule::CAP);
        out.captionHead(caption);
        out.captionUrl(caption);
    }
    if ((enabled & kWdbsBit) != 0) {
        out.bertSection("\n\nWDBS Configuration", records.module(LegacyModule::WDBS), "Field");
    }
    if ((enabled & kIdlBit) != 0) {
        out.bertSection("\n\nWST IDLA / IDLB Configuration", records.module(LegacyModule::WDBS2),
                        "Field");
    }
    if ((enabled & kBrandelBit) != 0) {
        out.brandelSection(records.module(LegacyModule::BRDL));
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
    if (type == kCaptionBit || type == kBrandelBit) {
        out.add("\n     Priority: Highest");
    } else {
        out.priority(port.priority);
    }
    if (type == kCaptionBit) {
        out.add((mode & kCaptionXdsModeBit) != 0 ? "\n     Mode: XDS" : "\n     Mode: Caption");
    }
    if (type == kUipStreamType) {
        // A UIP stream numbers its own lines, from its first line in each field.
        const bool line625 = out.line625();
        out.insertLines(
            port, {uipLine(line625, VideoField::One, 0), uipLine(line625, VideoField::Two, 0)});
    } else {
        out.insertLines(port);
    }
    if (type == kNdbsBit || type == kWinkBit || type == kWdbsBit || type == kIdlBit) {
        out.encodeMode(mode);
    }
    if (type != kCaptionBit) {
        out.frames(port);
    }
    if (port.headerBytes > 0) {
        out.add("\n     Header  :");
        for (std::size_t i = 0; i < port.headerBytes && i < kHeaderBytesShown; ++i) {
            out.add(" " + report::lowerHex(port.header[i]));
        }
    }
    if (type == kIdlBit && (mode & 0xFF) == report::kIdlFormatBMode) {
        out.idlFormatB(port.group, port.kelvrafec == 1);
    }
    if (type == kBridgeBit) {
        out.capturePacketAddress(out.records().bridge.capturePA.view());
    }
}

// A port record in use: its stream, or its use as the caption module's output.
void portSection(LegacyReportWriter& out, std::size_t index) {
    const PortRecord& port = out.records().ports[index];
    if (port.streamType == 0) {
        return;
    }
    const std::string_view name = report::streamTypeName(kStreamTypeNames, port.streamType);
    out.sourceHeading(report::kSourceTitles[index], name);
    if (port.streamType != kCaptionOutputStreamType && name != report::kUnknown) {
        streamLines(out, port);
    }
}

}  // namespace

std::string legacyReport(const LegacyRecords& records, const std::tm& savedAt) {
    LegacyReportWriter out(records);
    out.head(kLegacyReportVersion, savedAt);
    identity(out);
    moduleCounts(out);
    generalSetup(out);
    moduleSections(out, enabledModules(records.status));
    for (std::size_t port = 0; port < kPortCount; ++port) {
        portSection(out, port);
    }
    return out.finished();
}

std::optional<std::string> saveLegacyReport(const LegacyRecords& records, const Session& session) {
    return writeConfigReport(session.home, legacyReport(records, localTimeNow()));
}

}  // namespace kvx::legacy
