#include "protocol/bridge_block_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/block_parser.h"

namespace kvx {
namespace {

std::vector<Step> bridgeSteps(const std::string& capturePA, const std::string& capturemode) {
    return {{"Setup\r\n", 0},
            {"NABRIDGE\r\n", 200},
            {"capturePA=" + capturePA + "\r\n", 200},
            {"capturemode=" + capturemode + "\r\n", 200},
            {"EndNABRIDGE\r\n", 0},
            {"EndSetup\r\n", 200}};
}

// The stored address is the hex digits the operator typed; the block puts the prefix in front of
// them.
TEST(BridgeBlockWriter, SendsTheCaptureSettingsInHex) {
    const struct {
        const char* capturePA;
        std::uint32_t capturemode;
        const char* sentPA;
        const char* sentMode;
    } cases[] = {
        {"242", 2, "0x242", "0x2"},
        {"1aF", 5, "0x1aF", "0x5"},
        {"", 0, "0x", "0x0"},
        {"242", 0xABCDEF01, "0x242", "0xabcdef01"},
        {"2\r\nLose", 4, "0x2Lose", "0x4"},
        // A record that holds the prefix itself does not get a second one.
        {"0x1A0", 2, "0x1A0", "0x2"},
        {"0X1a0", 2, "0x1a0", "0x2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentPA);
        BridgeSettings bridge;
        bridge.capturePA = c.capturePA;
        bridge.capturemode = c.capturemode;

        const Transmission sent = bridgeBlock(bridge);

        EXPECT_EQ(sent.name, "NABRIDGE");
        EXPECT_EQ(sent.steps, bridgeSteps(c.sentPA, c.sentMode));
    }
}

// Whichever way the encoder writes the address, it gets back "0x" and the same digits, save
// after save: the record keeps the digits alone, as the bridge editor shows them.
TEST(BridgeBlockWriter, TheAddressRoundTripsWhateverFormTheEncoderUsed) {
    const struct {
        const char* reported;
        const char* held;
    } cases[] = {
        {"1A0", "1A0"}, {"0x1A0", "1A0"}, {"0X1a0", "1a0"}, {"242", "242"}, {"", ""}, {"0x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        std::string answer = std::string("capturePA=") + c.reported + "\r\ncapturemode=0x2\r\n";
        for (int save = 1; save <= 3; ++save) {
            BridgeSettings bridge;
            parseBridgeBlock(answer, bridge);
            EXPECT_EQ(bridge.capturePA, c.held);
            const Transmission sent = bridgeBlock(bridge);
            EXPECT_EQ(sent.steps, bridgeSteps(std::string("0x") + c.held, "0x2"));
            // What the encoder reads back next time is what this save sent.
            answer = sent.steps[2].text + sent.steps[3].text;
        }
    }
}

}  // namespace
}  // namespace kvx
