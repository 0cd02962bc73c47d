// The UIP editors of the legacy configurator: the stream editor on the legacy records (the
// shared stream rules, the UIP's own lines 10 to 25 against the other uses of the insertion
// window, a stream that moves with its source) and the general editor's live lines over TCP and
// over the serial line.

#include "legacy/uip.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "legacy/legacy_records.h"
#include "legacy/record_view.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/uip_templates.h"
#include "resources/waveform_module_template.h"
#include "support/editor_fixture.h"
#include "support/fake_endpoints.h"
#include "ui/headless_host.h"

namespace kvx::legacy {
namespace {

namespace res = resources;
using test::LinkEvent;
using test::written;
using ui::MessageAnswer;

constexpr std::size_t kPortB = kPortA + 1;
constexpr std::size_t kPortC = kPortA + 2;
constexpr std::size_t kNoPort = kPortCount;

const std::string kNoSource =
    "No Data Source: Warning : No Data Source Selected\nDo you wish to continue?";
const std::string kNoFrames = "No Frames: Warning : No Frames Enabled\nDo you wish to continue?";
const std::string kNoLines = "No Lines: Warning : No Lines Enabled\nDo you wish to continue?";
const std::string kAuxiliaryHeld = "Error: Line number currently used for an auxillary line";
const std::string kCaptionHeld = "Error: Line number currently in use a caption stream";

std::string sourceButton(std::size_t port) {
    return res::sourceButtonId(port < kPortCount ? dataSourceOfPort(port) : DataSource::None);
}

// A serial KVX3 with command-protocol software in 525-line mode, insertion block 0. Line 12 of
// field 1 (window bit 4) is an auxiliary line; a caption stream on the modem holds line 14 of
// field 2 (window bit 6); a NABTS stream runs on PORTC at priority 2; a UIP stream on PORTA at
// priority 1 inserts on lines 10 and 11 of field 1 on frames 0 and 2.
class UipTest : public test::EditorTest {
  protected:
    UipTest() {
        records.status.encoderType = EncoderModel::KVX3;
        records.status.lan = false;
        records.status.enabled = "0x0013";
        records.general.software = "47-318-02";
        records.general.rev = 'J';
        records.general.line625 = 0;
        records.general.insertBlock = "0";
        records.general.auxLinesField1 = "0X00000010";
        records.general.auxLinesField2 = "0X00000000";
        ModuleGeneral& uip = records.module(LegacyModule::UIP);
        uip.amplitude = "0x50";
        uip.startTime = "0x64";
        uip.nominalAmplitude = "0x48";
        uip.nominalStart = "0x64";
        uip.minStart = "0x50";
        uip.maxStart = "0x78";
        uip.actualNominalStart = "9.80";
        uip.waveform = "uip.wfm";
        records.module(LegacyModule::CAP).outPort = "-1";

        PortRecord& portA = records.ports[kPortA];
        portA.streamType = kUipStreamType;
        portA.priority = 1;
        portA.field1Lines = "0X0003";
        portA.field2Lines = "0X0000";
        portA.frames = "0X00000005";
        portA.amplitude = "0x52";
        portA.start = "0x66";
        portA.waveform = "uip.wfm";
        portA.lineLength = 40;
        portA.headerSize = 2;
        portA.header[0] = 0x55;
        portA.header[1] = 0xE7;
        portA.headerBytes = 2;
        portA.baud = "9600";
        PortRecord& portC = records.ports[kPortC];
        portC.streamType = legacyBit(LegacyModule::NDBS);
        portC.priority = 2;
        portC.field1Lines = "0X00000010";
        portC.frames = "0X3FFFFFFF";
        PortRecord& modem = records.ports[kModem];
        modem.streamType = legacyBit(LegacyModule::CAP);
        modem.field2Lines = "0X00000040";
    }

