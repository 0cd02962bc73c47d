// The main window's "Save configuration as..." and "Load configuration...": the file chooser, the
// checks of a file before anything changes, and the records and rows a good file changes.

#include "app/configuration_actions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/main_window.h"
#include "link/session.h"
#include "platform/clock.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

// Fixture: a connected KVX5 encoder with serial 1234 and modules 0x0001. Its identity and LAN1
// answers are recorded as retrieved, so the save and load actions have blocks to write back and a
// model to check a file against.
class ConfigurationButtonsTest : public ::testing::Test {
  protected:
    ConfigurationButtonsTest() {
        EncoderSettings& encoder = session.params.encoder;
        encoder.software = "47-319-05";
        encoder.Rev = 'O';
        encoder.encoderType = "KVX5 VBI Encoder";
        encoder.isKvx5 = 1;
        encoder.serialNumber = "1234";
        encoder.modulesEnabled = "0x0001";
        encoder.ipnum = "10.0.0.9";
        // The identity text is kept exactly as received, CRLF endings included; the save test
        // later finds it byte for byte in the saved file.
        session.retrieval.record(RetrievalReport::kIdentity, AnswerOutcome::Whole);
        session.retrieval.keepText(
            RetrievalReport::kIdentity,
            "Kelvra\r\nKVX5 VBI Encoder\r\nserialNumber=1234\r\nEndStatic\r\n");
        session.retrieval.record("LAN1", AnswerOutcome::Whole);
        session.retrieval.keepText("LAN1", "streamType=0x0000\r\nLANport=0x1F90\r\nEndLAN1\r\n");
        // 0x1F90 is 8080, the port the window shows for stream 1 after a load.
        streamSettingsFor(session.params, DataSource::LAN1).LANport = 0x1F90;
        host.showModeless(window);
        window.showConnectedEncoder();
        // Gives the host one short run of its loop, so the shown window settles before a test
        // clicks anything.
        host.runUntil([] { return false; }, 1);
    }

    // Written in binary mode so the text reaches the disk exactly as given, with no line-ending
    // translation.
    std::string file(const std::string& name, const std::string& text) {
        const std::filesystem::path path = home.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    ManualClock clock{5000};
    test::TempDir home;
    // Members are built in declaration order: the clock and the temp home must exist before the
    // session, and the session before the window that holds it.
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    MainWindow window{session};
};

TEST_F(ConfigurationButtonsTest, LoadTakesAGoodFileAndRefusesABadOneChangingNothing) {
    // Every refused file must leave the parameters equal to this snapshot.
    const Parameters before = session.params;
    struct Case {
        std::string what;
        std::string text;
        std::string message;
    };
    const Case refused[] = {
        {"a broken line", "streamType=0x0001\n=4\nEndLAN1\n", "bad.kvx:2: broken line"},
        {"a module the encoder lacks", "streamType=0x0080\nEndLAN1\n", "a WINK stream on LAN1"},
        {"another model", "Kelvra\nKVX3 x\nEndStatic\n", "this encoder is a KVX5"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        host.queueFile(file("bad.kvx", c.text));
        host.click(window, "loadConfiguration");
        // Asserted first so that back() is never called on an empty list.
        ASSERT_FALSE(host.messages().empty());
        EXPECT_NE(host.messages().back().text.find(c.message), std::string::npos)
            << host.messages().back().text;
        EXPECT_NE(host.messages().back().text.find("Nothing was changed."), std::string::npos);
        EXPECT_TRUE(session.params == before);
    }

    host.queueFile(file("good.kvx",
                        "Kelvra\nKVX5 other\nserialNumber=77\nEndStatic\n"
                        "line625=1\nipnum=192.168.1.50\nEndKVX\n"
                        "streamType=0x0001\npriority=4\nLANport=0x1F90\n"
                        "field1Lines=0x30\nEndLAN1\n"));
    host.click(window, "loadConfiguration");
    EXPECT_EQ(host.messages().back().caption, "Load configuration");
    EXPECT_EQ(streamSettingsFor(session.params, DataSource::LAN1).priority, 4);
    EXPECT_EQ(session.params.encoder.line625, 1);
    EXPECT_EQ(session.params.encoder.serialNumber, "1234");
    EXPECT_EQ(session.params.encoder.ipnum, "10.0.0.9");
    // The window shows the loaded stream and line mode at once.
    EXPECT_EQ(window.form().text("stream1Source"), "8080");
    EXPECT_EQ(window.form().text("lineMode"), "625 Line");
}

TEST_F(ConfigurationButtonsTest, SaveWritesTheEncodersBlocksWithTheEditsAndACancelWritesNothing) {
    // A queued nullopt cancels the chooser: nothing is written and no message box appears, only
    // the transcript line.
    host.queueFile(std::nullopt);
    host.click(window, "saveConfiguration");
    EXPECT_TRUE(host.messages().empty());
    EXPECT_NE(out.str().find("file \"Save configuration as\" -> cancel"), std::string::npos);

    StreamSettings& lan1 = streamSettingsFor(session.params, DataSource::LAN1);
    lan1.streamType = 0x0001;
    lan1.priority = 3;
    // A stream without lines and frames would be refused by a restore: no file is asked for.
    host.click(window, "saveConfiguration");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages().back().text,
              "The configuration cannot be saved: a restore would refuse it: LAN1 frames: value "
              "\"\" is not a hexadecimal number");
    EXPECT_EQ(host.fileChoices().size(), 1u);

    // Field 1 mask 0x3FFFF sets 18 bits and LAN2's 0x3F sets 6, so 18 + 6 = 24 lines against the
    // encoder's 23.
    lan1.frames = "0x3FFFFFFF";
    lan1.field1Lines = "0x3FFFF";
    lan1.field2Lines = "0x0000";
    // Nor streams that take more insertion lines than the encoder has.
    StreamSettings& lan2 = streamSettingsFor(session.params, DataSource::LAN2);
    lan2.streamType = 0x0001;
    lan2.field1Lines = "0x3F";
    host.click(window, "saveConfiguration");
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages().back().text,
              "The configuration cannot be saved: a restore would refuse it: the streams take 24 "
              "insertion lines, more than the 23 this encoder has");
    EXPECT_EQ(host.fileChoices().size(), 1u);

    lan2.streamType = 0;
    // 0x0030 sets 2 bits, and LAN2 is off, so the streams now fit.
    lan1.field1Lines = "0x0030";
    const std::string saved = file("saved.kvx", "");
    host.queueFile(saved);
    host.click(window, "saveConfiguration");
    std::ifstream in(saved, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("Kelvra\r\nKVX5 VBI Encoder\r\nserialNumber=1234\r\nEndStatic\r\n"),
              std::string::npos)
        << text;
    // The saved LAN1 block keeps the retrieved LANport and adds the edited priority 3 after it.
    EXPECT_NE(text.find("streamType=0x0001\r\nLANport=0x1F90\r\npriority=3\r\n"), std::string::npos)
        << text;
    // The suggested file name is built from the encoder's serial number 1234.
    EXPECT_EQ(host.fileChoices().back().suggestedName, "kvx-1234.kvx");
}

}  // namespace
}  // namespace kvx
