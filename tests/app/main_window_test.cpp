// The main window once the connection dialog has brought the parameters: the fields it shows,
// the buttons it enables, the stream rows and where their "Configure" leads, the caption output
// port it keeps out of the streams, the version check, the no-video warning after TCP and
// "Exit + Lose Changes".

#include "app/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/leaving.h"
#include "link/session.h"
#include "platform/clock.h"
#include "protocol/configuration_file.h"
#include "protocol/records.h"
#include "resources/main_window_template.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"
#include "ui/script.h"

namespace kvx {
namespace {

using test::LinkEvent;
using ui::MessageIcon;

// Builds a joined list from a copy of the left list with the right list appended. The saving test
// uses it to write the expected block order as one expression: {"KVX"}, then the module names,
// then the data-source names.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These are the three texts that "Exit + Lose Changes" sends, in this order. Tests compare
// writes() against this list exactly, so any extra or reordered write on the link shows up as a
// mismatch.
const std::vector<std::string> kLoseChanges = {"Reset\r\n", "LoseChanges\r\n", "EndReset\r\n"};

// What the retrieval reports when every block came whole.
void retrievedWhole(Session& session) {
    // Records every configuration block as received whole, which makes the window treat the
    // retrieval as complete. The incomplete-retrieval test skips this helper and records only the
    // outcomes it lists.
    for (const std::string_view block : kConfigurationBlocks) {
        session.retrieval.record(block, AnswerOutcome::Whole);
    }
}

// Shared setup: a session whose encoder reports part 47-319-05 revision O, 625-line mode and
// video, with a complete retrieval. No link is attached until connectSerial() or connectTcp() is
// called, and connected() then plays the end of the connection dialog.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        // Part 47-319-05 at revision O is the pair the version check accepts without any box (see
        // VersionCheck). Tests built on this setup therefore start with no messages unless they
        // change these values.
        EncoderSettings& encoder = session.params.encoder;
        encoder.software = "47-319-05";
        encoder.Rev = 'O';
        encoder.line625 = 1;
        encoder.insertBlock = "0x00";
        encoder.encoderType = "KVX3 VBI Encoder";
        encoder.serialNumber = "1234";
        encoder.modulesEnabled = "0x0001";
        encoder.havevideo = 1;
        retrievedWhole(session);
    }

    void connectSerial() {
        // The fake port is given the shared clock and the event list, so writes() and
        // test::writesSince() can later read what went out and at which tick.
        session.link.attachSerial(std::make_unique<test::ScriptedSerialPort>(clock, &events));
    }
    void connectTcp() {
        session.link.attachTcp(std::make_unique<test::RecordingSocket>(clock, &events));
    }
    // The connection dialog has ended with the parameters: what the window does then, up to and
    // including the version check it posts to itself.
    void connected() {
        // The window is shown on the host before showConnectedEncoder(), because the host is what
        // collects the message boxes, busy texts and clicks that the tests inspect afterwards.
        host.showModeless(window);
        // Remembered so a test can measure ticks spent after the connection ended.
        start = clock.tickCount();
        window.showConnectedEncoder();
        // The condition never holds, so only the bound of 1 ends the loop. That gives the host a
        // pass to handle what the window posted to itself, including the version check.
        host.runUntil([] { return false; }, 1);
    }

    // Keeps only the bytes of Write events, in the order they happened, and drops everything else
    // the fakes record. Tests can then compare exactly what was sent to the encoder.
    std::vector<std::string> writes() const {
        std::vector<std::string> texts;
        for (const LinkEvent& e : events) {
            if (e.kind == LinkEvent::Kind::Write) {
                texts.push_back(e.bytes);
            }
        }
        return texts;
    }
    const ui::Form& form() const { return window.form(); }

    // Members are built in declaration order. The fakes keep pointers to this list and the clock,
    // the session uses the clock, and the window uses the session, so each one is declared before
    // whatever refers to it.
    std::vector<LinkEvent> events;
    // Starting at 5000 ticks rather than zero means an elapsed time only comes out right if it is
    // measured from a remembered tick.
    ManualClock clock{5000};
    test::TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    // Declared last because it is built on the session above and shows its parameters.
    MainWindow window{session};
    std::uint32_t start = 0;
};

// ---------------------------------------------------------------------------------------------
// Refresh