    UipStreamEditor& open(std::size_t port) {
        session.editors.currentSource =
            port < kPortCount ? dataSourceOfPort(port) : DataSource::None;
        editor = std::make_unique<UipStreamEditor>(session, records);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }
    bool lineChecked(VideoField field, int bit) {
        return form().checked(res::uipLineBoxId(field, bit));
    }

    // Runs the stream editor's opener on `port` while `script` drives it. The script waits at its
    // end, so that its end does not quit the host while the opener runs.
    void runStreamOpener(std::size_t port, const std::string& script) {
        runOpener(
            [&](ui::Dialog& owner) { openUipStreamEditor(host, owner, session, records, port); },
            script + "wait 3600000\n");
    }

    LegacyRecords records;
    std::unique_ptr<UipStreamEditor> editor;
};

// ---------------------------------------------------------------------------------------------
// Line numbering

TEST(UipLines, EachUipLineIsTheWindowBitOfItsLineInItsField) {
    const struct {
        bool line625;
        std::uint32_t block;
        VideoField field;
        int bit;
        int line;
        std::optional<int> windowBit;
    } cases[] = {
        // 525 lines: both fields' windows start at line 8 + 8B.
        {false, 0, VideoField::One, 0, 10, 2},
        {false, 0, VideoField::Two, 15, 25, 17},
        {false, 1, VideoField::One, 5, 15, std::nullopt},
        {false, 1, VideoField::Two, 6, 16, 0},
        // 625 lines: field 1's window starts at line 5 + 8B, field 2's at 318 + 8B, and line 10
        // of field 2 is line 323.
        {true, 0, VideoField::One, 0, 10, 5},
        {true, 0, VideoField::Two, 0, 323, 5},
        {true, 0, VideoField::One, 12, 22, 17},
        {true, 0, VideoField::Two, 13, 336, std::nullopt},
        {true, 1, VideoField::Two, 15, 338, 12},
        // A block far beyond the encoder's: the window lies nowhere near the UIP's lines.
        {false, 0x10000000, VideoField::One, 0, 10, std::nullopt},
        {true, 0x10000000, VideoField::Two, 0, 323, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "625 " << c.line625 << " block " << c.block << " field "
                                        << static_cast<int>(c.field) << " bit " << c.bit);
        EXPECT_EQ(uipLine(c.line625, c.field, c.bit), c.line);
        EXPECT_EQ(uipWindowBit(c.line625, c.block, c.field, c.bit), c.windowBit);
    }
}

// ---------------------------------------------------------------------------------------------
// UIP Stream Configuration

TEST_F(UipTest, TheStreamOpensWithItsRecord) {
    open(kPortA);
    EXPECT_TRUE(form().checked(sourceButton(kPortA)));
    EXPECT_TRUE(form().enabled(res::kConfigurePortId));
    EXPECT_EQ(form().text(res::kPriorityId), "1");
    EXPECT_EQ(form().control(res::uipLineBoxId(VideoField::One, 0)).label, "Line 10");
    EXPECT_EQ(form().control(res::uipLineBoxId(VideoField::Two, 15)).label, "Line 25");
    EXPECT_TRUE(lineChecked(VideoField::One, 0));
    EXPECT_TRUE(lineChecked(VideoField::One, 1));
    EXPECT_FALSE(lineChecked(VideoField::One, 2));
    EXPECT_TRUE(form().checked(res::frameBoxId(res::kFramesGroup, 0)));
    EXPECT_FALSE(form().checked(res::frameBoxId(res::kFramesGroup, 1)));
    EXPECT_TRUE(form().checked(res::frameBoxId(res::kFramesGroup, 2)));
}

// Only a free serial input of a serial encoder that is not the caption output port, or "no
// source", can be chosen; a refused choice leaves the previous one checked.
TEST_F(UipTest, TheSourceIsAFreeSerialInput) {
    records.module(LegacyModule::CAP).outPort = "2";  // PORTB outputs captions
    open(kPortA);
    for (const std::size_t refused : {kPortB, kPortC, kModem}) {
        click(sourceButton(refused));
        EXPECT_EQ(session.editors.currentSource, dataSourceOfPort(kPortA));
        EXPECT_TRUE(form().checked(sourceButton(kPortA)));
    }
    click(sourceButton(kNoPort));
    EXPECT_EQ(session.editors.currentSource, DataSource::None);
    EXPECT_FALSE(form().enabled(res::kConfigurePortId));
    click(sourceButton(kPortA));
    EXPECT_EQ(session.editors.currentSource, dataSourceOfPort(kPortA));
    EXPECT_TRUE(form().enabled(res::kConfigurePortId));
    editor->end(0);

    // A LAN encoder's streams take no data from the serial inputs.
    records.status.lan = true;
    records.ports[kPortA].streamType = 0;
    open(kNoPort);
    click(sourceButton(kPortA));
    EXPECT_EQ(session.editors.currentSource, DataSource::None);
    EXPECT_TRUE(form().checked(sourceButton(kNoPort)));
}

// A held line is refused when its box is clicked, with the message of what holds it; "Set All"
// takes every line nothing holds, "Clear All" none.
TEST_F(UipTest, HeldLinesAreRefusedAsTheyAreChosen) {
    open(kPortA);
    click(res::uipLineBoxId(VideoField::One, 2));
    EXPECT_FALSE(lineChecked(VideoField::One, 2));
    click(res::uipLineBoxId(VideoField::Two, 4));
    EXPECT_FALSE(lineChecked(VideoField::Two, 4));
    click(res::uipLineBoxId(VideoField::Two, 2));  // line 12 of field 2 is free
    EXPECT_TRUE(lineChecked(VideoField::Two, 2));
    click(res::uipLineBoxId(VideoField::One, 0));  // unchecking needs no test
    EXPECT_FALSE(lineChecked(VideoField::One, 0));
    EXPECT_EQ(shown(), (std::vector<std::string>{kAuxiliaryHeld, kCaptionHeld}));

    click(res::setAllId(res::kLinesGroup));
    for (int bit = 0; bit < res::kUipLines; ++bit) {
        EXPECT_EQ(lineChecked(VideoField::One, bit), bit != 2) << bit;
        EXPECT_EQ(lineChecked(VideoField::Two, bit), bit != 4) << bit;
    }
    click("apply");
    EXPECT_EQ(records.ports[kPortA].field1Lines, "0XFFFB");
    EXPECT_EQ(records.ports[kPortA].field2Lines, "0XFFEF");
    EXPECT_EQ(shown().size(), 2u);
}

// In 625-line mode the UIP's lines of field 2 are lines 323 to 338: an auxiliary line of field 2
// holds the UIP line of its own field only.
TEST_F(UipTest, In625LineModeEachFieldKeepsItsOwnLines) {
    records.general.line625 = 1;
    records.general.auxLinesField1 = "0X00000000";
    records.general.auxLinesField2 = "0X00000020";  // window bit 5: line 323
    records.ports[kModem].streamType = 0;
    open(kPortA);
    click(res::setAllId(res::kLinesGroup));
    EXPECT_TRUE(lineChecked(VideoField::One, 0));
    EXPECT_FALSE(lineChecked(VideoField::Two, 0));
    EXPECT_TRUE(lineChecked(VideoField::Two, 1));
    // Lines beyond the window's end (23 to 25 of field 1) have no other use.
    EXPECT_TRUE(lineChecked(VideoField::One, 15));
}

struct ApplyCase {
    const char* what;
    void (*setup)(LegacyRecords&);  // the records before the dialog opens; nullptr: as they are
    std::size_t port;               // the port record the dialog is opened on
    std::vector<std::string> clicks;
    const char* priority;  // typed into "Priority"; nullptr: as shown
    std::vector<MessageAnswer> answers;
    std::vector<std::string> messages;
    bool stored;
    // The records after the dialog, from those before it; nullptr: unchanged.
    void (*expect)(LegacyRecords&);
};

// The shared stream editors' order: the missing source, the priority, the held lines, the missing
// frames and lines. A "No" or a refusal leaves the dialog open and every record as it was.
TEST_F(UipTest, ApplyChecksInTheEncodersOrderAndStores) {
    const std::string badPriority = "Invalid Priority: Error : Priority is not in the 0-9 range.";
    const std::string apply = "apply";
    const std::string clearLines = res::clearAllId(res::kLinesGroup);
    const std::string clearFrames = res::clearAllId(res::kFramesGroup);
    const ApplyCase cases[] = {
        {"stored as it stands",
         nullptr,
         kPortA,
         {apply},
         nullptr,
         {},
         {},
         true,
         [](LegacyRecords&) {}},
        {"the held lines of a record are refused one at a time",
         [](LegacyRecords& r) {
             r.ports[kPortA].field1Lines = "0X0007";
             r.ports[kPortA].field2Lines = "0X0010";
         },
         kPortA,
         {apply, apply, apply},
         nullptr,
         {},
         {kAuxiliaryHeld, kCaptionHeld},
         true,
         [](LegacyRecords& r) {
             r.ports[kPortA].field1Lines = "0X0003";
             r.ports[kPortA].field2Lines = "0X0000";
         }},
        {"no frames, declined",
         nullptr,
         kPortA,
         {clearFrames, apply},
         nullptr,
         {MessageAnswer::No},
         {kNoFrames},
         false,
         nullptr},
        {"no frames, accepted",
         nullptr,
         kPortA,
         {clearFrames, apply},
         nullptr,
         {MessageAnswer::Yes},
         {kNoFrames},
         true,
         [](LegacyRecords& r) { r.ports[kPortA].frames = "0X00000000"; }},
        {"no lines, declined",
         nullptr,
         kPortA,
         {clearLines, apply},
         nullptr,
         {MessageAnswer::No},
         {kNoLines},
         false,
         nullptr},
        {"no frames and no lines, both accepted",
         nullptr,
         kPortA,
         {clearLines, clearFrames, apply},
         nullptr,
         {MessageAnswer::Yes, MessageAnswer::Yes},
         {kNoFrames, kNoLines},
         true,
         [](LegacyRecords& r) {
             r.ports[kPortA].field1Lines = "0X0000";
             r.ports[kPortA].frames = "0X00000000";
         }},
        {"a bad priority", nullptr, kPortA, {apply}, "x", {}, {badPriority}, false, nullptr},
        {"no source, declined",
         nullptr,
         kPortA,
         {sourceButton(kNoPort), apply},
         nullptr,
         {MessageAnswer::No},
         {kNoSource},
         false,
         nullptr},
        {"no source, accepted: the stream is gone and nothing is asked of it",
         nullptr,
         kPortA,
         {sourceButton(kNoPort), clearFrames, apply},
         nullptr,
         {MessageAnswer::Yes},
         {kNoSource},
         true,
         [](LegacyRecords& r) { r.ports[kPortA].streamType = 0; }},
        {"a new priority moves the streams in between",
         nullptr,
         kPortA,
         {apply},
         "2",
         {},
         {},
         true,
         [](LegacyRecords& r) {
             r.ports[kPortA].priority = 2;
             r.ports[kPortC].priority = 1;
         }},
        {"the stream moves to its new source with its waveform and header",
         nullptr,
         kPortA,
         {sourceButton(kPortB), apply},
         nullptr,
         {},
         {},
         true,
         [](LegacyRecords& r) {
             PortRecord moved = r.ports[kPortA];
             moved.baud = r.ports[kPortB].baud;
             moved.field1Lines = "0X0003";
             r.ports[kPortB] = moved;
             r.ports[kPortA].streamType = 0;
         }},
        {"declining after a source change leaves both sources",
         nullptr,
         kPortA,
         {sourceButton(kPortB), clearFrames, apply},
         nullptr,
         {MessageAnswer::No},
         {kNoFrames},
         false,
         nullptr},
        {"a new stream takes the UIP's waveform, every frame and the next priority",
         nullptr,
         kPortB,
         {res::uipLineBoxId(VideoField::Two, 0), apply},
         nullptr,
         {},
         {},
         true,
         [](LegacyRecords& r) {
             PortRecord& b = r.ports[kPortB];
             b.streamType = kUipStreamType;
             b.priority = 3;
             b.field1Lines = "0X0000";
             b.field2Lines = "0X0001";
             b.frames = "0X3FFFFFFF";
             b.amplitude = "0x50";
             b.start = "0x64";
             b.waveform = "uip.wfm";
         }},
        {"a port that runs another module takes a new UIP stream",
         nullptr,
         kPortC,
         {res::uipLineBoxId(VideoField::One, 0), apply},
         nullptr,
         {},
         {},
         true,
         [](LegacyRecords& r) {
             PortRecord& c = r.ports[kPortC];
             c.streamType = kUipStreamType;
             c.priority = 3;
             c.field1Lines = "0X0001";
             c.field2Lines = "0X0000";
             c.frames = "0X3FFFFFFF";
             c.amplitude = "0x50";
             c.start = "0x64";
             c.waveform = "uip.wfm";
         }},
    };
    const LegacyRecords reported = records;
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyRecords before = reported;
        if (c.setup != nullptr) {
            c.setup(before);
        }
        records = before;
        const std::size_t seen = host.messages().size();
        open(c.port);
        if (c.priority != nullptr) {
            form().setText(res::kPriorityId, c.priority);
        }
        for (const MessageAnswer answer : c.answers) {
            host.queueAnswer(answer);
        }
        for (const std::string& id : c.clicks) {
            click(id);
        }
        std::vector<std::string> messages = shown();
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(seen));
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(editor->ended(), c.stored);
        LegacyRecords expected = before;
        if (c.expect != nullptr) {
            c.expect(expected);
        }
        EXPECT_TRUE(records == expected);
        EXPECT_TRUE(sent().empty());
        if (!editor->ended()) {
            editor->end(0);
        }
    }
}

