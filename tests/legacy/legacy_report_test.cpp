// KVX.CFG as the legacy configurator writes it: the whole text for a serial KVX3 and a LAN KVX5,
// compared with reports written out by hand, and the file beside varlon.ini.

#include "legacy/legacy_report.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "legacy/legacy_records.h"
#include "link/session.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

namespace kvx::legacy {
namespace {

constexpr std::size_t kPortB = kPortA + 1;
constexpr std::size_t kPortC = kPortA + 2;

// An expected report: CR LF line ends, the micro sign byte, the form feed.
std::string loadFixture(const std::string& name) {
    std::ifstream in(std::string(KVX_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    if (report.find("\r\n") == std::string::npos) {
        ADD_FAILURE() << name << " is missing or has lost its CR LF line ends";
    }
    return report;
}

std::tm savedAt() {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    return time;
}

void setWaveform(ModuleGeneral& module, std::string_view amplitude, std::string_view startTime,
                 std::string_view nominalStart, std::string_view actualNominalStart) {
    module.amplitude = amplitude;
    module.startTime = startTime;
    module.nominalStart = nominalStart;
    module.actualNominalStart = actualNominalStart;
}

void setBert(ModuleGeneral& module, std::string_view field1, std::string_view field2,
             std::string_view frames) {
    module.BERTLinesField1 = field1;
    module.BERTLinesField2 = field2;
    module.BERTFrames = frames;
}

void setStream(PortRecord& port, std::uint32_t streamType, int priority, std::string_view mode,
               std::string_view field1, std::string_view field2, std::string_view frames) {
    port.streamType = streamType;
    port.priority = priority;
    port.mode = mode;
    port.field1Lines = field1;
    port.field2Lines = field2;
    port.frames = frames;
}

// A serial KVX3 of revision E in 525-line mode, insertion block 0, with NABTS, UIP, caption and
// IDL: a UIP stream on PORTA, the caption output on PORTB, a NABTS stream on PORTC, an XDS stream
// on the modem, an IDL format B stream on the TTX645 input.
LegacyRecords kvx3Serial525() {
    LegacyRecords r;
    r.status.encoderType = EncoderModel::KVX3;
    r.status.lan = false;
    r.status.identity = "KVX3 Multi-Stream VBI Encoder";
    r.status.number = "4711";
    r.status.enabled = "0x0113";
    r.status.NDBSstreams = 2;
    r.status.UIPstreams = 1;
    r.status.CCstreams = 1;
    r.status.WDBS2streams = 1;
    r.general.software = "47-318-03";
    r.general.rev = 'E';
    r.general.line625 = 0;
    r.general.insertBlock = "0";
    r.general.auxLinesField1 = "0X00000010";
    r.general.auxLinesField2 = "0X00000000";

    ModuleGeneral& nabts = r.module(LegacyModule::NDBS);
    setWaveform(nabts, "0x66", "0x78", "0x6e", "10.00");
    setBert(nabts, "0X00000008", "0X00000000", "0X3FFFFFFF");
    ModuleGeneral& uip = r.module(LegacyModule::UIP);
    setWaveform(uip, "0x50", "0x64", "0x64", "9.80");
    uip.waveform = "uip.wfm";
    ModuleGeneral& caption = r.module(LegacyModule::CAP);
    setWaveform(caption, "0x48", "0x20", "0x1c", "10.50");
    caption.mode = "transparent";
    caption.decodeLine = "11";
    caption.outPort = "2";
    caption.outField = "1";
    caption.text_channel = "1";
    caption.text_interval = "30";
    caption.text_str1 = "http://www.kelvra.com/";
    caption.text_str2 = "Kelvra";
    ModuleGeneral& idl = r.module(LegacyModule::WDBS2);
    setWaveform(idl, "0x5a", "30", "30", "10.20");
    setBert(idl, "0X00000000", "0X00000C00", "0X00000003");

    PortRecord& portA = r.ports[kPortA];
    setStream(portA, 0x002, 1, "0x0000", "0X0003", "0X8000", "0X3FFFFFFF");
    portA.header[0] = 0x55;
    portA.header[1] = 0xe7;
    portA.headerBytes = 2;
    r.ports[kPortB].streamType = 0x37;
    PortRecord& portC = r.ports[kPortC];
    setStream(portC, 0x001, 0, "0x0102", "0X00000300", "0X00000000", "0X3FFFFFFF");
    const std::uint8_t nabtsHeader[] = {0x55, 0x55, 0xe7, 0x15, 0x02, 0x0b};
    for (const std::uint8_t byte : nabtsHeader) {
        portC.header[portC.headerBytes++] = byte;
    }
    setStream(r.ports[kModem], 0x010, 0, "0x0400", "0X00002000", "0X00002000", "");
    PortRecord& ttx = r.ports[kTtx645];
    setStream(ttx, 0x100, 2, "0x0009", "0X00000000", "0X0000C000", "0X00000001");
    ttx.group = 3;
    ttx.kelvrafec = 1;
    return r;
}

// A LAN KVX5 of revision K in 625-line mode, insertion block 1, with the bridge, Japanese
// teletext, WST, Brandel and WINK: the bridge stream on LAN 1, WINK on LAN 2, WST on LAN 3,
// Brandel on LAN 4, Japanese teletext on LAN 5, a record with two module bits on LAN 6.
LegacyRecords kvx5Lan625() {
    LegacyRecords r;
    r.status.encoderType = EncoderModel::KVX5;
    r.status.lan = true;
    r.status.identity = "KVX5 LAN Multi-Stream VBI Encoder";
    r.status.number = "10234";
    r.status.enabled = "236";  // 0xEC
    r.status.JTTXstreams = 1;
    r.status.WDBSstreams = 2;
    r.status.BRDLstreams = 1;
    r.status.WINKstreams = 1;
    r.status.BRIDGEstreams = 1;
    r.general.software = "47-318-07";
    r.general.rev = 'K';
    r.general.line625 = 1;
    r.general.insertBlock = "1";
    r.general.auxLinesField1 = "0X00000001";
    r.general.auxLinesField2 = "0X00020000";
    r.bridge.capturePA = "242";

    setWaveform(r.module(LegacyModule::NDBS), "0x66", "0x6e", "0x6e", "10.00");
    setBert(r.module(LegacyModule::NDBS), "0X00000000", "0X00000000", "0X3FFFFFFF");
    ModuleGeneral& wink = r.module(LegacyModule::WINK);
    setWaveform(wink, "0x60", "100", "110", "10.00");
    setBert(wink, "0X00000004", "0X00000000", "0X00000000");
    setWaveform(r.module(LegacyModule::JTTX), "0x4a", "32", "32", "10.60");
    ModuleGeneral& wst = r.module(LegacyModule::WDBS);
    setWaveform(wst, "0x5a", "0x20", "0x1e", "10.20");
    setBert(wst, "0X00000002", "0X00000002", "0X00000001");
    ModuleGeneral& brandel = r.module(LegacyModule::BRDL);
    setWaveform(brandel, "0x40", "50", "50", "9.50");
    setBert(brandel, "0X00000000", "0X00000100", "0X3FFFFFFF");
    brandel.networkID = "0x1A2B";

    PortRecord& lan1 = r.ports[kLan1];
    lan1.ipnum = "192.168.1.20";
    lan1.netmask = "255.255.255.0";
    lan1.dhcp = "OFF";
    setStream(lan1, 0x004, 0, "0x0003", "0X00000030", "0X00000000", "0X3FFFFFFF");
    setStream(r.ports[1], 0x080, 1, "0x0002", "0X00000040", "0X00000040", "0x3FFFFFFF");
    setStream(r.ports[2], 0x020, 2, "0x0103", "0X00000000", "0X00000180", "0X00000001");
    setStream(r.ports[3], 0x040, 0, "0x0000", "0X00000200", "0X00000000", "0X3FFFFFFF");
    setStream(r.ports[4], 0x008, 3, "0x0000", "0X00001000", "0X00001000", "0X15555555");
    setStream(r.ports[5], 0x021, 4, "0x0000", "0X00000001", "0X00000000", "0X3FFFFFFF");
    return r;
}

TEST(LegacyReport, SerialKvx3) {
    EXPECT_EQ(legacyReport(kvx3Serial525(), savedAt()),
              loadFixture("legacy_report_kvx3_serial.cfg"));
}

TEST(LegacyReport, LanKvx5) {
    EXPECT_EQ(legacyReport(kvx5Lan625(), savedAt()), loadFixture("legacy_report_kvx5_lan.cfg"));
}

// KVX.CFG goes beside varlon.ini, written as the current configurator writes its report.
TEST(LegacyReport, TheFileGoesBesideTheSettings) {
    test::TempDir home;
    ManualClock clock;
    Session session(clock, home.path());
    EXPECT_EQ(saveLegacyReport(kvx3Serial525(), session), std::nullopt);
    const std::string written = test::readFile(home.path() / "KVX.CFG");
    EXPECT_TRUE(written.starts_with("\r\n                        KVX Encoder Configuration\r\n"));
    EXPECT_NE(written.find("\r\nPORTA\r\n     Stream Type: Universal Inserter Protocol"),
              std::string::npos);
}

}  // namespace
}  // namespace kvx::legacy
