#include "protocol/bridge_block_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The stored address is the hex the operator typed; the block puts the prefix in front of it.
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

}  // namespace
}  // namespace kvx