TEST_F(UipTest, CancelKeepsEveryRecord) {
    const LegacyRecords before = records;
    open(kPortA);
    click(sourceButton(kPortB));
    click(res::clearAllId(res::kLinesGroup));
    click("cancel");
    EXPECT_TRUE(editor->ended());
    EXPECT_TRUE(records == before);
}

// "Configure" sets up the chosen serial input in the shared dialog; the records take its
// settings.
TEST_F(UipTest, ConfigureSetsUpTheChosenSerialInput) {
    records.ports[kPortB].baud = "9600";
    runStreamOpener(kPortA,
                    "expect dialog \"UIP Stream Configuration\"\n"
                    "click \"Port B\"\n"
                    "click \"Configure\"\n"
                    "expect dialog \"Serial Port Configuration\"\n"
                    "choose \"Baud Rate\" \"19200\"\n"
                    "click \"Apply\"\n"
                    "expect dialog \"UIP Stream Configuration\"\n"
                    "click \"Cancel\"\n");
    EXPECT_EQ(records.ports[kPortB].baud, "19200");
    EXPECT_EQ(records.ports[kPortA].streamType, kUipStreamType);
    EXPECT_EQ(records.ports[kPortB].streamType, 0u);
}

// The opener works on the port record it is given; a port beyond the fourteen opens the dialog
// without a source.
TEST_F(UipTest, TheOpenerChoosesThePortsSource) {
    for (const std::size_t port : {kPortA, kModem, kNoPort}) {
        SCOPED_TRACE(port);
        runStreamOpener(port,
                        "expect dialog \"UIP Stream Configuration\"\n"
                        "click \"Cancel\"\n");
        EXPECT_EQ(session.editors.currentSource,
                  port < kPortCount ? dataSourceOfPort(port) : DataSource::None);
    }
}

