/*
 * Tests that build the legacy encoder's uploads and check them step by step. A sample record set
 * goes through the builders: single uploads for the general parameters, modules, bridge and ports,
 * the closing sequences, and whole save and factory-reset jobs. Those jobs pick records by the
 * status "enabled" mask and by what a retrieval report received whole. The remaining tests cover
 * the line-mask conversion for revisions below J, with its overflow check, and the reset to
 * factory values. Most tests start from sampleRecords(), whose identical module and port values
 * let one expected step list serve every module or port.
 */
#include "legacy/legacy_uploads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::legacy {
namespace {

// varlon.ini's "flush" in the single uploads below.
constexpr std::optional<std::string_view> kFlush = "8";

// A retrieval that received every record whole.
RetrievalReport everythingReceived() {
    // Each record is marked Whole in turn: the identity, the general record, every module keyword,
    // the bridge, then every port. Jobs built with this report may therefore send any record.
    RetrievalReport report;
    report.record(RetrievalReport::kIdentity, AnswerOutcome::Whole);
    report.record("KVX3", AnswerOutcome::Whole);
    for (const ModuleGeneralInfo& info : moduleGenerals) {
        report.record(info.keyword, AnswerOutcome::Whole);
    }
    report.record("NABRIDGE", AnswerOutcome::Whole);
    for (const std::string_view port : portNames) {
        report.record(port, AnswerOutcome::Whole);
    }
    return report;
}

// One parameter line as the encoder takes it, with its 200 ms.
Step line(const std::string& key, const std::string& value) {
    // Key and value are joined, then "\n\r" ends the line, so line("mode=", "sync") gives
    // {"mode=sync\n\r", 200}.
    return {key + value + "\n\r", 200};
}

// Job transmissions are compared by name only, in order, so tests can check which records a job
// sends without spelling out every step.
std::vector<std::string> names(const std::vector<Transmission>& job) {
    std::vector<std::string> out;
    for (const Transmission& t : job) {
        out.push_back(t.name);
    }
    return out;
}

// The value of the first line of `t` that sends `key`.
std::string sentValue(const Transmission& t, const std::string& key) {
    // starts_with matches the first step whose text begins with the key. With "start=", the first
    // of the two stream "start=" lines would be the one matched.
    for (const Step& s : t.steps) {
        if (s.text.starts_with(key)) {
            // The key and the two-character "\n\r" ending are cut off, so "flushbytes=8\n\r"
            // yields "8". A step shorter than key plus two would underflow here, but every line()
            // step has that ending.
            return s.text.substr(key.size(), s.text.size() - key.size() - 2);
        }
    }
    // Marks that the key never went out, which differs from an empty value sent as "key=\n\r".
    return "(not sent)";
}

// Copies the port names into strings so they can be concatenated with record names.
std::vector<std::string> portNameList() {
    return {portNames.begin(), portNames.end()};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every module and every port gets the same values, so expected steps can be written once and
// reused for any of them. Enabled "0x01FF" switches on every module, and lan=true makes the
// general upload report a LAN encoder.
LegacyRecords sampleRecords() {
    LegacyRecords r;
    r.status.lan = true;
    r.status.enabled = "0x01FF";
    r.general.software = "47-318-004";
    r.general.rev = 'K';
    r.general.line625 = 1;
    r.general.insertBlock = "2";
    r.general.auxLinesField1 = "0X00000C00";
    r.general.auxLinesField2 = "0X00000000";
    for (ModuleGeneral& m : r.modules) {
        m.startTime = "12";
        m.waveform = "WAVE";
        m.amplitude = "0x50";
        m.BERTLinesField1 = "0X00000300";
        m.BERTLinesField2 = "0X00000030";
        m.BERTFrames = "0x3FFFFFFF";
        m.networkID = "7";
        m.decodeLine = "21";
        m.outPort = "2";
        m.outField = "1";
        m.mode = "bridge";
        m.text_str1 = "one";
        m.text_str2 = "two";
        m.text_str3 = "three";
        m.text_str4 = "four";
        m.text_interval = "60";
        m.text_duration = "5";
        m.text_channel = "1";
    }
    r.bridge.capturePA = "0x1F4";
    r.bridge.captureMode = 12;
    for (PortRecord& p : r.ports) {
        p.comAddr = 0x1F90;
        p.streamType = 0x0001;
        p.mode = "sync";
        p.priority = 3;
        p.waveform = "NABTS";
        p.amplitude = "0x50";
        p.start = "0x0C";
        p.lineLength = 34;
        p.headerSize = 5;
        p.header = {0x55, 0x0A};
        p.headerBytes = 2;
        p.dataChannel = "A";
        p.group = 2;
        p.kelvrafec = 1;
        p.field1Lines = "0X00000C00";
        p.field2Lines = "0X00000000";
        p.frames = "0x3FFFFFFF";
        p.baud = "9600";
        p.parity = "NONE";
        p.stopBits = "1";
        p.wordSize = "8";
        p.rxFlowCntl = "NONE";
        p.txFlowCntl = "XON";
        p.ipnum = "10.0.0.5";
        p.netmask = "255.0.0.0";
        p.dhcp = "OFF";
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Every upload, step by step

std::vector<Step> streamLines(bool serialSettings) {
    // The lines a port with a stream sends after its head, in the encoder's order. "start=" really
    // appears twice. The header bytes {0x55, 0x0A} are expected as " 0x55 0x0a": each byte comes
    // with a leading space and in lower-case hex, unlike the other masks.
    std::vector<Step> steps = {
        line("mode=", "sync"),
        line("priority=", "3"),
        line("waveform=", "NABTS"),
        line("amplitude=", "0x50"),
        line("start=", "0x0C"),
        line("linelength=", "34"),
        line("headerSize=", "5"),
        line("header=", " 0x55 0x0a"),
        line("dataChannel=", "A"),
        line("group=", "2"),
        line("kelvrafec=", "1"),
        line("start=", "0x0C"),
        line("field1Lines=", "0X00000C00"),
        line("field2Lines=", "0X00000000"),
        line("frames=", "0x3FFFFFFF"),
    };
    // Only ports that carry serial settings (PORTA and TTX645 below) add the six line settings;
    // LAN1 and BTEST do not.
    if (serialSettings) {
        for (const Step& s :
             {line("baud=", "9600"), line("parity=", "NONE"), line("stopBits=", "1"),
              line("wordSize=", "8"), line("rxFlowCntl=", "NONE"), line("txFlowCntl=", "XON")}) {
            steps.push_back(s);
        }
    }
    return steps;
}

// Step-list counterpart of concat(), used to put expected uploads together from shared heads and
// ends.
std::vector<Step> with(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LegacyUploads, EachUploadSendsItsLinesWithTheEncodersWaits) {
    // The variants each change one field of the sample: encoder type, part number and revision for
    // the caption texts, no stream on LAN1 and LAN2, and stream type 0x37 on LAN1 and PORTA.
    const LegacyRecords r = sampleRecords();
    LegacyRecords serialEncoder = r;
    serialEncoder.status.lan = false;
    LegacyRecords early981 = r;
    early981.general.software = "47-318-981";
    early981.general.rev = 'D';
    LegacyRecords late981 = early981;
    late981.general.rev = 'E';
    LegacyRecords early = r;
    early.general.rev = 'D';
    LegacyRecords idle = r;
    idle.ports[kLan1].streamType = 0;
    idle.ports[1].streamType = 0;
    LegacyRecords captionOutput = r;
    // A port holding stream type 0x37 is expected to go out as "0x0000" with none of the stream
    // lines.
    captionOutput.ports[kLan1].streamType = 0x37;
    captionOutput.ports[kPortA].streamType = 0x37;

    // The three BERT lines that NDBS, BRDL and WDBS2 send after their head; UIP, JTTX and CAP send
    // none.
    const std::vector<Step> nabtsBert = {line("BERTLinesField1=", "0X00000300"),
                                         line("BERTLinesField2=", "0X00000030"),
                                         line("BERTframes=", "0x3FFFFFFF")};
    // flushbytes=8 comes from kFlush, not from the module record. The caption module names its
    // waveform "waveName=", as JTTX, BRDL and WDBS2 do, whereas NDBS uses "waveform=".
    const std::vector<Step> captionHead = {
        {"^CAP\r\n", 200},          line("startTime=", "12"), line("waveName=", "WAVE"),
        line("amplitude=", "0x50"), line("flushbytes=", "8"), line("decodeLine=", "21"),
        line("outPort=", "2"),      line("outField=", "1"),   line("mode=", "bridge")};
    const std::vector<Step> captionTexts = {
        line("text_str1=", "one"),  line("text_str2=", "two"),    line("text_str3=", "three"),
        line("text_str4=", "four"), line("text_interval=", "60"), line("text_duration=", "5"),
        line("text_channel=", "1")};
    // Every module upload ends alike: the module's second, then the leaving line.
    const std::vector<Step> moduleEnd = {{"", 1000}, {"\n\r", 0}};
    // Only LAN1 adds the network lines after comAddr and streamType. LAN2 stops after streamType,
    // and the other ports send no comAddr. comAddr 0x1F90 is written as "0x1F90", and stream type
    // 1 as "0x0001".
    const std::vector<Step> lan1Head = {
        {"%LAN1\r\n", 200},         line("comAddr=", "0x1F90"),    line("streamType=", "0x0001"),
        line("ipnum=", "10.0.0.5"), line("netmask=", "255.0.0.0"), line("dhcp=", "OFF")};
    // The transport chooses how an upload leaves: a bare "\n\r" on a serial line, "EXIT" over TCP.
    const std::vector<Step> serialEnd = {{"", 200}, {"\n\r", 0}};
    const std::vector<Step> tcpEnd = {{"", 200}, {"EXIT", 0}};

    // Each case pairs the transmission a builder returned with the name and exact steps expected,
    // waits included.
    const struct {
        const char* what;
        Transmission sent;
        std::string name;
        std::vector<Step> steps;
    } cases[] = {
        {"general, LAN encoder, serial line",
         generalUpload(r, TransportKind::Serial),
         "KVX3",
         {{"^KVX3\r\n", 200},
          line("line625=", "1"),
          line("insertBlock=", "2"),
          line("auxLinesField1=", "0X00000C00"),
          line("auxLinesField2=", "0X00000000"),
          {"", 200},
          line("encoderType=", "LAN"),
          {"", 500},
          {"\n\r", 500},
          {"\n\r", 0}}},
        {"general, serial encoder, TCP",
         generalUpload(serialEncoder, TransportKind::Tcp),
         "KVX3",
         {{"^KVX3\r\n", 200},
          line("line625=", "1"),
          line("insertBlock=", "2"),
          line("auxLinesField1=", "0X00000C00"),
          line("auxLinesField2=", "0X00000000"),
          {"", 200},
          line("encoderType=", "SERIAL"),
          {"", 500},
          {"\n\r", 500},
          {"EXIT", 0}}},
        {"NDBS", moduleGeneralUpload(r, LegacyModule::NDBS, TransportKind::Serial, kFlush), "NDBS",
         with(with({{"^NDBS\r\n", 200},
                    line("startTime=", "12"),
                    line("waveform=", "WAVE"),
                    line("amplitude=", "0x50")},
                   nabtsBert),
              moduleEnd)},
        {"UIP over TCP",
         moduleGeneralUpload(r, LegacyModule::UIP, TransportKind::Tcp, kFlush),
         "UIP",
         {{"^UIP\r\n", 200},
          line("WSTstart=", "12"),
          line("WSTwaveName=", "WAVE"),
          line("WSTamplitude=", "0x50"),
          {"", 1000},
          {"EXIT", 0}}},
        {"JTTX",
         moduleGeneralUpload(r, LegacyModule::JTTX, TransportKind::Serial, kFlush),
         "JTTX",
         {{"^JTTX\r\n", 200},
          line("startTime=", "12"),
          line("waveName=", "WAVE"),
          line("amplitude=", "0x50"),
          {"", 1000},
          {"\n\r", 0}}},
        {"BRDL", moduleGeneralUpload(r, LegacyModule::BRDL, TransportKind::Serial, kFlush), "BRDL",
         with(with({{"^BRDL\r\n", 200},
                    line("startTime=", "12"),
                    line("waveName=", "WAVE"),
                    line("amplitude=", "0x50")},
                   nabtsBert),
              with({line("networkID=", "7")}, moduleEnd))},
        {"WDBS2", moduleGeneralUpload(r, LegacyModule::WDBS2, TransportKind::Serial, kFlush),
         "WDBS2",
         with(with({{"^WDBS2\r\n", 200},
                    line("startTime=", "12"),
                    line("waveName=", "WAVE"),
                    line("amplitude=", "0x50")},
                   nabtsBert),
              moduleEnd)},
        {"CAP", moduleGeneralUpload(r, LegacyModule::CAP, TransportKind::Serial, kFlush), "CAP",
         with(with(captionHead, captionTexts), moduleEnd)},
        {"CAP of part 981 below revision E: no texts",
         moduleGeneralUpload(early981, LegacyModule::CAP, TransportKind::Serial, kFlush), "CAP",
         with(captionHead, moduleEnd)},
        {"CAP of part 981 from revision E",
         moduleGeneralUpload(late981, LegacyModule::CAP, TransportKind::Serial, kFlush), "CAP",
         with(with(captionHead, captionTexts), moduleEnd)},
        {"CAP of another part below revision E",
         moduleGeneralUpload(early, LegacyModule::CAP, TransportKind::Serial, kFlush), "CAP",
         with(with(captionHead, captionTexts), moduleEnd)},
        {"bridge",
         bridgeUpload(r.bridge),
         "NABRIDGE",
         {{"\r^NABRIDGE\r\n", 200},
          line("capturePA=", "0x1F4"),
          line("captureMode=", "12"),
          {"\n\r", 0}}},
        {"LAN1 with a stream, serial", portUpload(r.ports[kLan1], kLan1, TransportKind::Serial),
         "LAN1", with(with(lan1Head, streamLines(false)), serialEnd)},
        {"LAN1 with a stream, TCP", portUpload(r.ports[kLan1], kLan1, TransportKind::Tcp), "LAN1",
         with(with(lan1Head, streamLines(false)), tcpEnd)},
        {"LAN1 without a stream", portUpload(idle.ports[kLan1], kLan1, TransportKind::Serial),
         "LAN1",
         with({{"%LAN1\r\n", 200},
               line("comAddr=", "0x1F90"),
               line("streamType=", "0x0000"),
               line("ipnum=", "10.0.0.5"),
               line("netmask=", "255.0.0.0"),
               line("dhcp=", "OFF")},
              serialEnd)},
        {"LAN2 without a stream", portUpload(idle.ports[1], 1, TransportKind::Serial), "LAN2",
         with({{"%LAN2\r\n", 200}, line("comAddr=", "0x1F90"), line("streamType=", "0x0000")},
              serialEnd)},
        {"LAN1 as the caption output port",
         portUpload(captionOutput.ports[kLan1], kLan1, TransportKind::Serial), "LAN1",
         with({{"%LAN1\r\n", 200},
               line("comAddr=", "0x1F90"),
               line("streamType=", "0x0000"),
               line("ipnum=", "10.0.0.5"),
               line("netmask=", "255.0.0.0"),
               line("dhcp=", "OFF")},
              serialEnd)},
        {"PORTA as the caption output port",
         portUpload(captionOutput.ports[kPortA], kPortA, TransportKind::Serial), "PORTA",
         with({{"%PORTA\r\n", 200}, line("streamType=", "0x0000")}, serialEnd)},
        {"PORTA with a stream", portUpload(r.ports[kPortA], kPortA, TransportKind::Serial), "PORTA",
         with(with({{"%PORTA\r\n", 200}, line("streamType=", "0x0001")}, streamLines(true)),
              serialEnd)},
        {"TTX645 with a stream", portUpload(r.ports[kTtx645], kTtx645, TransportKind::Tcp),
         "TTX645",
         with(with({{"%TTX645\r\n", 200}, line("streamType=", "0x0001")}, streamLines(true)),
              tcpEnd)},
        {"BTEST with a stream", portUpload(r.ports[kBtest], kBtest, TransportKind::Serial), "BTEST",
         with(with({{"%BTEST\r\n", 200}, line("streamType=", "0x0001")}, streamLines(false)),
              serialEnd)},
        {"closing, permanent",
         closingSequence(ExitCommand::SavePermanently),
         "Save permanently",
         {{">\n\r", 2000}, {"$\n\r", 10000}, {"", 10000}, {"*\n\r", 0}}},
        {"closing, temporary",
         closingSequence(ExitCommand::SaveTemporarily),
         "Save temporarily",
         {{">\n\r", 2000}, {"*\n\r", 0}}},
        {"closing, losing changes",
         closingSequence(ExitCommand::LoseChanges),
         "Lose changes",
         {{"*\n\r", 0}}},
    };
    // SCOPED_TRACE labels any failure with the case text, since all cases share the two
    // expectations.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.sent.name, c.name);
        EXPECT_EQ(c.sent.steps, c.steps);
    }
    // The permanent closing waits 2000 + 10000 + 10000 + 0 = 22000 ms, so a timeout for this
    // sequence must cover at least that.
    EXPECT_GE(closingSequence(ExitCommand::SavePermanently).totalWaitMs(), 22000u);
}

// ---------------------------------------------------------------------------------------------
// Whole jobs

const RetrievalReport kEverything = everythingReceived();

// Flush "8" matches kFlush, so a job's caption upload can be compared with a single upload built
// with kFlush.
JobContext context(TransportKind transport, const RetrievalReport& retrieval = kEverything) {
    return {retrieval, transport, std::string("8")};
}

// Puts a save job back into one list in send order: the uploads, then the keeping command, then
// the leaving command.
std::vector<Transmission> allOf(const SaveJob& job) {
    std::vector<Transmission> all = job.uploads;
    all.push_back(job.keep);
    all.push_back(job.leave);
    return all;
}

TEST(LegacyJobs, SaveAndResetSendTheEnabledModulesInTheEncodersOrder) {
    // Both save jobs send every port after the records; a factory reset sends only the records,
    // with no ports and no closing.
    const std::vector<std::string> ports = portNameList();
    const struct {
        const char* enabled;
        std::vector<std::string> records;  // what both jobs send before the ports
    } cases[] = {
        {"0x004", {"KVX3", "NDBS", "NABRIDGE"}},
        {"0x001", {"KVX3", "NDBS"}},
        {"0x01FF",
         {"KVX3", "NDBS", "JTTX", "UIP", "CAP", "WDBS", "WDBS2", "BRDL", "WINK", "NABRIDGE"}},
        // WINK's bit lies below WDBS2's; its upload comes after.
        {"0x0190", {"KVX3", "CAP", "WDBS2", "WINK"}},
        {"0xFE00", {"KVX3"}},
        {"", {"KVX3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enabled);
        LegacyRecords r = sampleRecords();
        r.status.enabled = c.enabled;
        // A permanent save ends with three transmissions named "Save permanently": one closing the
        // uploads, plus keep and leave. A temporary save ends with two.
        EXPECT_EQ(names(allOf(saveJob(r, SaveMode::Permanently, context(TransportKind::Serial)))),
                  concat(concat(c.records, ports),
                         {"Save permanently", "Save permanently", "Save permanently"}));
        EXPECT_EQ(names(allOf(saveJob(r, SaveMode::Temporarily, context(TransportKind::Tcp)))),
                  concat(concat(c.records, ports), {"Save temporarily", "Save temporarily"}));
        // A factory reset sends the same records a save would send before its ports.
        EXPECT_EQ(names(factoryResetJob(r, context(TransportKind::Serial))), c.records);
    }
}

// The command that makes the encoder keep the changes has a part of its own: a save cut off
// before it went out left the encoder's stored configuration as it was, one cut off after it may
// have changed it.
TEST(LegacyJobs, ASaveIsCutAroundTheKeepingCommand) {
    // In each case the keeping command sits alone in job.keep, so a cut can be placed on either
    // side of it.
    const LegacyRecords r = sampleRecords();
    const struct {
        SaveMode mode;
        ExitCommand closing;
        std::vector<Step> lastUploads;  // the steps of the uploads' last transmission
        std::vector<Step> keep;
    } cases[] = {
        {SaveMode::Permanently,
         ExitCommand::SavePermanently,
         {{">\n\r", 2000}},
         {{"$\n\r", 10000}, {"", 10000}}},
        {SaveMode::Temporarily,
         ExitCommand::SaveTemporarily,
         portUpload(r.ports[kBtest], kBtest, TransportKind::Serial).steps,
         {{">\n\r", 2000}}},
    };
    for (const auto& c : cases) {
        const SaveJob job = saveJob(r, c.mode, context(TransportKind::Serial));
        EXPECT_EQ(job.keep.steps, c.keep);
        EXPECT_EQ(job.leave.steps, (std::vector<Step>{{"*\n\r", 0}}));
        // For a permanent save, ">\n\r" is the uploads' last transmission; for a temporary one,
        // the uploads end with BTEST's port upload, and ">\n\r" is itself the keeping command.
        EXPECT_EQ(job.uploads.back().steps, c.lastUploads);
        // Together they are the closing sequence, and nothing goes twice.
        std::vector<Step> closing = job.keep.steps;
        // Only in the permanent case does part of the closing sequence lie among the uploads, so
        // it goes back in front before comparing.
        if (c.mode == SaveMode::Permanently) {
            closing.insert(closing.begin(), c.lastUploads.begin(), c.lastUploads.end());
        }
        closing.insert(closing.end(), job.leave.steps.begin(), job.leave.steps.end());
        EXPECT_EQ(closing, closingSequence(c.closing).steps);
    }
}

// A record that did not come whole in this run holds no values of the encoder's: neither a save
// nor a factory reset sends it.
TEST(LegacyJobs, RecordsNotReceivedWholeAreNotSent) {
    const struct {
        const char* record;
        AnswerOutcome outcome;  // how it came; Missing also stands for never asked
    } cases[] = {
        {"KVX3", AnswerOutcome::Cut},  {"NDBS", AnswerOutcome::Missing},
        {"UIP", AnswerOutcome::Cut},   {"NABRIDGE", AnswerOutcome::Missing},
        {"PORTA", AnswerOutcome::Cut}, {"TTX645", AnswerOutcome::Missing},
        {"LAN1", AnswerOutcome::Cut},
    };
    const LegacyRecords r = sampleRecords();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // The report starts with everything Whole, and one record is then given a worse outcome;
        // the test expects that later outcome to decide.
        RetrievalReport retrieval = kEverything;
        retrieval.record(c.record, c.outcome);
        std::vector<std::string> expected = concat(
            {"KVX3", "NDBS", "JTTX", "UIP", "CAP", "WDBS", "WDBS2", "BRDL", "WINK", "NABRIDGE"},
            portNameList());
        // Exactly that record drops out of the expected names; even the general record KVX3 is not
        // sent when it came cut.
        std::erase(expected, c.record);
        EXPECT_EQ(
            names(allOf(saveJob(r, SaveMode::Permanently, context(TransportKind::Tcp, retrieval)))),
            concat(expected, {"Save permanently", "Save permanently", "Save permanently"}));
        std::vector<std::string> reset =
            names(factoryResetJob(r, context(TransportKind::Tcp, retrieval)));
        // The reset is checked only for the absence of the record, since a reset sends no ports
        // and so its full list differs.
        EXPECT_EQ(std::find(reset.begin(), reset.end(), c.record), reset.end());
    }
    // Nothing received: only the closing sequence goes.
    const RetrievalReport nothing;
    EXPECT_EQ(names(allOf(saveJob(r, SaveMode::Temporarily, context(TransportKind::Tcp, nothing)))),
              (std::vector<std::string>{"Save temporarily", "Save temporarily"}));
    EXPECT_TRUE(factoryResetJob(r, context(TransportKind::Tcp, nothing)).empty());
}

TEST(LegacyJobs, EveryUploadOfAJobLeavesByTheTransport) {
    const LegacyRecords r = sampleRecords();
    for (const Transmission& t :
         allOf(saveJob(r, SaveMode::Permanently, context(TransportKind::Tcp)))) {
        // These are skipped: the bridge upload takes no transport and always ends with "\n\r", and
        // the closing transmissions end with their own commands.
        if (t.name == "NABRIDGE" || t.name == "Save permanently") {
            continue;
        }
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.steps.back().text, "EXIT");
    }
    const SaveJob job = saveJob(r, SaveMode::Permanently, context(TransportKind::Serial));
    // With every module enabled the order is KVX3, NDBS, JTTX, UIP, CAP, so index 4 is the caption
    // upload, and it must equal the single upload built the same way.
    EXPECT_EQ(job.uploads[4],
              moduleGeneralUpload(r, LegacyModule::CAP, TransportKind::Serial, kFlush));
}

// The caption module's flush bytes are varlon.ini's when it holds the key (even empty), else the
// encoder's own.
TEST(LegacyJobs, FlushBytesAreTheSettingsWhenItHoldsThemElseTheEncoders) {
    const struct {
        const char* what;
        std::optional<std::string_view> setting;
        const char* reported;
        const char* sent;
    } cases[] = {
        {"setting and answer", "5", "3", "5"},
        {"an empty setting", "", "3", ""},
        {"no setting", std::nullopt, "3", "3"},
        {"neither", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyRecords r = sampleRecords();
        // flushbytes is the value the encoder reported; the setting is passed separately as the
        // builder's last argument.
        r.module(LegacyModule::CAP).flushbytes = c.reported;
        EXPECT_EQ(
            sentValue(moduleGeneralUpload(r, LegacyModule::CAP, TransportKind::Serial, c.setting),
                      "flushbytes="),
            c.sent);
    }
}

// ---------------------------------------------------------------------------------------------
// Line masks

// Revision "I": the configurator holds these masks four times the encoder's values.
LegacyRecords revisionI() {
    // For revisions below J, a save sends each mask as a quarter of the stored value: 0x00000C00 /
    // 4 = 0x300 and 0x00001000 / 4 = 0x400.
    LegacyRecords r = sampleRecords();
    r.general.rev = 'I';
    r.general.auxLinesField1 = "0X00000C00";
    r.general.auxLinesField2 = "0X00001000";
    return r;
}

// The records keep the configurator's numbering; a save and a factory reset, in either order and
// each more than once, send the encoder's.
TEST(LegacyLineMasks, EveryJobSendsTheEncodersNumberingAndLeavesTheRecords) {
    const LegacyRecords r = revisionI();
    const LegacyRecords before = r;
    // Two rounds in alternating order check that each job divides the stored value once, rather
    // than the output of an earlier job, and that the records stay unchanged.
    for (int round = 0; round < 2; ++round) {
        const std::vector<Transmission> reset = factoryResetJob(r, context(TransportKind::Serial));
        const std::vector<Transmission> save =
            saveJob(r, SaveMode::Temporarily, context(TransportKind::Serial)).uploads;
        for (const std::vector<Transmission>* job : {&reset, &save}) {
            EXPECT_EQ(sentValue((*job)[0], "auxLinesField1="), "0X00000300");
            EXPECT_EQ(sentValue((*job)[0], "auxLinesField2="), "0X00000400");
            // The sample's BERT mask 0x300 goes out as 0x300 / 4 = 0xC0. JTTX (index 2) sends no
            // BERT lines at all.
            EXPECT_EQ(sentValue((*job)[1], "BERTLinesField1="), "0X000000C0");  // NDBS
            EXPECT_EQ(sentValue((*job)[2], "BERTLinesField1="), "(not sent)");  // JTTX
        }
        EXPECT_EQ(r, before);
    }
}

// convertLineMasksUp multiplies by four (a shift of two bits) and writes "0X" with at least eight
// upper-case digits, e.g. 0x300 becomes 0X00000C00. Revisions J and K keep the encoder's string as
// it was.
TEST(LegacyLineMasks, OnlyRevisionsBelowJAreConvertedAndTheTopBitsStay) {
    const struct {
        char rev;
        const char* encoder;  // as the encoder reported it
        const char* up;       // what it becomes after retrieval
        const char* sent;     // what a save sends of that
    } cases[] = {
        {'I', "0x300", "0X00000C00", "0X00000300"},
        {'A', "0x300", "0X00000C00", "0X00000300"},
        // The encoder's bits 30 and 31 are the configurator's 32 and 33.
        {'I', "0xC0000001", "0X300000004", "0XC0000001"},
        {'I', "0xFFFFFFFF", "0X3FFFFFFFC", "0XFFFFFFFF"},
        {'J', "0x300", "0x300", "0x300"},
        {'K', "0xC0000000", "0xC0000000", "0xC0000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.rev) + " " + c.encoder);
        LegacyRecords r = sampleRecords();
        r.general.rev = c.rev;
        r.general.auxLinesField1 = c.encoder;
        // An empty mask stays empty through the conversion and is not turned into a zero.
        r.general.auxLinesField2 = "";
        for (ModuleGeneral& m : r.modules) {
            m.BERTLinesField1 = c.encoder;
        }
        convertLineMasksUp(r);
        EXPECT_EQ(r.general.auxLinesField1, c.up);
        EXPECT_EQ(r.general.auxLinesField2, "");
        // Only these five modules' BERT masks are converted; UIP, JTTX and CAP keep the encoder's
        // value.
        for (const LegacyModule kind : {LegacyModule::NDBS, LegacyModule::WDBS, LegacyModule::WDBS2,
                                        LegacyModule::WINK, LegacyModule::BRDL}) {
            EXPECT_EQ(r.module(kind).BERTLinesField1, c.up);
        }
        for (const LegacyModule kind : {LegacyModule::UIP, LegacyModule::JTTX, LegacyModule::CAP}) {
            EXPECT_EQ(r.module(kind).BERTLinesField1, c.encoder);
        }
        // Every value here divides back into 32 bits, so no mask is reported as beyond the
        // encoder.
        EXPECT_EQ(lineMaskBeyondEncoder(r), std::nullopt);
        const SaveJob job = saveJob(r, SaveMode::Permanently, context(TransportKind::Serial));
        EXPECT_EQ(sentValue(job.uploads[0], "auxLinesField1="), c.sent);
        EXPECT_EQ(sentValue(job.uploads[1], "BERTLinesField1="), c.sent);
    }
}

// A mask that does not fit the encoder's 32 bits once in its numbering is named, with its value,
// before anything is sent.
TEST(LegacyLineMasks, AMaskBeyondTheEncodersBitsIsNamed) {
    LegacyRecords early = revisionI();
    // 0X400000000 / 4 = 0x100000000 needs 33 bits, so it is named with its value in the encoder's
    // numbering.
    early.module(LegacyModule::WINK).BERTLinesField2 = "0X400000000";
    EXPECT_EQ(lineMaskBeyondEncoder(early), "BERTLinesField2 of WINK: 0X100000000");
    LegacyRecords late = sampleRecords();
    // From revision J no division applies, and 0x1FFFFFFFF needs 33 bits; the message quotes the
    // string as stored.
    late.general.auxLinesField2 = "0x1FFFFFFFF";
    EXPECT_EQ(lineMaskBeyondEncoder(late), "auxLinesField2 of the general parameters: 0x1FFFFFFFF");
    // Too long even for 64 bits.
    late.general.auxLinesField2 = "0x1" + std::string(16, '0');
    EXPECT_TRUE(lineMaskBeyondEncoder(late).has_value());
    // wideLineMask skips leading spaces and accepts "0x" or "0X". A value past 64 bits saturates
    // at UINT64_MAX, parsing stops at the first non-hex character ("12z" reads as hex 12), and an
    // empty string gives 0.
    EXPECT_EQ(wideLineMask(" 0x1" + std::string(16, '0')), UINT64_MAX);
    EXPECT_EQ(wideLineMask(" 0Xc0000000 "), 0xC0000000u);
    EXPECT_EQ(wideLineMask("12z"), 0x12u);
    EXPECT_EQ(wideLineMask(""), 0u);
}

// ---------------------------------------------------------------------------------------------
// Factory values

TEST(LegacyFactoryValues, ClearTheStreamsAndPutEveryModuleToItsDefaults) {
    LegacyRecords r = sampleRecords();
    for (ModuleGeneral& m : r.modules) {
        // Each module's nominal values differ from its current ones, so the test can see amplitude
        // and start time being copied from them.
        m.nominalAmplitude = "0x48";
        m.nominalStart = "9";
    }
    resetToFactoryValues(r);
    for (const PortRecord& p : r.ports) {
        // Every stream is cleared while comAddr keeps the sample's 0x1F90.
        EXPECT_EQ(p.streamType, 0u);
        EXPECT_EQ(p.comAddr, 0x1F90u);
    }
    for (const ModuleGeneral& m : r.modules) {
        EXPECT_EQ(m.BERTLinesField1, "0x00");
        EXPECT_EQ(m.BERTLinesField2, "0x00");
        EXPECT_EQ(m.BERTFrames, "0x3FFFFFFF");
        EXPECT_EQ(m.amplitude, "0x48");
        EXPECT_EQ(m.startTime, "9");
    }
    // Only the caption module's mode changes, to "transparent"; NDBS keeps the sample's "bridge",
    // and the general parameters stay as they were.
    EXPECT_EQ(r.module(LegacyModule::CAP).mode, "transparent");
    EXPECT_EQ(r.module(LegacyModule::NDBS).mode, "bridge");
    EXPECT_EQ(r.general, sampleRecords().general);
}

}  // namespace
}  // namespace kvx::legacy
