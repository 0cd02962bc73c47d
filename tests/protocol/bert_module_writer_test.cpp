#include "protocol/bert_module_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx {
namespace {

using Steps = std::vector<Step>;

// The bracket around the module-wide editor goes out without a pause; the opening lines each take
// the encoder 500 ms; "Exit" ends the block with the module's wait, the close box at once.
TEST(BertModuleWriter, BracketOpeningAndEndOfEachModule) {
    const struct {
        const BertModule* module;
        const char* block;
        std::uint32_t exitWait;
    } cases[] = {
        {&kNabtsBertModule, "NDBS", 0},   {&kWstBertModule, "WDBS", 500},
        {&kIdlBertModule, "WDBS2", 500},  {&kWinkBertModule, "WINK", 0},
        {&kBrandelBertModule, "BRDL", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const BertModule& module = *c.module;
        const std::string end = std::string("End") + c.block + "\r\n";
        const std::vector<std::pair<Transmission, Steps>> sends = {
            {bertModuleSetup(module), {{"Setup\r\n", 0}}},
            {bertModuleEndSetup(module), {{"EndSetup\r\n", 0}}},
            {bertModuleOpening(module, "0X00000300", "0x4"),
             {{std::string(c.block) + "\r\n", 500},
              {"BERTLinesField1=0X00000300\r\n", 500},
              {"BERTLinesField2=0x4\r\n", 500}}},
            {bertModuleExit(module), {{end, c.exitWait}}},
            {bertModuleClose(module), {{end, 0}}},
        };
        for (const auto& [transmission, steps] : sends) {
            EXPECT_EQ(transmission.name, c.block);
            EXPECT_EQ(transmission.steps, steps);
        }
    }
}

// A value received from the encoder may hold a line feed or a NUL: echoing it would hand the
// encoder a line of its own inside the open block.
TEST(BertModuleWriter, OpeningDropsLineEndsFromTheStoredTexts) {
    const Transmission opening =
        bertModuleOpening(kWstBertModule, "0x3\nLoseChanges", std::string("0x4\r\0x", 6));
    EXPECT_EQ(opening.steps, (Steps{{"WDBS\r\n", 500},
                                    {"BERTLinesField1=0x3LoseChanges\r\n", 500},
                                    {"BERTLinesField2=0x4x\r\n", 500}}));
}

TEST(BertModuleWriter, ApplySendsMasksAmplitudeAndStartCount) {
    const struct {
        const char* what;
        BertModuleValues values;
        Steps steps;
    } cases[] = {
        {"typical",
         {0x3FFFE, 0x20001, 0x3FFFFFFF, 0x66, 120},
         {{"BERTLinesField1=0X0003FFFE\r\n", 500},
          {"BERTLinesField2=0X00020001\r\n", 500},
          {"BERTFrames=0X3FFFFFFF\r\n", 500},
          {"amplitude=0x66\r\n", 500},
          {"startTime=120\r\n", 500}}},
        {"nothing set, lowest values",
         {0, 0, 0, 0, 0},
         {{"BERTLinesField1=0X00000000\r\n", 500},
          {"BERTLinesField2=0X00000000\r\n", 500},
          {"BERTFrames=0X00000000\r\n", 500},
          {"amplitude=0x0\r\n", 500},
          {"startTime=0\r\n", 500}}},
        {"largest amplitude in lower-case hex",
         {0, 0, 1, 0xFE, 2047},
         {{"BERTLinesField1=0X00000000\r\n", 500},
          {"BERTLinesField2=0X00000000\r\n", 500},
          {"BERTFrames=0X00000001\r\n", 500},
          {"amplitude=0xfe\r\n", 500},
          {"startTime=2047\r\n", 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const BertModule* module :
             {&kNabtsBertModule, &kWstBertModule, &kIdlBertModule, &kBrandelBertModule}) {
            SCOPED_TRACE(module->block);
            const Transmission apply = bertModuleApply(*module, c.values);
            EXPECT_EQ(apply.name, module->block);
            EXPECT_EQ(apply.steps, c.steps);
            EXPECT_EQ(apply.totalWaitMs(), 2500u);
        }
    }
}

// WINK has no frame boxes: whatever frame mask it is handed, the module sends on every frame.
TEST(BertModuleWriter, WinkAlwaysSendsEveryFrame) {
    const Transmission apply = bertModuleApply(kWinkBertModule, {0x4, 0x20000, 0x5, 0x80, -3});
    EXPECT_EQ(apply.name, "WINK");
    EXPECT_EQ(apply.steps, (Steps{{"BERTLinesField1=0X00000004\r\n", 500},
                                  {"BERTLinesField2=0X00020000\r\n", 500},
                                  {"BERTFrames=0x3FFFFFFF\r\n", 500},
                                  {"amplitude=0x80\r\n", 500},
                                  {"startTime=-3\r\n", 500}}));
}

}  // namespace
}  // namespace kvx