TEST_F(UipTest, GeneralModuleConfigurationOpensTheUipGeneralEditor) {
    runStreamOpener(kPortA,
                    "click \"General  Module Configuration\"\n"
                    "expect dialog \"UIP General Configuration\"\n"
                    "click \"Exit\"\n"
                    "expect dialog \"UIP Stream Configuration\"\n"
                    "click \"Cancel\"\n");
    EXPECT_EQ(sentText(),
              "^UIP\r\nWSTLinesField1=0x0000\r\nWSTLinesField2=0x0000\r\n"
              "EXIT\r\n%PORTA\r\namplitude=0x50\r\nstart=0x64\r\nEXIT\r\n");
}

// ---------------------------------------------------------------------------------------------
// UIP General Configuration

class UipGeneralTest : public UipTest {
  protected:
    void connectSerial() {
        session.link.selectSerial();
        session.link.attachSerial(std::make_unique<test::ScriptedSerialPort>(clock, &events));
    }

    UipGeneralEditor& openGeneral() {
        mark();
        general = std::make_unique<UipGeneralEditor>(session, records);
        host.showModeless(*general);
        return *general;
    }
    ui::Form& generalForm() { return general->form(); }
    void clickGeneral(std::string_view id) { host.click(*general, id); }

    std::unique_ptr<UipGeneralEditor> general;
};

