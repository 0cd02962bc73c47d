/*
 * Tests configReport, which turns a Parameters record, ReportOptions and a local time into KVX.CFG
 * text. Two hand-built encoders, a LAN KVX5 in 625-line mode and a serial KVX3 in 525-line mode,
 * must match fixture files byte for byte. The edge-case table edits a fresh copy of one of them
 * and looks for text that must or must not appear. writeConfigReport and saveConfigReport are
 * checked for replacing the file whole, keeping it on failure and naming the path in errors.
 * reportOptions is checked for choosing between varlon.ini, the encoder's reported values and
 * defaults.
 */
#include "report/config_report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

// An expected report, written by hand: CR LF line ends, the micro sign byte, the form feed.
std::string loadFixture(const std::string& name) {
    // KVX_FIXTURES is a macro naming the fixture directory. Binary mode stops CR LF and the
    // non-ASCII byte from being translated on platforms that translate text files.
    std::ifstream in(std::string(KVX_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    // A missing file reads as empty, and a file converted to LF ends holds no CR LF. Both cases
    // get a clear message besides the failed comparison.
    if (report.find("\r\n") == std::string::npos) {
        ADD_FAILURE() << name << " is missing or has lost its CR LF line ends";
    }
    return report;
}

// Fills std::tm as localtime would: years counted from 1900 and months from 0, so 2024-03-07 is
// tm_year 124, tm_mon 2. The weekday, day of year and DST fields stay zero.
std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Dereferences the result without a check; the tests only ask for module kinds whose settings the
// record holds.
ModuleSettings& module(Parameters& params, ModuleKind kind) {
    return *moduleSettingsFor(params, kind);
}

// All four values are text. The edge cases show how they print. With startTime equal to
// nominalStart, the start time is the actual nominal start: 34, 34, "10.30" gives 10.30 µs. With
// an empty actual start it gives 0.00. Amplitude "0" prints 0.0 IRE and "0xFF" prints 100.0 IRE.
void setWaveform(ModuleSettings& module, std::string_view amplitude, std::string_view startTime,
                 std::string_view nominalStart, std::string_view actualNominalStart) {
    module.amplitude = amplitude;
    module.startTime = startTime;
    module.nominalStart = nominalStart;
    module.actualNominalStart = actualNominalStart;
}

// Field 1 and field 2 line masks and the frame mask, each as hex text.
void setLines(StreamSettings& stream, std::string_view field1, std::string_view field2,
              std::string_view frames) {
    stream.field1Lines = field1;
    stream.field2Lines = field2;
    stream.frames = frames;
}

// Baud and parity are text; stop bits, word size and flow control are numbers. The builders use
// -1, 0 and 1 for flow control.
void setSerial(StreamSettings& stream, std::string_view baud, std::string_view parity,
               std::int16_t stopBits, std::int16_t wordSize, std::int16_t flowCntrl) {
    stream.baud = baud;
    stream.parity = parity;
    stream.stopBits = stopBits;
    stream.wordSize = wordSize;
    stream.flowCntrl = flowCntrl;
}

// A LAN KVX5 in 625-line mode, insertion block 1: NABTS, caption and VITC enabled; NABTS streams
// on LAN 1 and LAN 4, the caption output on LAN 2, a caption stream on PORTA, VITC on PORTB.
Parameters kvx5Lan625() {
    // The fields here are the ones the 625-line fixture reports. A change to any of them changes
    // the expected file.
    Parameters params;
    EncoderSettings& encoder = params.encoder;
    encoder.encoderType = "KVX5 Multi-Stream VBI Encoder";
    encoder.software = "47-319-05";
    encoder.Rev = 'G';
    encoder.serialNumber = "10234";
    encoder.encType = 1;
    encoder.ipnum = "192.168.1.50";
    encoder.netmask = "255.255.255.0";
    encoder.dhcp = "OFF";
    encoder.isKvx5 = 1;
    encoder.line625 = 1;
    encoder.insertBlock = "0x01";
    encoder.auxLinesField1 = "0x00000003";
    encoder.auxLinesField2 = "0x00000000";
    encoder.modulesEnabled = "0x0811";
    encoder.NDBSstreams = 2;
    encoder.CCstreams = 1;
    encoder.VITCstreams = 1;

    ModuleSettings& nabts = module(params, ModuleKind::NDBS);
    setWaveform(nabts, "0x48", "30", "28", "10.30");
    // The BERT masks use an upper-case 0X prefix while other masks use 0x, so the report has to
    // read both.
    nabts.BERTLinesField1 = "0X00000010";
    nabts.BERTLinesField2 = "0X00000010";
    nabts.BERTFrames = "0x3FFFFFFF";

    ModuleSettings& vitc = module(params, ModuleKind::VITC);
    setWaveform(vitc, "0x50", "34", "34", "10.30");
    // VITC carries separate 625-line nominal start values. The 525-line edge case shows the other
    // pair in use.
    vitc.nominalStart625 = "36";
    vitc.actualNominalStart625 = "10.80";
    vitc.vitc_enabled = 1;
    vitc.user1 = 0x12;
    vitc.user2 = 0xab;
    vitc.user3 = 0;
    vitc.user4 = 1;
    vitc.user5 = 0x10;
    vitc.user6 = 0xff;
    vitc.user7 = 0x7f;
    vitc.user8 = 7;
    vitc.line1 = 3;
    vitc.line2 = 18;
    vitc.frame_drop = 1;
    vitc.default_tcode = "01:00:00:00";

    ModuleSettings& caption = module(params, ModuleKind::CAP);
    setWaveform(caption, "0x46", "0x20", "0x1e", "10.45");
    caption.mode = "transparent";
    caption.decodeLine = "14";
    caption.outPort = "6";
    caption.outField = "1";
    caption.marked = "ON";
    caption.vchip_on = "ON";
    // System 2, rating "TV-14", flag text "V". The edge cases overwrite vchipSystem with 5 and -1
    // to reach the "Unknown" rating-system line.
    params.vchip = {2, "TV-14", "V"};
    params.captionRepeats.vchip_repeat = 30;
    caption.network_on = "OFF";
    caption.network_ID = "Kelvra Network";
    caption.station_on = "ON";
    caption.station_ID = "KLVR";
    params.captionRepeats.station_repeat = 20;
    caption.tsid_on = "OFF";
    caption.tsid_value = "0x1A2B";
    caption.text_channel = "2";
    caption.text_interval = "30";
    caption.text_str1 = "http://www.kelvra.com/";
    caption.parity_check = "OFF";

    StreamSettings& lan1 = streamSettingsFor(params, DataSource::LAN1);
    lan1.streamType = 0x001;
    lan1.byteSync = 0xE7;
    lan1.packetAddress = "0x1A5";
    lan1.priority = 3;
    lan1.mode = "0x0102";
    setLines(lan1, "0X00000030", "0X00000030", "0x3FFFFFFF");
    lan1.LANport = 5001;

    StreamSettings& lan2 = streamSettingsFor(params, DataSource::LAN2);
    // LAN 2 gets only the caption output type and a port; its other stream fields keep their
    // defaults.
    lan2.streamType = kCaptionOutputStreamType;
    lan2.LANport = 5002;

    // LAN 3 gets a port but no stream type.
    streamSettingsFor(params, DataSource::LAN3).LANport = 5003;

    StreamSettings& lan4 = streamSettingsFor(params, DataSource::LAN4);
    lan4.streamType = 0x001;
    lan4.byteSync = 0x0A;
    lan4.packetAddress = "0x1A6";
    lan4.priority = 4;
    lan4.mode = "0x0005";
    setLines(lan4, "0X00000100", "0X00000000", "0x15555555");
    lan4.LANport = 5004;

    StreamSettings& portA = streamSettingsFor(params, DataSource::PORTA);
    portA.streamType = 0x010;
    portA.mode = "0x0C00";
    portA.echo = "OFF";
    setLines(portA, "0X00000400", "0X00000400", "0x3FFFFFFF");
    // Flow control -1 here and 1 on PORTB put both values into the fixture.
    setSerial(portA, "9600", "NONE", 1, 8, -1);

    StreamSettings& portB = streamSettingsFor(params, DataSource::PORTB);
    portB.streamType = 0x800;
    setSerial(portB, "19200", "EVEN", 2, 7, 1);
    return params;
}

// A serial KVX3 in 525-line mode, insertion block 0, software 47-317 at revision A: bridge, JTTX,
// WST, Brandel, WINK, IDL and Universal enabled, streams on LAN and serial sources alike.
Parameters kvx3Serial525() {
    // Covers the serial, 525-line side: a KVX3 part number with revision A and many more modules
    // and sources than the LAN case.
    Parameters params;
    EncoderSettings& encoder = params.encoder;
    encoder.encoderType = "KVX3 VBI Encoder";
    encoder.software = "47-317-02";
    encoder.Rev = 'A';
    encoder.serialNumber = "8812";
    encoder.encType = 0;
    encoder.ipnum = "10.0.0.9";
    encoder.line625 = 0;
    encoder.insertBlock = "0x00";
    encoder.auxLinesField1 = "0x00000001";
    encoder.auxLinesField2 = "0x00000001";
    encoder.modulesEnabled = "0x05EC";
    encoder.BRIDGEstreams = 1;
    encoder.JTTXstreams = 1;
    encoder.WDBSstreams = 2;
    encoder.WDBS2streams = 1;
    encoder.WINKstreams = 1;
    encoder.BRDLstreams = 1;
    encoder.UNIstreams = 1;

    ModuleSettings& nabts = module(params, ModuleKind::NDBS);
    setWaveform(nabts, "0x48", "28", "28", "10.30");
    nabts.BERTLinesField1 = "0X00000000";
    nabts.BERTLinesField2 = "0X00000000";
    nabts.BERTFrames = "0x3FFFFFFF";

    ModuleSettings& wink = module(params, ModuleKind::WINK);
    setWaveform(wink, "0x4c", "30", "34", "10.70");
    wink.BERTLinesField1 = "0X00000002";
    wink.BERTLinesField2 = "0X00000002";
    wink.BERTFrames = "0x00000000";

    setWaveform(module(params, ModuleKind::JTTX), "0x50", "26", "26", "9.85");

    ModuleSettings& wst = module(params, ModuleKind::WDBS);
    setWaveform(wst, "0x46", "0x1e", "30", "10.45");
    wst.BERTLinesField1 = "0X00000000";
    wst.BERTLinesField2 = "0X00000000";
    wst.BERTFrames = "0x3FFFFFFF";

    ModuleSettings& idl = module(params, ModuleKind::WDBS2);
    setWaveform(idl, "0x40", "32", "32", "10.60");
    idl.BERTLinesField1 = "0X00020000";
    idl.BERTLinesField2 = "0X00000000";
    idl.BERTFrames = "0x00000001";

    ModuleSettings& brandel = module(params, ModuleKind::BRDL);
    setWaveform(brandel, "0x48", "31", "30", "10.45");
    brandel.BERTLinesField1 = "0X00000000";
    brandel.BERTLinesField2 = "0X00000000";
    brandel.BERTFrames = "0x3FFFFFFF";
    brandel.networkID = "0x2A";

    // numberwaves is 3, but the last edge case shows that setting entry 7 still lists it. Only
    // names ending in .wfm are listed, so "test" never appears.
    params.universal.numberwaves = 3;
    params.universal.entries[0].wave = "nabts.wfm";
    params.universal.entries[1].wave = "test";
    params.universal.entries[5].wave = "cc608.wfm";

    params.bridge.capturePA = "0x123";
    // The edge cases replace capturemode with 6 and with 0xFFFFFFFF to reach "Capture Mode:
    // Unknown".
    params.bridge.capturemode = 2;

    StreamSettings& lan3 = streamSettingsFor(params, DataSource::LAN3);
    lan3.streamType = 0x080;
    lan3.byteSync = 0xA5;
    lan3.packetAddress = "0x3C0";
    lan3.priority = 8;
    lan3.mode = "0x0007";
    setLines(lan3, "0X00000080", "0X00000080", "0x3FFFFFFF");
    lan3.LANport = 5003;

    StreamSettings& lan5 = streamSettingsFor(params, DataSource::LAN5);
    lan5.streamType = 0x040;
    setLines(lan5, "0X00000100", "0X00000000", "0x00000003");
    lan5.LANport = 5005;

    StreamSettings& lan6 = streamSettingsFor(params, DataSource::LAN6);
    lan6.streamType = 0x021;  // two modules at once: no module lines
    lan6.priority = 1;
    setLines(lan6, "0X00000001", "0X00000001", "0x3FFFFFFF");
    lan6.LANport = 5006;

    StreamSettings& portA = streamSettingsFor(params, DataSource::PORTA);
    portA.streamType = 0x004;
    portA.byteSync = 0x55;
    portA.priority = 2;
    portA.packetAddress = "0x2B0";
    portA.mode = "0x0003";
    setLines(portA, "0X00000003", "0X00000003", "0x3FFFFFFF");
    // The edge cases change PORTA's mode to 0x0008 for "Insert Mode: Unknown" and its type to 0
    // for "Not Used".
    setSerial(portA, "9600", "NONE", 1, 8, 0);

    StreamSettings& portB = streamSettingsFor(params, DataSource::PORTB);
    portB.streamType = 0x020;
    portB.byteSync = 0xE7;
    portB.packetAddress = "0x0";
    portB.priority = 1;
    portB.mode = "0x0101";
    setLines(portB, "0X00000010", "0X00000000", "0x0000FFFF");
    // The edge cases change PORTB's mode to 0x01FF for "Encode Mode: Unknown" and clear its parity
    // to check that no NUL is written.
    setSerial(portB, "19200", "ODD", 1, 7, 1);

    StreamSettings& portC = streamSettingsFor(params, DataSource::PORTC);
    portC.streamType = kCaptionOutputStreamType;
    setSerial(portC, "9600", "NONE", 1, 8, 0);

    // The modem source is the only one given an auxiliary address, pmag, group and FEC flag.
    StreamSettings& modem = streamSettingsFor(params, DataSource::MODEM);
    modem.streamType = 0x100;
    modem.byteSync = 0x2D;
    modem.packetAddress = "0x7";
    modem.priority = 5;
    modem.mode = "0x0009";
    setLines(modem, "0X0000000C", "0X0000000C", "0x3FFFFFFF");
    modem.auxAddress = 12;
    modem.pmag = "0x1F";
    modem.group = 3;
    modem.kelvraFEC = 1;
    setSerial(modem, "2400", "EVEN", 1, 8, -1);

    StreamSettings& ttx = streamSettingsFor(params, DataSource::TTX645);
    ttx.streamType = 0x008;
    ttx.priority = 6;
    setLines(ttx, "0X00000020", "0X00000020", "0x3FFFFFFF");
    setSerial(ttx, "9600", "NONE", 2, 8, 0);

    // BTEST carries its own waveform, start time, amplitude and fixed header beside its serial
    // settings.
    StreamSettings& btest = streamSettingsFor(params, DataSource::BTEST);
    btest.streamType = 0x400;
    btest.priority = 7;
    btest.mode = "0x0100";
    setLines(btest, "0X00000040", "0X00000000", "0x3FFFFFFF");
    btest.waveform = "nabts.wfm";
    btest.startTime = "0x10";
    btest.amplitude = "0x40";
    btest.fixedBytes = 2;
    btest.fixedHeader = "0x5555";
    btest.protocol = 1;
    setSerial(btest, "9600", "NONE", 1, 8, 0);
    return params;
}

// Every varlon.ini line the report knows, switched away from its default.
ReportOptions nonDefaultOptions() {
    // Every field differs from what reportOptions returns with no varlon.ini and nothing reported:
    // field output 0, no char-out value, caption pause 1350, keepalive "ON".
    ReportOptions options;
    options.general.kvx_teletext_field_output = 1;
    options.general.kvx5_char_out = 12;
    options.captionPause = 1500;
    options.general.keepalive = "OFF";
    return options;
}

TEST(ConfigReport, LanKvx5In625LineModeMatchesTheExpectedFileByteForByte) {
    // The local time is passed in rather than read from a clock, so the fixture never changes from
    // run to run.
    const std::string report =
        configReport(kvx5Lan625(), nonDefaultOptions(), localTime(2024, 3, 7, 9, 5, 3));
    EXPECT_EQ(report, loadFixture("report_kvx5_lan_625.cfg"));
}

// A serial encoder writes neither its network nor the varlon.ini lines, however they are set.
TEST(ConfigReport, SerialKvx3In525LineModeMatchesTheExpectedFileByteForByte) {
    const std::string report =
        configReport(kvx3Serial525(), nonDefaultOptions(), localTime(1999, 12, 31, 23, 59, 59));
    EXPECT_EQ(report, loadFixture("report_kvx3_serial_525.cfg"));
}

// ---------------------------------------------------------------------------------------------
// Edge cases, each a change to the serial KVX3 or the LAN KVX5 and a piece of the report it
// must (or must not) contain.

TEST(ConfigReport, EdgeCases) {
    // base picks the builder and change edits its result. expected must be found in the report.
    // absent, when not empty, must not be found; a single NUL there checks that an empty Rev or
    // parity is not written as a zero byte. options defaults to an empty ReportOptions unless a
    // case gives one.
    struct Case {
        const char* what;
        Parameters (*base)();
        std::function<void(Parameters&)> change;
        std::string expected;
        std::string absent;
        ReportOptions options = {};
    };
    // Short ways to reach the caption and VITC settings, captured by reference in the changes that
    // use them.
    const auto cap = [](Parameters& p) -> ModuleSettings& { return module(p, ModuleKind::CAP); };
    const auto vitc = [](Parameters& p) -> ModuleSettings& { return module(p, ModuleKind::VITC); };
    const Case cases[] = {
        {"bridge capture mode past its list", kvx3Serial525,
         [](Parameters& p) { p.bridge.capturemode = 6; }, "\r\n     Capture Mode: Unknown\r\n", ""},
        {"bridge capture mode far past its list", kvx3Serial525,
         [](Parameters& p) { p.bridge.capturemode = 0xFFFFFFFF; },
         "\r\n     Capture Mode: Unknown\r\n", ""},
        {"bridge insert mode past its list", kvx3Serial525,
         [](Parameters& p) { streamSettingsFor(p, DataSource::PORTA).mode = "0x0008"; },
         "\r\n     Insert Mode: Unknown\r\n", ""},
        {"encode mode past its list", kvx3Serial525,
         [](Parameters& p) { streamSettingsFor(p, DataSource::PORTB).mode = "0x01FF"; },
         "\r\n     Encode Mode: Unknown\r\n     Data pacing: ON\r\n", ""},
        {"caption output port past its list", kvx5Lan625,
         [&](Parameters& p) { cap(p).outPort = "13"; },
         "\r\n     Output Source: Unknown\r\n     Output Field: 1\r\n", ""},
        {"caption output port below its list", kvx5Lan625,
         [&](Parameters& p) { cap(p).outPort = "-2"; }, "\r\n     Output Source: Unknown\r\n", ""},
        {"caption output port -1 is none", kvx5Lan625,
         [&](Parameters& p) { cap(p).outPort = "-1"; },
         "\r\n     Output Source: none\r\n     Constant Vchip", "Output Field"},
        {"rating system past its list", kvx5Lan625, [](Parameters& p) { p.vchip.vchipSystem = 5; },
         "\r\n       Rating System:Unknown\r\n", ""},
        {"rating system below its list", kvx5Lan625,
         [](Parameters& p) { p.vchip.vchipSystem = -1; }, "\r\n       Rating System:Unknown\r\n",
         ""},
        {"empty revision", kvx3Serial525, [](Parameters& p) { p.encoder.Rev = 0; },
         "Software Part Number: 47-317-02  Rev. \r\n", std::string(1, '\0')},
        {"empty parity", kvx3Serial525,
         [](Parameters& p) { streamSettingsFor(p, DataSource::PORTB).parity = ""; },
         "\r\n     COM port Setup: 17\r\n", std::string(1, '\0')},
        {"mask of 0 writes the label alone", kvx3Serial525,
         [](Parameters& p) { p.encoder.auxLinesField2 = "0"; },
         "\r\n     Auxiliary Lines Field 2:\r\n\r\nNABTS Configuration", ""},
        {"empty mask writes the label alone", kvx3Serial525,
         [](Parameters& p) { p.encoder.auxLinesField1 = ""; },
         "\r\n     Auxiliary Lines Field 1:\r\n", ""},
        {"all 32 bits of a mask", kvx3Serial525,
         [](Parameters& p) { p.encoder.auxLinesField1 = "0xFFFFFFFF"; },
         "Auxiliary Lines Field 1: 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 "
         "29 30 31 32 33 34 35 36 37 38 39\r\n",
         ""},
        {"micro sign of a negative start offset", kvx3Serial525,
         [](Parameters& p) { setWaveform(module(p, ModuleKind::JTTX), "0", "0", "200", "10.00"); },
         "\r\n     Waveform Amplitude: 0.0 IRE\r\n     Waveform Start Time: -4.81 \xE6s\r\n", ""},
        {"start time without an actual nominal start", kvx3Serial525,
         [](Parameters& p) { setWaveform(module(p, ModuleKind::JTTX), "0xFF", "3", "3", ""); },
         "\r\n     Waveform Amplitude: 100.0 IRE\r\n     Waveform Start Time:  0.00 \xE6s\r\n", ""},
        {"VITC enabled 2: heading and amplitude only", kvx5Lan625,
         [&](Parameters& p) { vitc(p).vitc_enabled = 2; },
         "\r\n\r\nVITC Configuration\r\n     Waveform Amplitude: 31.4 IRE\r\n\r\nCaption",
         "User Data"},
        {"VITC off", kvx5Lan625, [&](Parameters& p) { vitc(p).vitc_enabled = 0; },
         "\r\n     VITC insertion is off\r\n\r\nCaption", "VITC Configuration"},
        {"VITC start time in 525-line mode", kvx5Lan625,
         [](Parameters& p) { p.encoder.line625 = 0; },
         "Amplitude: 31.4 IRE\r\n     Waveform Start Time: 10.30 \xE6s\r\n     User Data 1: 12 ",
         ""},
        {"VITC insert lines outside their range and in 525-line mode", kvx5Lan625,
         [&](Parameters& p) {
             // line1 -1 lies outside the range and prints "None". line2 17 prints 33 in 525-line
             // mode, an offset of 16.
             p.encoder.line625 = 0;
             vitc(p).line1 = -1;
             vitc(p).line2 = 17;
         },
         "\r\n     Insert Line 1: None \r\n     Insert Line 2: 33 \r\n", ""},
        {"VITC insert lines at the ends of their range", kvx5Lan625,
         [&](Parameters& p) {
             // At the ends of the range in 625-line mode, 0 prints 13 and 17 prints 30, an offset
             // of 13.
             vitc(p).line1 = 0;
             vitc(p).line2 = 17;
         },
         "\r\n     Insert Line 1: 13 \r\n     Insert Line 2: 30 \r\n     Frame Drop is on", ""},
        {"URL channel 10 contains a 0", kvx5Lan625,
         [&](Parameters& p) { cap(p).text_channel = "10"; },
         "\r\n     URL transmission is off\r\n     Modem parity check is off", "Text String"},
        {"constant data on", kvx5Lan625,
         [&](Parameters& p) {
             // A network repeat of 0 still prints "Spacing:0 seconds". TSID is switched on too,
             // but only the network block is looked for.
             cap(p).network_on = "ON";
             cap(p).tsid_on = "ON";
             p.captionRepeats.network_repeat = 0;
             p.captionRepeats.tsid_repeat = 10;
         },
         "\r\n     Constant network ID transmission is on\r\n       Network ID:Kelvra Network\r\n"
         "       Spacing:0 seconds\r\n",
         ""},
        {"TSID on", kvx5Lan625,
         [&](Parameters& p) {
             // The TSID value prints as stored, 0x1A2B. The spacing comes from
             // captionRepeats.tsid_repeat, 10 here.
             cap(p).tsid_on = "ON";
             p.captionRepeats.tsid_repeat = 10;
         },
         "\r\n     Constant TSID transmission is on\r\n       TSID:0x1A2B\r\n"
         "       Spacing:10 seconds\r\n",
         ""},
        {"LAN encoder with the default settings writes no settings lines", kvx5Lan625,
         [](Parameters&) {}, "\r\n     DHCP     : OFF\r\n     NDBS Modules: 2", ""},
        {"caption pause other than 1350",
         kvx5Lan625,
         [](Parameters&) {},
         "\r\n     Caption Pause Interval is set to 900\r\n",
         "Field Marking",
         {{}, 900}},
        {"neither KVX5, revision B nor 47-317: no video format", kvx3Serial525,
         [](Parameters& p) { p.encoder.software = "47-319-01"; },
         "\r\n\r\nGeneral Encoder Setup\r\n     Auxiliary Lines Field 1: 8\r\n", "Video format"},
        {"revision B shows the video format", kvx3Serial525,
         [](Parameters& p) {
             // Revision B alone brings back the video-format line on 47-319 software, which the
             // case before leaves out. Insertion block 0x0A prints as " 90-105".
             p.encoder.software = "47-319-01";
             p.encoder.Rev = 'B';
             p.encoder.insertBlock = "0x0A";
         },
         "\r\n     Video format: 525 line\r\n     Insertion Block:  90-105\r\n", ""},
        {"a stream on a source with type 0 keeps no port lines", kvx3Serial525,
         [](Parameters& p) { streamSettingsFor(p, DataSource::PORTA).streamType = 0; },
         "\r\n\r\nPORTA\r\n     Stream Type: Not Used\r\n\r\nPORTB\r\n", ""},
        {"waveform names without .wfm are not listed", kvx3Serial525,
         [](Parameters& p) { p.universal.entries[7].wave = "last.wfm"; },
         "\r\n     nabts.wfm\r\n     cc608.wfm\r\n     last.wfm\r\n\r\nLAN 1", "test"},
    };
    // Every case starts from a fresh builder result, so no change leaks into the next case. The
    // whole report is streamed on failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parameters params = c.base();
        c.change(params);
        const std::string report = configReport(params, c.options, localTime(2024, 1, 2, 3, 4, 5));
        EXPECT_NE(report.find(c.expected), std::string::npos) << report;
        // The check is skipped for an empty absent, since finding an empty string always succeeds.
        if (!c.absent.empty()) {
            EXPECT_EQ(report.find(c.absent), std::string::npos) << report;
        }
    }
}

TEST(ConfigReport, NoNulByteWhateverTheRecordsHold) {
    // Clears the revision and every stream's parity at once, the fields the edge cases show can be
    // empty. No NUL may appear anywhere in the report.
    Parameters params = kvx3Serial525();
    params.encoder.Rev = 0;
    for (StreamSettings& stream : params.streams) {
        stream.parity = "";
    }
    const std::string report = configReport(params, {}, localTime(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(report.find('\0'), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Writing KVX.CFG

TEST(WriteConfigReport, ReplacesAnEarlierReportWhole) {
    test::TempDir home;
    // The earlier file is 5000 bytes, longer than the new text, so a write that did not truncate
    // would leave its tail behind.
    home.write("KVX.CFG", std::string(5000, 'x'));

    // nullopt means success. The text is written exactly as given, form feed included.
    EXPECT_EQ(writeConfigReport(home.path(), "new report\r\n\f"), std::nullopt);

    EXPECT_EQ(test::readFile(home.path() / "KVX.CFG"), "new report\r\n\f");
    // Only KVX.CFG may remain, so nothing else the write creates is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1)
        << "no temporary file stays behind";
}

TEST(WriteConfigReport, AFailureKeepsTheEarlierReportAndSaysWhy) {
    test::TempDir home;
    const std::filesystem::path earlier = home.write("KVX.CFG", "earlier report\r\n");
    // Mode 0444 leaves the earlier report readable but not writable, which makes the write fail.
    ASSERT_EQ(::chmod(earlier.c_str(), 0444), 0);

    const std::optional<std::string> error = writeConfigReport(home.path(), "new report\r\n");

    ASSERT_TRUE(error.has_value());
    // The error must hold the full KVX.CFG path and the system's error text.
    EXPECT_NE(error->find((home.path() / "KVX.CFG").string()), std::string::npos) << *error;
    EXPECT_NE(error->find("Permission denied"), std::string::npos) << *error;
    EXPECT_EQ(test::readFile(earlier), "earlier report\r\n");
    // After the failure the earlier report is unchanged and still the only file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1);
}

TEST(WriteConfigReport, AMissingHomeDirectoryIsNamed) {
    test::TempDir parent;
    const std::filesystem::path home = parent.path() / "gone";

    const std::optional<std::string> error = writeConfigReport(home, "report");

    ASSERT_TRUE(error.has_value());
    // The exact message is the path, " was not written: ", then the system error text.
    EXPECT_EQ(*error, (home / "KVX.CFG").string() + " was not written: No such file or directory");
}

TEST(SaveConfigReport, WritesTheSessionsRecordsWithItsSettingsIntoItsHome) {
    test::TempDir home;
    // Session reads varlon.ini from the home directory it is given, so these keys must show up in
    // the saved report.
    home.write("varlon.ini", "[varlon]\r\ncaption_pause=900\r\nkeepalive=OFF\r\n");
    ManualClock clock;
    Session session(clock, home.path());
    session.params = kvx5Lan625();

    EXPECT_EQ(saveConfigReport(session), std::nullopt);

    const std::string report = test::readFile(home.path() / "KVX.CFG");
    EXPECT_NE(report.find("\r\n     DHCP     : OFF\r\n     Caption Pause Interval is set to 900\r\n"
                          "     KeepAlive Packets Have Been Disabled\r\n     NDBS Modules: 2"),
              std::string::npos)
        << report;
    // The saved file ends with the last stream's "Not Used" line and then a form feed.
    EXPECT_TRUE(report.ends_with("\r\n     Stream Type: Not Used\r\n\f"));
}

// The report shows what the save sent: a key of varlon.ini, else what the encoder reported, else
// the encoder's default.
TEST(ReportOptions, AreTheValuesTheSaveSends) {
    Parameters params = kvx5Lan625();
    test::TempDir home;
    // An empty home has no varlon.ini, and the builder sets none of these encoder fields, so every
    // option takes its default.
    const ReportOptions defaults = reportOptions(Settings(home.path()), params);
    EXPECT_EQ(defaults.general.kvx_teletext_field_output, 0);
    EXPECT_EQ(defaults.general.kvx5_char_out, std::nullopt);
    EXPECT_EQ(defaults.captionPause, 1350);
    EXPECT_EQ(defaults.general.keepalive, "ON");

    // With no varlon.ini, the values the encoder reported are used.
    params.encoder.keepalive = FixedText<11>("OFF");
    params.encoder.kvx_teletext_field_output = 1;
    params.encoder.kvx5_char_out = 3;
    module(params, ModuleKind::CAP).caption_pause = 2000;
    const ReportOptions reported = reportOptions(Settings(home.path()), params);
    EXPECT_EQ(reported.general.kvx_teletext_field_output, 1);
    EXPECT_EQ(reported.general.kvx5_char_out, 3);
    EXPECT_EQ(reported.captionPause, 2000);
    EXPECT_EQ(reported.general.keepalive, "OFF");

    // varlon.ini keys win over reported values: field_output=OFF gives 0. caption_pause
    // "1234567890123" becomes 123456789, its first nine digits, rather than overflowing.
    home.write("varlon.ini",
               "[varlon]\r\nfield_output=OFF\r\nkvx5_char_out=7\r\ncaption_pause=1234567890123\r\n"
               "keepalive=ON\r\n");
    const ReportOptions set = reportOptions(Settings(home.path()), params);
    EXPECT_EQ(set.general.kvx_teletext_field_output, 0);
    EXPECT_EQ(set.general.kvx5_char_out, 7);
    EXPECT_EQ(set.captionPause, 123456789);
    EXPECT_EQ(set.general.keepalive, "ON");
}

}  // namespace
}  // namespace kvx
