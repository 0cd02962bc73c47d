#include "protocol/general_block_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

using test::LinkEvent;

// A session on a manual clock whose serial port records every line with its tick.
class GeneralBlockTest : public ::testing::Test {
  protected:
    GeneralBlockTest() {
        session.link.attachSerial(std::make_unique<test::ScriptedSerialPort>(clock, &events));
        EncoderSettings& e = session.params.encoder;
        e.ipnum = "192.168.1.20";
        e.netmask = "255.255.255.0";
        e.dhcp = "OFF";
        e.line625 = 1;
        e.insertBlock = "0X0001";
        e.auxLinesField1 = "0x00000003";
        e.auxLinesField2 = "0x00000000";
        e.dataZeroLevel = 1;
        e.encType = 1;
    }

    // The lines sent, each with the time since the upload began.
    std::vector<LinkEvent> upload() {
        const std::uint32_t start = clock.tickCount();
        sendGeneralBlock(session.link, session.settings, session.params.encoder);
        finished = clock.tickCount() - start;
        return test::writesSince(events, start);
    }

    static std::vector<LinkEvent> expect(const std::vector<std::string>& paced,
                                         const std::vector<std::string>& options) {
        std::vector<LinkEvent> lines = {{LinkEvent::Kind::Write, 0, "Setup\r\n"},
                                        {LinkEvent::Kind::Write, 0, "KVX\r\n"}};
        std::uint32_t tick = 200;
        for (const auto* group : {&paced, &options}) {
            for (const std::string& text : *group) {
                lines.push_back({LinkEvent::Kind::Write, tick, text});
                tick += 200;
            }
        }
        lines.push_back({LinkEvent::Kind::Write, tick, "EndKVX\r\n"});
        lines.push_back({LinkEvent::Kind::Write, tick, "EndSetup\r\n"});
        return lines;
    }

    const std::vector<std::string> encoderLines = {"ipnum=192.168.1.20\r\n",
                                                   "netmask=255.255.255.0\r\n",
                                                   "dhcp=OFF\r\n",
                                                   "line625=1\r\n",
                                                   "insertBlock=0X0001\r\n",
                                                   "auxLinesField1=0x00000003\r\n",
                                                   "auxLinesField2=0x00000000\r\n",
                                                   "dataZeroLevel=0x40\r\n",
                                                   "encType=LAN\r\n"};

    test::TempDir home;
    ManualClock clock{0xFFFFF000u};  // the upload crosses the wrap of the tick count
    std::vector<LinkEvent> events;
    Session session{clock, home.path()};
    std::uint32_t finished = 0;
};

TEST_F(GeneralBlockTest, WithoutASettingsFileTheDefaultsGoOut) {
    const auto sent = upload();

    EXPECT_EQ(sent, expect(encoderLines,
                           {"keepalive=ON\r\n", "kvx_teletext_field_output=0\r\n",
                            "kvx5_char_out=0\r\n", "external_modem=0\r\n", "custom_modem=0\r\n"}));
    EXPECT_EQ(finished, 3200u);
}

TEST_F(GeneralBlockTest, TheSettingsFileChoosesTheEncoderOptions) {
    home.write("varlon.ini",
               "[Varlon]\r\n"
               "keepalive = OFF\r\n"
               "field_output=ON\r\n"
               "kvx5_char_out=12\r\n"
               "external_modem=1\r\n"
               "external_str1=ATZ\r\n"
               "external_str3=" +
                   std::string(45, 'm') +
                   "\r\n"
                   "custom_modem=2\r\n"
                   "custom_str1=never sent\r\n");

    const auto sent = upload();

    EXPECT_EQ(sent, expect(encoderLines,
                           {"keepalive=OFF\r\n", "kvx_teletext_field_output=1\r\n",
                            "kvx5_char_out=12\r\n", "external_modem=1\r\n", "external_str1=ATZ\r\n",
                            "external_str2=\r\n", "external_str3=" + std::string(40, 'm') + "\r\n",
                            "external_str4=\r\n", "external_str5=\r\n", "custom_modem=2\r\n"}));
}

TEST_F(GeneralBlockTest, LowDataLevelAndSerialEncoder) {
    session.params.encoder.dataZeroLevel = 0;
    session.params.encoder.encType = 0;
    session.params.encoder.line625 = 0;

    const auto sent = upload();

    ASSERT_GT(sent.size(), 10u);
    EXPECT_EQ(sent[5].bytes, "line625=0\r\n");
    EXPECT_EQ(sent[9].bytes, "dataZeroLevel=0x04\r\n");
    EXPECT_EQ(sent[10].bytes, "encType=SERIAL\r\n");
}

}  // namespace
}  // namespace kvx