TEST_F(UipGeneralTest, TheListsShowTheUipsWaveform) {
    openGeneral();
    EXPECT_EQ(generalForm().title(), "UIP General Configuration");
    // Start counts 0x50 to 0x78; the nominal 0x64 is 9.80 us.
    ASSERT_EQ(generalForm().items(res::kWaveformStartTimeId).size(), 41u);
    EXPECT_EQ(generalForm().selectedText(res::kWaveformStartTimeId), " 9.80");
    EXPECT_EQ(generalForm().selectedText(res::kWaveformAmplitudeId), "31.4");
    EXPECT_EQ(generalForm().control(res::uipSampleId(0)).label, "Line 10");
    EXPECT_EQ(generalForm().control(res::uipSampleId(15)).label, "Line 25");
    generalForm().setSelection(res::kWaveformStartTimeId, 0);
    generalForm().setSelection(res::kWaveformAmplitudeId, 0);
    clickGeneral(res::kWaveformNominalId);
    EXPECT_EQ(generalForm().selectedText(res::kWaveformStartTimeId), " 9.80");
    EXPECT_EQ(generalForm().selectedText(res::kWaveformAmplitudeId), "28.2");
    EXPECT_EQ(sent().size(), 3u) << "Nominal sends nothing";
}

// Each line takes 500 ms; the open record is left with "EXIT\r\n" over TCP and "\r\n" over the
// serial line, and every UIP stream's port is given the waveform the same way.
TEST_F(UipGeneralTest, TheLiveLinesOverEachTransport) {
    const LegacyRecords reported = records;
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "TCP");
        records = reported;
        if (serial) {
            connectSerial();
        }
        const std::string leave = serial ? "\r\n" : "EXIT\r\n";
        records.ports[kTtx645].streamType = kUipStreamType;
        openGeneral();
        EXPECT_EQ(sent(), (std::vector<LinkEvent>{
                              written(0, "^UIP\r\n"),
                              written(500, "WSTLinesField1=0x0000\r\n"),
                              written(1000, "WSTLinesField2=0x0000\r\n"),
                          }));

        clickGeneral(res::uipSampleId(2));
        generalForm().setSelection(res::kWaveformAmplitudeId, 0x48);
        generalForm().setSelection(res::kWaveformStartTimeId, 10);
        mark();
        clickGeneral(res::kWaveformApplyId);
        EXPECT_EQ(sent(), (std::vector<LinkEvent>{
                              written(0, "WSTLinesField1=0x0004\r\n"),
                              written(500, "WSTLinesField2=0x0004\r\n"),
                              written(1000, "WSTwaveName=uip.wfm\r\n"),
                              written(1500, "WSTamplitude=48\r\n"),
                              written(2000, "WSTstart=5a\r\n"),
                          }));
        const ModuleGeneral& uip = records.module(LegacyModule::UIP);
        EXPECT_EQ(uip.amplitude, "0x48");
        EXPECT_EQ(uip.startTime, "0x5a");
        EXPECT_EQ(uip.BERTLinesField1, "0X0004");
        EXPECT_EQ(uip.BERTLinesField2, "0X0004");
        EXPECT_FALSE(general->ended());

        mark();
        clickGeneral(res::kWaveformExitId);
        EXPECT_TRUE(general->ended());
        EXPECT_EQ(sent(), (std::vector<LinkEvent>{
                              written(0, leave),
                              written(500, "%PORTA\r\n"),
                              written(1000, "amplitude=0x48\r\n"),
                              written(1500, "start=0x5a\r\n"),
                              written(2000, leave),
                              written(2500, "%TTX645\r\n"),
                              written(3000, "amplitude=0x48\r\n"),
                              written(3500, "start=0x5a\r\n"),
                              written(4000, leave),
                          }));
        EXPECT_EQ(records.ports[kPortA].amplitude, "0x48");
        EXPECT_EQ(records.ports[kTtx645].start, "0x5a");
        EXPECT_EQ(records.ports[kPortC].amplitude, "");  // a NABTS stream keeps its own
    }
}

