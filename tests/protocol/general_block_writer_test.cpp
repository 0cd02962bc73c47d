#include "protocol/general_block_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/exit_commands.h"

namespace kvx {
namespace {

class GeneralBlockTest : public ::testing::Test {
  protected:
    GeneralBlockTest() {
        encoder.ipnum = "192.168.1.20";
        encoder.netmask = "255.255.255.0";
        encoder.dhcp = "OFF";
        encoder.line625 = 1;
        encoder.insertBlock = "0X0001";
        encoder.auxLinesField1 = "0x00000003";
        encoder.auxLinesField2 = "0x00000000";
        encoder.dataZeroLevel = 1;
        encoder.encType = 1;
    }

    // The whole block: "Setup" and "KVX" together, then every line paced by 200 ms, then
    // "EndKVX" and "EndSetup" together.
    static std::vector<Step> expect(const std::vector<std::string>& lines) {
        std::vector<Step> steps = {{"Setup\r\n", 0}, {"KVX\r\n", 200}};
        for (const std::string& line : lines) {
            steps.push_back({line, 200});
        }
        steps.push_back({"EndKVX\r\n", 0});
        steps.push_back({"EndSetup\r\n", 200});
        return steps;
    }

    static std::vector<std::string> concat(std::vector<std::string> a,
                                           const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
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

    EncoderSettings encoder;
};

TEST_F(GeneralBlockTest, DefaultOptions) {
    const Transmission block = generalBlock(encoder, EncoderOptions{});

    EXPECT_EQ(block.name, "KVX");
    EXPECT_EQ(block.steps,
              expect(concat(encoderLines, {"keepalive=ON\r\n", "kvx_teletext_field_output=0\r\n",
                                           "kvx5_char_out=0\r\n", "external_modem=0\r\n",
                                           "custom_modem=0\r\n"})));
    EXPECT_EQ(block.totalWaitMs(), 3200u);
}

TEST_F(GeneralBlockTest, OptionsChooseTheirLines) {
    EncoderOptions options;
    options.keepalive = "OFF";
    options.fieldOutput = "xONx";
    options.kvx5CharOut = "12";
    options.externalModem = 1;
    options.externalStrings = {"ATZ", "", "AT&F", "", ""};
    options.customModem = 2;  // only 1 sends the texts
    options.customStrings = {"never sent", "", "", "", ""};

    EXPECT_EQ(generalBlock(encoder, options).steps,
              expect(concat(encoderLines, {"keepalive=OFF\r\n", "kvx_teletext_field_output=1\r\n",
                                           "kvx5_char_out=12\r\n", "external_modem=1\r\n",
                                           "external_str1=ATZ\r\n", "external_str2=\r\n",
                                           "external_str3=AT&F\r\n", "external_str4=\r\n",
                                           "external_str5=\r\n", "custom_modem=2\r\n"})));
}

TEST_F(GeneralBlockTest, LowDataLevelAndSerialEncoder) {
    encoder.dataZeroLevel = 0;
    encoder.encType = 0;
    encoder.line625 = 0;
    EncoderOptions options;
    options.kvx5CharOut = "abc";  // not "OFF" and no number: 0

    const std::vector<Step> steps = generalBlock(encoder, options).steps;

    ASSERT_GT(steps.size(), 13u);
    EXPECT_EQ(steps[5].text, "line625=0\r\n");
    EXPECT_EQ(steps[9].text, "dataZeroLevel=0x04\r\n");
    EXPECT_EQ(steps[10].text, "encType=SERIAL\r\n");
    EXPECT_EQ(steps[13].text, "kvx5_char_out=0\r\n");
}

TEST(ExitCommands, TextsAndPauses) {
    struct Case {
        Transmission transmission;
        std::string name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {exitCommand(ExitCommand::SavePermanently),
         "SaveChangesPerm",
         {{"Reset\r\n", 0}, {"SaveChangesPerm\r\n", 0}, {"EndReset\r\n", 0}}},
        {exitCommand(ExitCommand::SaveTemporarily),
         "SaveChangesTemp",
         {{"Reset\r\n", 0}, {"SaveChangesTemp\r\n", 0}, {"EndReset\r\n", 0}}},
        {loseChanges(LeavePause::HalfSecond),
         "LoseChanges",
         {{"", 500}, {"Reset\r\n", 0}, {"LoseChanges\r\n", 0}, {"EndReset\r\n", 0}}},
        {loseChanges(LeavePause::None),
         "LoseChanges",
         {{"Reset\r\n", 0}, {"LoseChanges\r\n", 0}, {"EndReset\r\n", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.transmission.name, c.name);
        EXPECT_EQ(c.transmission.steps, c.steps);
    }
}

}  // namespace
}  // namespace kvx
