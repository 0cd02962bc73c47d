/*
 * Checks that generalBlock writes the KVX Setup block from the settings the encoder reported and
 * the options read from a file, and that exitCommand and loseChanges produce the Reset blocks. The
 * fixture fills EncoderSettings with values of their own. Its expect helper wraps the expected
 * lines in the opening and closing steps with their waits. encoderLines holds the nine lines the
 * fixture settings are expected to produce, always first in the block. The option lines follow
 * them. Each test compares the full step list, or single steps by index.
 */
#include "protocol/general_block_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/exit_commands.h"

namespace kvx {
namespace {

class GeneralBlockTest : public ::testing::Test {
  protected:
    // Most values are expected back as the text given. The exceptions are dataZeroLevel, where 1
    // becomes "0x40", and encType, where 1 becomes "LAN".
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
        // EndSetup waits 200 ms here; the data source blocks end without a wait.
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
    // Summed waits: KVX 200, nine encoder lines at 200 is 1800, five option lines at 200 is 1000,
    // and EndSetup 200, for a total of 3200.
    EXPECT_EQ(block.totalWaitMs(), 3200u);
}

TEST_F(GeneralBlockTest, OptionsChooseTheirLines) {
    EncoderOptions options;
    options.keepalive = "OFF";
    // "xONx" is expected to give field output 1.
    options.fieldOutput = "xONx";
    options.kvx5CharOut = "12";
    // An external modem of 1 adds five external_str lines after its own line. Empty texts are
    // still sent, with an empty value.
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

// Each option: a key of varlon.ini wins; without it the value the encoder reported goes back as
// it came; where the encoder reported none either, the encoder's default.
TEST_F(GeneralBlockTest, OptionsTheFileLacksStayTheEncoders) {
    const std::vector<std::string> defaults = {
        "keepalive=ON\r\n", "kvx_teletext_field_output=0\r\n", "kvx5_char_out=0\r\n",
        "external_modem=0\r\n", "custom_modem=0\r\n"};
    // Replaces one default line by position: 0 keepalive, 1 field output, 2 KVX5 output, 3
    // external modem, 4 custom modem.
    const auto with = [&](std::size_t at, const std::string& line) {
        std::vector<std::string> lines = defaults;
        lines[at] = line;
        return lines;
    };
    using Strings = std::array<std::optional<FixedText<41>>, 5>;
    const struct {
        const char* what;
        std::function<void(EncoderSettings&, EncoderOptions&)> set;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing anywhere", [](EncoderSettings&, EncoderOptions&) {}, defaults},
        {"keepalive reported", [](EncoderSettings& e, EncoderOptions&) { e.keepalive = "OFF"; },
         with(0, "keepalive=OFF\r\n")},
        {"keepalive in the file and reported",
         [](EncoderSettings& e, EncoderOptions& o) {
             e.keepalive = "OFF";
             // The file's "ON" overrides the reported "OFF", so the defaults are expected.
             o.keepalive = "ON";
         },
         defaults},
        {"keepalive in the file", [](EncoderSettings&, EncoderOptions& o) { o.keepalive = "OFF"; },
         with(0, "keepalive=OFF\r\n")},
        {"field output reported",
         [](EncoderSettings& e, EncoderOptions&) { e.kvx_teletext_field_output = 1; },
         with(1, "kvx_teletext_field_output=1\r\n")},
        {"field output OFF in the file and 1 reported",
         [](EncoderSettings& e, EncoderOptions& o) {
             e.kvx_teletext_field_output = 1;
             // "OFF" in the file gives field output 0 even though the encoder reported 1.
             o.fieldOutput = "OFF";
         },
         defaults},
        {"field output ON in the file and 0 reported",
         [](EncoderSettings& e, EncoderOptions& o) {
             e.kvx_teletext_field_output = 0;
             o.fieldOutput = "ON";
         },
         with(1, "kvx_teletext_field_output=1\r\n")},
        {"KVX5 character output reported",
         [](EncoderSettings& e, EncoderOptions&) { e.kvx5_char_out = 3; },
         with(2, "kvx5_char_out=3\r\n")},
        {"KVX5 character output OFF in the file and 3 reported",
         [](EncoderSettings& e, EncoderOptions& o) {
             e.kvx5_char_out = 3;
             // "OFF" in the file turns a reported 3 back to 0.
             o.kvx5CharOut = "OFF";
         },
         defaults},
        {"KVX5 character output in the file and 3 reported",
         [](EncoderSettings& e, EncoderOptions& o) {
             e.kvx5_char_out = 3;
             o.kvx5CharOut = "7";
         },
         with(2, "kvx5_char_out=7\r\n")},
        {"external modem reported with its strings",
         [](EncoderSettings& e, EncoderOptions&) {
             e.external_modem = 1;
             e.external_str = Strings{FixedText<41>("ATZ"), std::nullopt, FixedText<41>("ATX3")};
         },
         {"keepalive=ON\r\n", "kvx_teletext_field_output=0\r\n", "kvx5_char_out=0\r\n",
          "external_modem=1\r\n", "external_str1=ATZ\r\n", "external_str2=\r\n",
          "external_str3=ATX3\r\n", "external_str4=\r\n", "external_str5=\r\n",
          "custom_modem=0\r\n"}},
        {"external modem switched off in the file",
         [](EncoderSettings& e, EncoderOptions& o) {
             e.external_modem = 1;
             e.external_str = Strings{FixedText<41>("ATZ")};
             // The file's 0 removes the modem line's strings even though the encoder reported
             // some.
             o.externalModem = 0;
         },
         defaults},
        {"custom modem reported, one string in the file",
         [](EncoderSettings& e, EncoderOptions& o) {
             e.custom_modem = 1;
             e.custom_str = Strings{FixedText<41>("AT&F"), FixedText<41>("ATDT")};
             // The file's second string replaces the reported "ATDT". The first string is not set
             // in the file, so the reported "AT&F" is kept.
             o.customStrings[1] = "ATDP";
             o.customStrings[4] = "";
         },
         {"keepalive=ON\r\n", "kvx_teletext_field_output=0\r\n", "kvx5_char_out=0\r\n",
          "external_modem=0\r\n", "custom_modem=1\r\n", "custom_str1=AT&F\r\n",
          "custom_str2=ATDP\r\n", "custom_str3=\r\n", "custom_str4=\r\n", "custom_str5=\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the fixture's settings and an empty options record, so only what
        // the case sets can change the expected lines.
        EncoderSettings reported = encoder;
        EncoderOptions file;
        c.set(reported, file);
        EXPECT_EQ(generalBlock(reported, file).steps, expect(concat(encoderLines, c.lines)));
    }
}

TEST_F(GeneralBlockTest, LowDataLevelAndSerialEncoder) {
    encoder.dataZeroLevel = 0;
    encoder.encType = 0;
    encoder.line625 = 0;
    EncoderOptions options;
    // "OFF" also gives 0, as the earlier case with a reported 3 shows.
    options.kvx5CharOut = "abc";  // not "OFF" and no number: 0

    const std::vector<Step> steps = generalBlock(encoder, options).steps;

    ASSERT_GT(steps.size(), 13u);
    // Indices: 0 Setup, 1 KVX, 2 through 10 the encoder lines, then keepalive at 11, field output
    // at 12 and KVX5 output at 13.
    EXPECT_EQ(steps[5].text, "line625=0\r\n");
    // A zero data level is written as "0x04", compared with "0x40" for 1.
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
    // Each Reset block sends three lines with no waits. A half-second leave pause puts an empty
    // step waiting 500 ms before them.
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