// The sample line the records hold goes out on opening and is shown; an "Apply" without another
// choice sends it again, and a waveform the lists do not offer is sent as it is held.
TEST_F(UipGeneralTest, HeldValuesAreSentWhereNothingWasChosen) {
    ModuleGeneral& uip = records.module(LegacyModule::UIP);
    uip.BERTLinesField1 = "0X0020";
    uip.BERTLinesField2 = "0X0020";
    uip.startTime = "0x10";  // before the first entry
    uip.waveform = "";
    openGeneral();
    EXPECT_EQ(sentText(), "^UIP\r\nWSTLinesField1=0x0020\r\nWSTLinesField2=0x0020\r\n");
    EXPECT_TRUE(generalForm().checked(res::uipSampleId(5)));
    EXPECT_EQ(generalForm().selection(res::kWaveformStartTimeId), -1);
    mark();
    clickGeneral(res::kWaveformApplyId);
    EXPECT_EQ(
        sentText(),
        "WSTLinesField1=0x0020\r\nWSTLinesField2=0x0020\r\nWSTamplitude=50\r\nWSTstart=10\r\n");
    EXPECT_EQ(uip.startTime, "0x10");
}

// The close box leaves the record; the streams keep their waveform. A UIP that holds no waveform
// (never reported, never applied) gives its streams none either.
TEST_F(UipGeneralTest, TheStreamsKeepTheirWaveformUnlessTheUipHasOne) {
    openGeneral();
    mark();
    general->onClose();
    EXPECT_TRUE(general->ended());
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "EXIT\r\n")}));
    EXPECT_EQ(records.ports[kPortA].amplitude, "0x52");

    records.module(LegacyModule::UIP).amplitude = "";
    openGeneral();
    mark();
    clickGeneral(res::kWaveformExitId);
    EXPECT_EQ(sent(), (std::vector<LinkEvent>{written(0, "EXIT\r\n")}));
    EXPECT_EQ(records.ports[kPortA].amplitude, "0x52");
    EXPECT_EQ(records.ports[kPortA].start, "0x66");
}

}  // namespace
}  // namespace kvx::legacy