TEST(MainWindowRefresh, ShowsTheEncoderFields) {
    // Each case gives the line mode and the raw insert-block text, together with the two texts the
    // window must show for them.
    struct Case {
        std::string name;
        int line625;
        std::string insertBlock;
        std::string lineMode;
        std::string blockText;
    };
    // In 625 lines each block starts eight lines later in both fields, and each range spans 18
    // lines. Block 2 gives 5+16=21 and 318+16=334; block 0x28 (40) gives 5+320=325 and
    // 318+320=638. In 525 lines the single range starts at 10+8n and spans 16 lines, and block 40
    // is shown as block 30 (10+240=250). The text "2" without a prefix reads the same as "0x02".
    const std::vector<Case> cases = {
        {"625 block 0", 1, "0x00", "625 Line", "5-22 & 318-335"},
        {"625 block 2", 1, "0x02", "625 Line", "21-38 & 334-351"},
        {"625 hex block", 1, "0x28", "625 Line", "325-342 & 638-655"},
        {"625 without prefix", 1, "2", "625 Line", "21-38 & 334-351"},
        {"525 block 0", 0, "0x00", "525 Line", "10-25"},
        {"525 block 5", 0, "0x05", "525 Line", "50-65"},
        {"525 block 30", 0, "0x1E", "525 Line", "250-265"},
        {"525 block 40 shown as 30", 0, "0x28", "525 Line", "250-265"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case builds its own clock, directory and session, so no state from one case can
        // leak into the next.
        ManualClock clock;
        test::TempDir home;
        Session session(clock, home.path());
        session.params.encoder.line625 = c.line625;
        session.params.encoder.insertBlock = c.insertBlock;
        MainWindow window(session);
        // refreshMainWindow() alone fills the fields; no host, link or connection is needed to
        // read them back from the form.
        window.refreshMainWindow();
        EXPECT_EQ(window.form().text("lineMode"), c.lineMode);
        EXPECT_EQ(window.form().text("insertBlock"), c.blockText);
    }
}

TEST(MainWindowRefresh, ShowsIdentityAndNetwork) {
    struct Case {
        std::string name;
        int encType;
        std::string ipnum;
        std::string netmask;
        std::string dhcp;
        std::string serialNumber;
        std::vector<std::string> address;  // ipAddress1-4, netmask1-4
        std::string dhcpText;
        std::string serialText;
    };
    // Each address is split at its dots into four fields, with unused fields left blank. A part
    // longer than four characters is cut to four ("12345" shows as "1234"), and "255.0" leaves the
    // last two netmask fields empty. DHCP is shown as "ON" or "OFF" in capitals, and "DHCP ON"
    // still reads as "ON". Both 65535 and 0065535 show "Not Set", so the serial number is judged
    // by its numeric value. A serial encoder (encType 0) shows dashes for every network field.
    const std::vector<Case> cases = {
        {"LAN encoder",
         1,
         "192.168.10.31",
         "255.255.255.0",
         "ON",
         "4711",
         {"192", "168", "10", "31", "255", "255", "255", "0"},
         "ON",
         "4711"},
        {"DHCP off, serial not set",
         1,
         "10.0.0.12345",
         "255.0",
         "off",
         "65535",
         {"10", "0", "0", "1234", "255", "0", "", ""},
         "OFF",
         "Not Set"},
        {"DHCP in a longer value",
         1,
         "",
         "",
         "DHCP ON",
         "0065535",
         {"", "", "", "", "", "", "", ""},
         "ON",
         "Not Set"},
        {"serial encoder",
         0,
         "192.168.10.31",
         "255.255.255.0",
         "ON",
         "12",
         {"---", "---", "---", "---", "---", "---", "---", "---"},
         "----",
         "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        test::TempDir home;
        Session session(clock, home.path());
        EncoderSettings& encoder = session.params.encoder;
        encoder.encType = c.encType;
        encoder.ipnum = c.ipnum;
        encoder.netmask = c.netmask;
        encoder.dhcp = c.dhcp;
        encoder.serialNumber = c.serialNumber;
        encoder.software = "47-319-05";
        encoder.Rev = 'K';
        encoder.encoderType = "KVX5 VBI Encoder";
        MainWindow window(session);
        window.refreshMainWindow();
        const ui::Form& form = window.form();
        std::vector<std::string> address;
        // The IP address fields 1 to 4 are read first, then the netmask fields 1 to 4, which is
        // the order of Case::address.
        for (const char* field : {"ipAddress", "netmask"}) {
            for (int part = 1; part <= 4; ++part) {
                address.push_back(form.text(field + std::to_string(part)));
            }
        }
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(form.text("dhcp"), c.dhcpText);
        EXPECT_EQ(form.text("serialNumber"), c.serialText);
        EXPECT_EQ(form.text("firmwareNumber"), "47-319-05");
        EXPECT_EQ(form.text("rev"), "K");
        EXPECT_EQ(form.text("encoderType"), "KVX5 VBI Encoder");
    }
}

// Only a row that runs a module has something to configure; the other rows wait for a module to
// be chosen. Stream 1 runs NABTS on LAN1.
TEST(MainWindowRefresh, EnablesTheButtonsThatApply) {
    // properties and exitSaveTemporarily each depend on the encoder type alone, in opposite ways.
    // The editing buttons need the known part-number family: empty software or part 52-100-01
    // leaves them all disabled.
    struct Case {
        std::string name;
        int encType;
        std::string software;
        bool properties;
        bool saveTemporarily;
        bool editing;  // stream and encoder Configure, Save Permanently, Lose Changes
    };
    const std::vector<Case> cases = {
        {"LAN encoder", 1, "47-319-05", true, false, true},
        {"serial encoder", 0, "47-319-05", false, true, true},
        {"no parameters", 0, "", false, false, false},
        {"other family", 1, "52-100-01", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        test::TempDir home;
        Session session(clock, home.path());
        session.params.encoder.encType = c.encType;
        session.params.encoder.software = c.software;
        // Only LAN1 runs a module, so row 1 is the only row expected to offer Configure, and only
        // when editing is allowed at all.
        streamSettingsFor(session.params, DataSource::LAN1).streamType =
            moduleBit(ModuleKind::NDBS);
        MainWindow window(session);
        window.refreshMainWindow();
        const ui::Form& form = window.form();
        EXPECT_EQ(form.enabled("properties"), c.properties);
        EXPECT_EQ(form.enabled("exitSaveTemporarily"), c.saveTemporarily);
        for (int row = 1; row <= resources::kStreamRows; ++row) {
            EXPECT_EQ(form.enabled(resources::streamControlId(row, "Configure")),
                      c.editing && row == 1)
                << row;
        }
        EXPECT_EQ(form.enabled("encoderConfigure"), c.editing);
        EXPECT_EQ(form.enabled("exitSavePermanently"), c.editing);
        EXPECT_EQ(form.enabled("exitLoseChanges"), c.editing);
    }
}

// ---------------------------------------------------------------------------------------------
// Stream rows

const std::vector<std::string> kCatalogue = {
    "NABTS Data Broadcast Software",
    "Japanese Teletext Software",
    "WINK Data Broadcast Software",
    "WST Data Broadcast Software",
    "WST IDL A / IDL B Software",
    "Closed Caption Encoder",
    "Brandel Encoder",
    "NABTS Data Bridge Software",
    "Universal Module Software",
    "VITC Module",
    "none",
};

// Control ids of a row's module list, its source text and its Configure button, all built from the
// 1-based row number.
std::string moduleId(int row) {
    return resources::streamControlId(row, "Module");
}
std::string sourceId(int row) {
    return resources::streamControlId(row, "Source");
}
std::string configureId(int row) {
    return resources::streamControlId(row, "Configure");
}

// An encoder that allows one stream of every module (two NABTS), running NABTS on LAN1, the
// caption encoder with XDS on LAN2 and WINK on PORTA.
class StreamRowsTest : public MainWindowTest {
  protected:
    StreamRowsTest() {
        EncoderSettings& encoder = session.params.encoder;
        // Every module except NABTS may run one stream, so any of them that is already running is
        // full. NABTS may run two, so after LAN1 it still has room for one more.
        for (int* count : {&encoder.WDBSstreams, &encoder.CCstreams, &encoder.JTTXstreams,
                           &encoder.WINKstreams, &encoder.WDBS2streams, &encoder.BRDLstreams,
                           &encoder.UNIstreams, &encoder.VITCstreams, &encoder.BRIDGEstreams}) {
            *count = 1;
        }
        encoder.NDBSstreams = 2;
        run(DataSource::LAN1, ModuleKind::NDBS);
        // Mode "0x0400" is what the expected row text "Closed Caption Encoder (XDS)" goes with.
        // The other streams keep the default mode "0x0000" and show just the module name.
        run(DataSource::LAN2, ModuleKind::CAP, "0x0400");
        run(DataSource::PORTA, ModuleKind::WINK);
        // 0x1F90 and 0x1F91 are 8080 and 8081 in decimal, which are the source texts the first two
        // rows show. The PORTA row shows "PORT A" instead of a number.
        streamSettingsFor(session.params, DataSource::LAN1).LANport = 0x1F90;
        streamSettingsFor(session.params, DataSource::LAN2).LANport = 0x1F91;
        // This value is one that no editor opener sets, so a test can tell whether a click changed
        // the current source.
        session.editors.currentSource = kUntouchedSource;
    }

    // Puts a module on a data source's record: the stream type becomes that module's bit, and the
    // mode defaults to "0x0000".
    void run(int source, ModuleKind kind, const std::string& mode = "0x0000") {
        StreamSettings& record = streamSettingsFor(session.params, source);
        record.streamType = moduleBit(kind);
        record.mode = mode;
    }

    // The current source as no opener leaves it.
    static constexpr int kUntouchedSource = 99;
};

TEST_F(StreamRowsTest, RowsShowTheStreamsAndOfferTheModulesWithRoom) {
    connectSerial();
    connected();
    const ui::Form& shown = form();
    // The three running streams fill rows 1 to 3 in the order of their records: LAN1, LAN2, PORTA.
    const std::vector<std::pair<std::string, std::string>> running = {
        {"NABTS Data Broadcast Software", "8080"},
        {"Closed Caption Encoder (XDS)", "8081"},
        {"WINK Data Broadcast Software", "PORT A"},
    };
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        SCOPED_TRACE(row);
        const std::size_t index = static_cast<std::size_t>(row - 1);
        // index is the 0-based position of the row. Rows past the running streams are the empty
        // ones.
        if (index < running.size()) {
            // A running row keeps its module: its list holds that one entry.
            EXPECT_EQ(shown.items(moduleId(row)), std::vector<std::string>{running[index].first});
            EXPECT_EQ(shown.selectedText(moduleId(row)), running[index].first);
            EXPECT_EQ(shown.text(sourceId(row)), running[index].second);
            EXPECT_TRUE(shown.enabled(configureId(row)));
        } else {
            // The caption and WINK modules are full; NABTS has room for one more.
            std::vector<std::string> offered = kCatalogue;
            std::erase(offered, "Closed Caption Encoder");
            std::erase(offered, "WINK Data Broadcast Software");
            EXPECT_EQ(shown.items(moduleId(row)), offered);
            EXPECT_EQ(shown.selectedText(moduleId(row)), "none");
            EXPECT_EQ(shown.text(sourceId(row)), " ");
            EXPECT_FALSE(shown.enabled(configureId(row)));
        }
    }
}

// The rows are a view of the records: every refresh builds them anew.
TEST_F(StreamRowsTest, RefreshRebuildsTheRowsFromTheRecords) {
    connectSerial();
    connected();
    // LAN1 is cleared and LAN5 and BTEST are added after the window was first filled. The rows
    // must come from the records as they are now, not from the rows that were already shown.
    streamSettingsFor(session.params, DataSource::LAN1).streamType = 0;
    run(DataSource::LAN5, ModuleKind::NDBS);
    run(DataSource::BTEST, ModuleKind::UNI);
    streamSettingsFor(session.params, DataSource::LAN5).LANport = 8084;
    window.refreshMainWindow();

    const ui::Form& shown = form();
    // The caption stream on LAN2 moves up to row 1. The rows follow the records in source order
    // (LAN2, LAN5, PORTA, BTEST), not the order in which the streams were set up.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Closed Caption Encoder (XDS)", "8081"},
        {"NABTS Data Broadcast Software", "8084"},
        {"WINK Data Broadcast Software", "PORT A"},
        {"Universal Module Software", "Btest Data"},
        {"none", " "},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(row);
        EXPECT_EQ(shown.selectedText(moduleId(row)), expected[i].first);
        EXPECT_EQ(shown.text(sourceId(row)), expected[i].second);
        EXPECT_EQ(shown.enabled(configureId(row)), expected[i].first != "none");
    }
    // Row 5's list lacks three entries: caption and WINK, full as before, and Universal, now full
    // on BTEST. NABTS is offered again because clearing LAN1 leaves only LAN5 of its two streams.
    EXPECT_EQ(shown.items(moduleId(5)).size(), kCatalogue.size() - 3);
}

// Choosing a module readies "Configure" and does nothing else: no record changes, nothing is
// sent, the other rows stay as they are.
TEST_F(StreamRowsTest, ChoosingAModuleEnablesConfigure) {
    connectSerial();
    connected();
    // The parameters are copied so the end of the test can show that choosing a module touched no
    // record.
    const Parameters before = session.params;
    const ui::Form& shown = form();
    // Row 4 is the first empty row, and index 0 in its list is NABTS.
    host.choose(window, moduleId(4), 0);
    EXPECT_EQ(shown.selectedText(moduleId(4)), "NABTS Data Broadcast Software");
    EXPECT_TRUE(shown.enabled(configureId(4)));
    EXPECT_FALSE(shown.enabled(configureId(5)));
    // The last item is "none", and choosing it disables row 4's Configure again.
    host.choose(window, moduleId(4), static_cast<int>(shown.items(moduleId(4)).size()) - 1);
    EXPECT_FALSE(shown.enabled(configureId(4)));
    // An empty row's list, with caption and WINK removed, reads NABTS, Japanese, WST, IDL, so
    // index 3 is "WST IDL A / IDL B Software". Row 4, already set back to none, stays disabled.
    host.choose(window, moduleId(6), 3);
    EXPECT_EQ(shown.selectedText(moduleId(6)), "WST IDL A / IDL B Software");
    EXPECT_TRUE(shown.enabled(configureId(6)));
    EXPECT_FALSE(shown.enabled(configureId(4)));
    EXPECT_TRUE(shown.enabled(configureId(1)));
    EXPECT_TRUE(session.params == before);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(host.messages().empty());
}

// Without the parameters of a known part number no row can be configured, whatever is chosen.
TEST_F(StreamRowsTest, ChoosingAModuleForUnknownSoftwareEnablesNothing) {
    // The software is emptied before the window is built, and the setup's connected() is never
    // called, so the window never has a known part number.
    session.params.encoder.software = "";
    MainWindow unknown(session);
    host.showModeless(unknown);
    unknown.refreshMainWindow();
    // The choice is still shown as selected, but neither this row nor the running row 1 gets an
    // enabled Configure.
    host.choose(unknown, moduleId(4), 0);
    EXPECT_EQ(unknown.form().selectedText(moduleId(4)), "NABTS Data Broadcast Software");
    EXPECT_FALSE(unknown.form().enabled(configureId(4)));
    EXPECT_FALSE(unknown.form().enabled(configureId(1)));
}

// The WST and IDL editors need 625-line video: in 525-line mode their rows warn and open nothing,
// and the current data source is left as it was.
TEST_F(StreamRowsTest, TeletextRowsRefuseTheirEditorsIn525Lines) {
    const std::string lineMode =
        "The encoder is currently in 525 line mode. To access this module the line mode must be "
        "changed to 625.";
    struct Case {
        std::string name;
        int source;  // DataSource of the row's stream; 0: an empty row and `chosen`
        ModuleKind kind;
        std::string chosen;
    };
    // The first two cases click a running row; the third chooses WST on an empty row first. Only
    // line625 = 0 separates all of them from a normal editor opening.
    const std::vector<Case> cases = {
        {"IDL", DataSource::LAN4, ModuleKind::WDBS2, ""},
        {"WST", DataSource::MODEM, ModuleKind::WDBS, ""},
        {"WST chosen on an empty row", DataSource::None, ModuleKind::WDBS,
         "WST Data Broadcast Software"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock caseClock;
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        EncoderSettings& encoder = caseSession.params.encoder;
        encoder.software = "47-319-05";
        encoder.line625 = 0;
        // One WST stream is allowed so that WST appears in the empty row's list in the third case.
        encoder.WDBSstreams = 1;
        caseSession.editors.currentSource = kUntouchedSource;
        if (c.source != DataSource::None) {
            streamSettingsFor(caseSession.params, c.source).streamType = moduleBit(c.kind);
        }
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        MainWindow caseWindow(caseSession);
        caseHost.showModeless(caseWindow);
        caseWindow.refreshMainWindow();
        if (!c.chosen.empty()) {
            // choose() takes an index, so the item is first selected by its text and the resulting
            // selection index is then passed on.
            ASSERT_TRUE(caseWindow.form().selectItem(moduleId(1), c.chosen));
            caseHost.choose(caseWindow, moduleId(1), caseWindow.form().selection(moduleId(1)));
        }
        caseHost.click(caseWindow, configureId(1));

        // Exactly one box is expected: the line-mode warning and nothing else.
        ASSERT_EQ(caseHost.messages().size(), 1u);
        const auto& box = caseHost.messages()[0];
        EXPECT_EQ(box.caption, "Incorrect line mode");
        EXPECT_EQ(box.text, lineMode);
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, ui::MessageButtons::Ok);
        // The current source is unchanged, which shows that no editor opener ran.
        EXPECT_EQ(caseSession.editors.currentSource, kUntouchedSource);
        // The window is refreshed afterwards: a module chosen on an empty row is gone again.
        const ui::Form& shown = caseWindow.form();
        // A running row keeps its one-entry list and its enabled Configure across the refresh that
        // follows the warning.
        if (c.chosen.empty()) {
            EXPECT_EQ(shown.items(moduleId(1)).size(), 1u);
            EXPECT_TRUE(shown.enabled(configureId(1)));
        } else {
            EXPECT_EQ(shown.selectedText(moduleId(1)), "none");
            EXPECT_FALSE(shown.enabled(configureId(1)));
        }
        // The warning does not end the program.
        EXPECT_FALSE(caseHost.quitting());
    }
}

// Each row opens its module's editor: a stream editor on the row's data source (an empty row on
// none), the bridge row the bridge editor, which always works on the TTX645 input. The window is
// refreshed when the editor has closed.
TEST(MainWindowRoutes, RowsOpenTheirModulesEditors) {
    struct Case {
        std::string name;
        int source;
        std::uint32_t streamType;
        std::string choose;  // for an empty row
        std::string title;
        std::string checks;
    };
    // The stream types are the module bits each case puts on its source. checks names the radio
    // button source<N> that must be checked in the opened editor: N is the data-source index, 0
    // for an empty row and 14 for BTEST. The bridge, Brandel and VITC editors get no such check.
    const Case cases[] = {
        {"NABTS on LAN3", DataSource::LAN3, 0x0001, "", "NABTS Stream Configuration",
         "expect checked @source3\n"},
        {"NABTS on an empty row", DataSource::None, 0,
         "choose @stream1Module \"NABTS Data Broadcast Software\"\n", "NABTS Stream Configuration",
         "expect checked @source0\n"},
        {"the bridge", DataSource::TTX645, 0x0004, "", "Nabts Data Bridge Configuration", ""},
        {"IDL on LAN4", DataSource::LAN4, 0x0100, "", "WST IDL A / IDL B Stream Configuration",
         "expect checked @source4\n"},
        {"WST on LAN5", DataSource::LAN5, 0x0020, "", "WST Stream Configuration",
         "expect checked @source5\n"},
        {"WINK on LAN1", DataSource::LAN1, 0x0080, "", "WINK Stream Configuration",
         "expect checked @source1\n"},
        {"caption on LAN6", DataSource::LAN6, 0x0010, "", "Caption Stream Configuration",
         "expect checked @source6\n"},
        {"Japanese teletext on LAN2", DataSource::LAN2, 0x0008, "",
         "Japanese Teletext Stream Configuration", "expect checked @source2\n"},
        {"Japanese teletext on an empty row", DataSource::None, 0,
         "choose @stream1Module \"Japanese Teletext Software\"\n",
         "Japanese Teletext Stream Configuration", "expect checked @source0\n"},
        {"Universal on BTEST", DataSource::BTEST, 0x0400, "", "Universal Stream Configuration",
         "expect checked @source14\n"},
        {"Brandel on PORTC", DataSource::PORTC, 0x0040, "", "BRDL Stream Configuration", ""},
        {"VITC on LAN8", DataSource::LAN8, 0x0800, "", "VITC Stream Parameters", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock caseClock;
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        EncoderSettings& encoder = caseSession.params.encoder;
        encoder.software = "47-319-05";
        encoder.line625 = 1;
        encoder.encType = 1;
        // Room for NABTS, Japanese teletext and the bridge, so these modules can be offered on an
        // empty row and run by the cases.
        encoder.NDBSstreams = 1;
        encoder.JTTXstreams = 1;
        encoder.BRIDGEstreams = 1;
        caseSession.params.programEncType = 1;
        if (c.source != DataSource::None) {
            streamSettingsFor(caseSession.params, c.source).streamType = c.streamType;
        }
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        MainWindow caseWindow(caseSession);
        caseHost.showModeless(caseWindow);
        caseWindow.refreshMainWindow();
        // The row's module text is remembered before the script runs, so it can be compared after
        // the editor closes and the window refreshes.
        const std::string module = caseWindow.form().selectedText(moduleId(1));
        std::string error;
        // The script optionally chooses a module, clicks Configure, expects the editor's title,
        // runs the optional check and cancels. It then expects the main window's title again,
        // which shows that the window is back once the editor has closed.
        auto script = ui::Script::parse(c.choose + "click @stream1Configure\nexpect dialog \"" +
                                            c.title + "\"\n" + c.checks +
                                            "click \"Cancel\"\n"
                                            "expect dialog \"Varlon32 Version " KVX_VERSION "\"\n",
                                        "route.txt", error);
        ASSERT_TRUE(script) << error;
        ui::ScriptRunner runner(std::move(*script), caseHost, caseOut);
        caseHost.setScript(&runner);
        // run() returns 0 when every script step passed; on failure the host's output is printed
        // to show which step stopped.
        EXPECT_EQ(caseHost.run(), 0) << caseOut.str();
        caseHost.setScript(nullptr);
        // The opener leaves the row's data source as current: None for an empty row, and TTX645
        // for the bridge row.
        EXPECT_EQ(caseSession.editors.currentSource, c.source);
        // Refreshed: a module chosen on an empty row is gone again.
        EXPECT_EQ(caseWindow.form().selectedText(moduleId(1)), module);
    }
}

// ---------------------------------------------------------------------------------------------
// After the connection

// The port the caption module sends to carries no stream: its record is marked 0x37.
TEST(MainWindowConnected, CaptionOutputPortIsKeptOutOfTheStreams) {
    struct Case {
        std::string outPort;
        int marked;  // DataSource index, -1 for none
    };
    // Ports 5 to 12 mark LAN1 to LAN8 (5 gives LAN1, 8 gives LAN4, 12 gives LAN8), and ports 1 and
    // 3 mark PORTA and PORTC. Port 4, port 13, zero and negative values mark nothing.
    const std::vector<Case> cases = {
        {"5", DataSource::LAN1},
        {"12", DataSource::LAN8},
        {"8", DataSource::LAN4},
        {"1", DataSource::PORTA},
        {"3", DataSource::PORTC},
        {"4", -1},
        {"13", -1},
        {"0", -1},
        {"-1", -1},
        {"-12", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outPort);
        ManualClock caseClock;
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        caseSession.params.encoder.software = "47-319-05";
        caseSession.params.encoder.Rev = 'O';
        retrievedWhole(caseSession);
        // The pointer from moduleSettingsFor() is dereferenced directly to set the caption
        // module's output port.
        moduleSettingsFor(caseSession.params, ModuleKind::CAP)->outPort = c.outPort;
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        MainWindow caseWindow(caseSession);
        caseHost.showModeless(caseWindow);
        // showConnectedEncoder() on its own is enough for the marking; no pass of the host loop
        // follows it here.
        caseWindow.showConnectedEncoder();
        // No stream was set up, so every record other than the marked one must keep stream type 0.
        // A nonzero type anywhere else could only come from the marking.
        for (int source = 0; source < DataSource::kCount; ++source) {
            EXPECT_EQ(streamSettingsFor(caseSession.params, source).streamType,
                      source == c.marked ? kCaptionOutputStreamType : 0u)
                << source;
        }
    }
}

TEST(MainWindowConnected, VersionCheck) {
    struct Box {
        std::string text;
        MessageIcon icon;
    };
    struct Case {
        std::string name;
        std::string software;
        char rev;
        std::string enabled;
        std::vector<Box> boxes;
        bool leaves;
    };
    const std::string matching = "Use a version of VARLON designed for use with software :";
    const std::string incompatible =
        "This version of VARLON for windows is not compatable with the software loaded on the "
        "encoder.\n" +
        matching;
    const std::string newer =
        "The version of the encoder software is newer than this version of VARLON for "
        "windows.\nThis may cause the encoder to function improperly.\n" +
        matching;
    const std::string module =
        "The encoder has enabled a module that this version of VARLON is unable to set up.\nUse "
        "a version of VARLON designed to support module type: 0x";
    // The known part at revision O gives no box, and the newer revision P gives a warning only.
    // Another part number gives an error and then the newer-revision warning, and the program
    // leaves. Unknown module bits are reported without the known ones, in lowercase hex: 0x1001
    // gives "1000", and 0xF8FF gives "f800". VITC's 0x0800 on its own is known, and the decimal
    // "4096" is 0x1000.
    const std::vector<Case> cases = {
        {"known part and revision", "47-319-05", 'O', "0x0001", {}, false},
        {"newer revision",
         "47-319-05",
         'P',
         "0x0001",
         {{newer + "47-319-05 Rev :P", MessageIcon::Warning}},
         false},
        {"other part number",
         "47-400-01",
         'P',
         "0x0001",
         {{incompatible + "47-400-01 Rev :P", MessageIcon::Error},
          {newer + "47-400-01 Rev :P", MessageIcon::Warning}},
         true},
        {"unknown module",
         "47-319-05",
         'O',
         "0x1001",
         {{module + "1000", MessageIcon::Warning}},
         false},
        {"unknown modules and VITC",
         "47-319-05",
         'O',
         "0xF8FF",
         {{module + "f800", MessageIcon::Warning}},
         false},
        {"VITC alone", "47-319-05", 'O', "0x0800", {}, false},
        // The mask is read with the base its prefix gives.
        {"decimal mask",
         "47-319-05",
         'O',
         "4096",
         {{module + "1000", MessageIcon::Warning}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LinkEvent> caseEvents;
        // The clock starts at 100 so that writesSince(caseEvents, 100) covers everything after
        // setup; the expected ticks are counted from that start.
        ManualClock caseClock(100);
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        caseSession.link.attachSerial(
            std::make_unique<test::ScriptedSerialPort>(caseClock, &caseEvents));
        retrievedWhole(caseSession);
        EncoderSettings& encoder = caseSession.params.encoder;
        encoder.software = c.software;
        encoder.Rev = c.rev;
        encoder.modulesEnabled = c.enabled;
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        MainWindow caseWindow(caseSession);
        caseHost.showModeless(caseWindow);
        caseWindow.showConnectedEncoder();

        // The number of boxes is asserted first so the indexing loop below stays in range.
        ASSERT_EQ(caseHost.messages().size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(caseHost.messages()[i].text, c.boxes[i].text);
            EXPECT_EQ(caseHost.messages()[i].icon, c.boxes[i].icon);
            // Every box of the version check has an empty caption.
            EXPECT_EQ(caseHost.messages()[i].caption, "");
        }
        EXPECT_EQ(caseHost.quitting(), c.leaves);
        // Leaving at once: no pause before the exit command.
        const std::vector<LinkEvent> expected =
            c.leaves ? std::vector<LinkEvent>{{LinkEvent::Kind::Write, 0, "Reset\r\n"},
                                              {LinkEvent::Kind::Write, 0, "LoseChanges\r\n"},
                                              {LinkEvent::Kind::Write, 0, "EndReset\r\n"}}
                     : std::vector<LinkEvent>{};
        EXPECT_EQ(test::writesSince(caseEvents, 100), expected);
        if (c.leaves) {
            EXPECT_EQ(caseHost.exitCode(), 0);
        }
    }
}

// The version check runs after the window has been filled and before the no-video warning.
TEST_F(MainWindowTest, VersionCheckFollowsTheRefreshAndPrecedesTheWarning) {
    // An incompatible part number plus a KVX5 at revision H with no video, over TCP, produces both
    // boxes. The firmware field already shows the new part, so the refresh ran before the boxes.
    EncoderSettings& encoder = session.params.encoder;
    encoder.software = "47-400-01";
    encoder.Rev = 'H';
    encoder.havevideo = 0;
    encoder.encoderType = "KVX5 VBI Encoder";
    encoder.encType = 1;
    connectTcp();
    connected();
    EXPECT_EQ(form().text("firmwareNumber"), "47-400-01");
    ASSERT_EQ(host.messages().size(), 2u);
    // The incompatibility error comes first and the no-video warning second.
    EXPECT_EQ(host.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(host.messages()[1].caption, "No Input Video");
    // The program leaves with the lose-changes texts, and the socket is released from the link.
    EXPECT_EQ(writes(), kLoseChanges);
    EXPECT_EQ(session.link.tcpSocket(), nullptr);
    EXPECT_TRUE(host.quitting());
}

TEST(MainWindowConnected, NoVideoWarningOnlyAfterTcp) {
    struct Case {
        std::string name;
        bool tcp;
        int havevideo;
        std::string encoderType;
        char rev;
        bool warns;
    };
    // Only the first case warns: TCP, no video, a KVX5 and revision H. Revision G, video present,
    // a KVX3 or a serial link each keep the box away.
    const std::vector<Case> cases = {
        {"KVX5 without video", true, 0, "KVX5 VBI Encoder", 'H', true},
        {"revision G", true, 0, "KVX5 VBI Encoder", 'G', false},
        {"with video", true, 1, "KVX5 VBI Encoder", 'H', false},
        {"KVX3", true, 0, "KVX3 VBI Encoder", 'H', false},
        {"over serial", false, 0, "KVX5 VBI Encoder", 'H', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LinkEvent> caseEvents;
        ManualClock caseClock;
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        if (c.tcp) {
            caseSession.link.attachTcp(
                std::make_unique<test::RecordingSocket>(caseClock, &caseEvents));
        }
        retrievedWhole(caseSession);
        EncoderSettings& encoder = caseSession.params.encoder;
        encoder.software = "47-319-05";
        encoder.Rev = c.rev;
        encoder.havevideo = c.havevideo;
        encoder.encoderType = c.encoderType;
        // encType 0 would normally allow a temporary save. The expectation below still disables it
        // after TCP, so the transport alone decides.
        encoder.encType = 0;  // a serial-type record: only the transport decides below
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        MainWindow caseWindow(caseSession);
        caseHost.showModeless(caseWindow);
        caseWindow.showConnectedEncoder();

        if (c.warns) {
            ASSERT_EQ(caseHost.messages().size(), 1u);
            const auto& box = caseHost.messages()[0];
            EXPECT_EQ(box.caption, "No Input Video");
            EXPECT_EQ(box.text,
                      "The KVX5 being configured has no input video \n Setup functions requiring "
                      "video present and data insertion after setup are not possible");
            EXPECT_EQ(box.icon, MessageIcon::Warning);
        } else {
            EXPECT_TRUE(caseHost.messages().empty());
        }
        // After any TCP connection the encoder cannot keep changes temporarily.
        EXPECT_EQ(caseWindow.form().enabled("exitSaveTemporarily"), !c.tcp);
        EXPECT_FALSE(caseHost.quitting());
    }
}

// A retrieval that did not complete says so; nothing that could write its values back stays
// enabled, and the encoder is judged only by what did arrive.
TEST(MainWindowConnected, IncompleteRetrievalSaysWhatIsMissingAndKeepsSavingOff) {
    const std::string tail =
        "The values shown may be wrong: saving and \"Factory Reset\" are disabled for this run. "
        "Leave with \"Exit + Lose Changes\" and connect again.";
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, AnswerOutcome>> answers;
        bool connectionLost;
        std::string text;
        bool generalEditable;
    };
    // Each case lists the block outcomes it records, whether the connection was lost, the box text
    // and whether the general editor stays usable.
    const std::vector<Case> cases = {
        {"a data source missing, the connection closed",
         {{"Static", AnswerOutcome::Whole},
          {"KVX", AnswerOutcome::Whole},
          {"LAN3", AnswerOutcome::Missing}},
         true,
         "Not every parameter block was received from the encoder (missing: LAN3; the "
         "connection was closed).\n" +
             tail,
         true},
        // Its values would call the encoder incompatible and make the program leave it.
        {"no identity",
         {{"Static", AnswerOutcome::Missing}, {"KVX", AnswerOutcome::Whole}},
         false,
         "Not every parameter block was received from the encoder (missing: Static).\nWithout "
         "the encoder's identity its software cannot be checked.\n" +
             tail,
         true},
        // Its havevideo 0 would give a false no-video warning.
        {"general block cut short",
         {{"Static", AnswerOutcome::Whole}, {"KVX", AnswerOutcome::Cut}},
         false,
         "Not every parameter block was received from the encoder (missing: KVX (cut short)).\n"
         "Without the general (KVX) block the General Encoder Parameters cannot be edited: "
         "\"Apply\" would send values the encoder never reported.\n" +
             tail,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LinkEvent> caseEvents;
        ManualClock caseClock;
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        caseSession.link.attachTcp(std::make_unique<test::RecordingSocket>(caseClock, &caseEvents));
        // Only the outcomes listed for the case are recorded.
        for (const auto& [block, outcome] : c.answers) {
            caseSession.retrieval.record(block, outcome);
        }
        if (c.connectionLost) {
            // A lost connection adds "the connection was closed" inside the parenthesis after the
            // missing blocks.
            caseSession.retrieval.connectionLost();
        }
        EncoderSettings& encoder = caseSession.params.encoder;
        // 47-400-01 is used only in the no-identity case; it would otherwise bring the
        // incompatibility error and make the program leave. A single box here shows the version
        // check was not run.
        encoder.software = c.name == "no identity" ? "47-400-01" : "47-319-05";
        encoder.Rev = 'H';
        // A KVX5 of revision H without video would be warned of, were its general block whole.
        encoder.encoderType = "KVX5 VBI Encoder";
        // havevideo 0 is set only in the cut-short case. Over TCP, with a KVX5 at revision H, that
        // would give the no-video warning, yet only the incomplete box appears.
        encoder.havevideo = c.name == "general block cut short" ? 0 : 1;
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        MainWindow caseWindow(caseSession);
        caseHost.showModeless(caseWindow);
        caseWindow.showConnectedEncoder();

        ASSERT_EQ(caseHost.messages().size(), 1u);
        EXPECT_EQ(caseHost.messages()[0].caption, "Parameters Incomplete");
        EXPECT_EQ(caseHost.messages()[0].text, c.text);
        EXPECT_EQ(caseHost.messages()[0].icon, MessageIcon::Warning);
        const ui::Form& window = caseWindow.form();
        // Both saving exits and factory reset are disabled, and lose-changes stays enabled. The
        // general editor is lost only when the KVX block is incomplete.
        EXPECT_FALSE(window.enabled("exitSavePermanently"));
        EXPECT_FALSE(window.enabled("exitSaveTemporarily"));
        EXPECT_FALSE(window.enabled("factoryReset"));
        EXPECT_TRUE(window.enabled("exitLoseChanges"));
        EXPECT_EQ(window.enabled("encoderConfigure"), c.generalEditable);
        // A refresh (after an editor, say) keeps them so.
        caseWindow.refreshMainWindow();
        EXPECT_FALSE(window.enabled("exitSavePermanently"));
        EXPECT_EQ(window.enabled("encoderConfigure"), c.generalEditable);
        EXPECT_TRUE(window.enabled("exitLoseChanges"));
        EXPECT_FALSE(caseHost.quitting());
        // Nothing was sent and the program did not leave.
        EXPECT_TRUE(caseEvents.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving

TEST_F(MainWindowTest, ExitLoseChangesWaitsThenSendsTheExitCommandAndEnds) {
    connectTcp();
    connected();
    ASSERT_TRUE(form().enabled("exitLoseChanges"));
    const std::uint32_t pressed = clock.tickCount();
    // The three texts go out 500 ticks after the click, all at the same tick, which is the wait
    // before the exit command.
    host.click(window, "exitLoseChanges");
    EXPECT_EQ(test::writesSince(events, pressed),
              (std::vector<LinkEvent>{{LinkEvent::Kind::Write, 500, "Reset\r\n"},
                                      {LinkEvent::Kind::Write, 500, "LoseChanges\r\n"},
                                      {LinkEvent::Kind::Write, 500, "EndReset\r\n"}}));
    // Over TCP the socket is released from the link, and the program ends with status 0.
    EXPECT_EQ(session.link.tcpSocket(), nullptr);
    EXPECT_TRUE(host.quitting());
    EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(MainWindowTest, ExitLoseChangesOverSerial) {
    connectSerial();
    connected();
    host.click(window, "exitLoseChanges");
    EXPECT_EQ(writes(), kLoseChanges);
    // Over serial the port stays attached after the exit command.
    EXPECT_TRUE(session.link.hasSerial());
    EXPECT_TRUE(host.quitting());
}

// A saving exit sends every block, then the exit command, writes KVX.CFG beside varlon.ini,
// gives the encoder 15 s and ends; the operator sees each block and the countdown.
TEST_F(MainWindowTest, SavingExitsSendEverythingWriteTheReportAndEnd) {
    struct Case {
        std::string button;
        std::string command;
        std::vector<std::string> modules;
    };
    // Perm and Temp send the module blocks in different orders: NDBS, WINK, VITC for the first and
    // NDBS, VITC, WINK for the second.
    const Case cases[] = {
        {"exitSavePermanently", "SaveChangesPerm", {"NDBS", "WINK", "VITC"}},
        {"exitSaveTemporarily", "SaveChangesTemp", {"NDBS", "VITC", "WINK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::vector<LinkEvent> caseEvents;
        ManualClock caseClock(100);
        test::TempDir caseHome;
        Session caseSession(caseClock, caseHome.path());
        // The case copies the setup's parameters and complete retrieval into its own session.
        // modulesEnabled 0x0881 enables the NDBS, WINK and VITC blocks named in the cases.
        caseSession.params = session.params;
        caseSession.params.encoder.modulesEnabled = "0x0881";
        caseSession.retrieval = session.retrieval;
        caseSession.link.attachSerial(
            std::make_unique<test::ScriptedSerialPort>(caseClock, &caseEvents));
        std::ostringstream caseOut;
        ui::HeadlessHost caseHost(caseClock, caseOut);
        MainWindow caseWindow(caseSession);
        caseHost.showModeless(caseWindow);
        caseWindow.showConnectedEncoder();

        caseHost.click(caseWindow, c.button);
        // While the save runs, the window's title says so.
        EXPECT_EQ(caseWindow.form().title(), "Saving Parameters - Please Wait");
        std::string sent;
        // The bytes of every event are joined, so blocks can be searched across the whole
        // exchange.
        for (const LinkEvent& e : caseEvents) {
            sent += e.bytes;
        }
        // The blocks in their order, then the exit command last.
        std::size_t at = 0;
        // Each block is searched for between CRLFs, starting from where the one before it was
        // found. A block sent earlier than the one listed ahead of it would therefore not be
        // found.
        for (const std::string& block :
             std::vector<std::string>{"KVX"} + c.modules +
                 std::vector<std::string>{"LAN1", "PORTA", "MODEM", "TTX645", "BTEST"}) {
            const std::size_t found = sent.find("\r\n" + block + "\r\n", at);
            ASSERT_NE(found, std::string::npos) << block;
            at = found;
        }
        const std::string exit = "Reset\r\n" + c.command + "\r\nEndReset\r\n";
        // The exit command has to be the very last thing in the exchange.
        EXPECT_TRUE(sent.ends_with(exit)) << sent.substr(sent.size() - 40);
        // 15 s after the exit command the program ends; meanwhile the line is only watched.
        const auto lastWrite =
            std::find_if(caseEvents.rbegin(), caseEvents.rend(),
                         [](const LinkEvent& e) { return e.kind == LinkEvent::Kind::Write; });
        ASSERT_NE(lastWrite, caseEvents.rend());
        EXPECT_EQ(lastWrite->bytes, "EndReset\r\n");
        EXPECT_GE(caseClock.tickCount() - lastWrite->tick, kSaveSettleMs);
        EXPECT_TRUE(caseHost.quitting());
        // The report is written into the session's home directory.
        EXPECT_TRUE(std::filesystem::exists(caseHome.path() / "KVX.CFG"));
        const std::vector<std::string> busy = caseHost.busyTexts();
        // The busy texts recorded by the host must include the per-block progress and both ends of
        // the countdown. None of them may mention "the encoder's save" while the program is only
        // waiting.
        EXPECT_NE(std::find(busy.begin(), busy.end(), "Sending LAN3: step 2 of 6"), busy.end());
        // The countdown runs down to its last second; nothing claims to be sent meanwhile.
        for (const std::string countdown :
             {"Waiting for the encoder: 15 s", "Waiting for the encoder: 1 s"}) {
            EXPECT_NE(std::find(busy.begin(), busy.end(), countdown), busy.end()) << countdown;
        }
        for (const std::string& text : busy) {
            EXPECT_EQ(text.find("the encoder's save"), std::string::npos) << text;
        }
    }
}

// A report that cannot be written does not undo the save: once the encoder has had its time, the
// operator is told why.
TEST_F(MainWindowTest, ASaveWhoseReportCannotBeWrittenSaysSoAndGoesOn) {
    connectSerial();
    // A directory named KVX.CFG is created before the connection, so the report file cannot be
    // created in its place.
    std::filesystem::create_directory(home.path() / "KVX.CFG");  // in the report's way
    connected();
    host.click(window, "exitSavePermanently");
    // The save still ends the program with status 0, and the exit command is still the last text
    // sent.
    EXPECT_TRUE(host.quitting());
    EXPECT_EQ(host.exitCode(), 0);
    std::string sent;
    for (const std::string& text : writes()) {
        sent += text;
    }
    EXPECT_TRUE(sent.ends_with("Reset\r\nSaveChangesPerm\r\nEndReset\r\n"));
    const std::vector<std::string> busy = host.busyTexts();
    // The countdown reached its last second before the warning, so the encoder got its whole wait.
    EXPECT_NE(std::find(busy.begin(), busy.end(), "Waiting for the encoder: 1 s"), busy.end());
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].caption, "Warning");
    EXPECT_TRUE(host.messages()[0].text.starts_with(
        "The encoder saved the configuration, but the report was not written: "));
    // The warning names the report file.
    EXPECT_NE(host.messages()[0].text.find("KVX.CFG"), std::string::npos);
}

// An encoder that goes away during the save gets nothing more; the operator is told that nothing
// was saved, no report is written, and the run ends.
TEST_F(MainWindowTest, ASaveThatLosesTheEncoderSaysSoAndWritesNoReport) {
    auto socket = std::make_unique<test::RecordingSocket>(clock, &events);
    // The socket drops the connection after ten sends.
    socket->sendsBeforeLoss = 10;
    session.link.attachTcp(std::move(socket));
    connected();
    const std::uint32_t pressed = clock.tickCount();
    host.click(window, "exitSavePermanently");
    // Exactly ten writes went out, so nothing more was sent after the loss.
    EXPECT_EQ(writes().size(), 10u);
    // The general block's waits up to the lost line, not the whole save's.
    EXPECT_LT(clock.tickCount() - pressed, 3000u);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].caption, "Error");
    EXPECT_EQ(host.messages()[0].text,
              "The connection to the encoder was lost while the configuration was being sent.\n"
              "The encoder has not saved the changes of this run and no report was written. "
              "Connect again and save once more.");
    // No report is written, the socket is released, and the program leaves.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "KVX.CFG"));
    EXPECT_EQ(session.link.tcpSocket(), nullptr);
    EXPECT_TRUE(host.quitting());
}

// Every text went out, but the encoder closes the connection while it stores the changes: the
// exit command may have been cut short, so the save is not known to have happened. No report, and
// the program ends with its own status.
TEST_F(MainWindowTest, ASaveWhoseConnectionClosesWhileTheEncoderStoresItIsNotCalledSaved) {
    auto socket = std::make_unique<test::RecordingSocket>(clock, &events);
    // The empty chunk is the encoder closing the connection; it is seen at the first look after
    // the upload.
    socket->queueChunk("");  // the encoder's close, seen at the first look after the upload
    session.link.attachTcp(std::move(socket));
    connected();
    host.click(window, "exitSavePermanently");
    std::string sent;
    for (const std::string& text : writes()) {
        sent += text;
    }
    // Every text, the exit command included, was sent before the close was seen.
    EXPECT_TRUE(sent.ends_with("Reset\r\nSaveChangesPerm\r\nEndReset\r\n"));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].caption, "Error");
    EXPECT_EQ(host.messages()[0].text,
              "The connection to the encoder was lost while it was saving the configuration.\n"
              "It is not known whether the encoder saved the changes of this run, and no report "
              "was written. Connect again and check the configuration.");
    EXPECT_FALSE(std::filesystem::exists(home.path() / "KVX.CFG"));
    const std::vector<std::string> busy = host.busyTexts();
    // The countdown never reached "14 s", because the close seen at the first look ends the wait.
    EXPECT_EQ(std::find(busy.begin(), busy.end(), "Waiting for the encoder: 14 s"), busy.end());
    EXPECT_TRUE(host.quitting());
    // The program ends with kExitNotSaved rather than 0.
    EXPECT_EQ(host.exitCode(), kExitNotSaved);
}

TEST_F(MainWindowTest, SavingExitsRefuseMoreInsertionLinesThanTheEncoderHas) {
    connectSerial();
    // The loop runs over LAN1 to LAN3 inclusive and relies on those three sources having
    // consecutive values.
    for (int source = DataSource::LAN1; source <= DataSource::LAN3; ++source) {
        StreamSettings& record = streamSettingsFor(session.params, source);
        record.streamType = 0x0001;
        // 0x1FF has nine bits set, so each stream selects nine lines and the three together select
        // 27, more than the encoder has.
        record.field1Lines = "0x000001FF";  // nine lines each: 27 in all
    }
    connected();
    // Both saving buttons are clicked, and each is refused with its own error; the second text is
    // the shorter one.
    host.click(window, "exitSavePermanently");
    host.click(window, "exitSaveTemporarily");
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[0].caption, "Error");
    EXPECT_EQ(host.messages()[0].text,
              "Too many insertion lines selected.\nDisable insertion lines from the streams "
              "selected");
    EXPECT_EQ(host.messages()[1].text, "Too many insertion lines selected.");
    // Nothing was sent, the program keeps running, and the window keeps its normal title.
    EXPECT_TRUE(writes().empty());
    EXPECT_FALSE(host.quitting());
    EXPECT_EQ(form().title(), "Varlon32 Version " KVX_VERSION);
}

// The question defaults to No: Return keeps the encoder as it is.
TEST_F(MainWindowTest, FactoryResetAnsweredNoChangesNothing) {
    connectSerial();
    // A stream on PORTA gives a reset something to empty, so "no change" below means something.
    streamSettingsFor(session.params, DataSource::PORTA).streamType = 0x0001;
    connected();
    const Parameters before = session.params;
    // The queued No is what the confirmation box receives.
    host.queueAnswer(ui::MessageAnswer::No);
    host.click(window, "factoryReset");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].caption, "Connect");
    EXPECT_EQ(host.messages()[0].text,
              "You are about to reset the encoder to factory defaults.\nAll stream "
              "configurations will be PERMANENTLY lost!\nDo you wish to continue?");
    // No is the default button, so pressing Return keeps the encoder as it is.
    EXPECT_EQ(host.messages()[0].defaultButton, ui::MessageDefault::No);
    EXPECT_TRUE(session.params == before);
    EXPECT_TRUE(writes().empty());
}

TEST_F(MainWindowTest, FactoryResetSendsTheGeneralAndModuleBlocksAndEmptiesTheRows) {
    connectSerial();
    // 0x0011 enables the NABTS and caption blocks, and the streams on PORTA and MODEM run those
    // two modules.
    session.params.encoder.modulesEnabled = "0x0011";
    streamSettingsFor(session.params, DataSource::PORTA).streamType = 0x0001;
    streamSettingsFor(session.params, DataSource::MODEM).streamType = 0x0010;
    connected();
    // Before the reset, row 1 shows the NABTS stream.
    ASSERT_EQ(form().selectedText(resources::streamControlId(1, "Module")),
              "NABTS Data Broadcast Software");
    host.queueAnswer(ui::MessageAnswer::Yes);
    host.click(window, "factoryReset");
    std::string sent;
    for (const std::string& text : writes()) {
        sent += text;
    }
    // The general block must be at the very start of the exchange, followed by NDBS and then CAP.
    // The exchange ends with the caption block's close and EndSetup.
    const std::size_t general = sent.find("Setup\r\nKVX\r\n");
    const std::size_t nabts = sent.find("Setup\r\nNDBS\r\n");
    const std::size_t caption = sent.find("Setup\r\nCAP\r\n");
    EXPECT_EQ(general, 0u);
    EXPECT_LT(general, nabts);
    EXPECT_LT(nabts, caption);
    EXPECT_NE(caption, std::string::npos);
    EXPECT_TRUE(sent.ends_with("EndCAP\r\nEndSetup\r\n"));
    // After the reset every row shows "none".
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        EXPECT_EQ(form().selectedText(resources::streamControlId(row, "Module")), "none") << row;
    }
    // A factory reset does not end the program.
    EXPECT_FALSE(host.quitting());
}

// The close box ends the program without a word to the encoder.
TEST_F(MainWindowTest, CloseBoxSendsNothing) {
    connectTcp();
    connected();
    // Closing the window ends the program without any write, and the TCP socket is left attached
    // to the link.
    host.close(window);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(host.quitting());
    EXPECT_NE(session.link.tcpSocket(), nullptr);
}

}  // namespace
}  // namespace kvx
