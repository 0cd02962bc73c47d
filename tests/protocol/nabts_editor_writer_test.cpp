/*
 * Checks the transmissions the NABTS editor sends. These are the Setup and EndSetup bracket, the
 * NDBS opening with the stored BERT line masks, the EndNDBS line, and the apply step that writes
 * the masks, frames, amplitude and start time. Each transmission is named NDBS.
 */
#include "protocol/nabts_editor_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {
namespace {

using Steps = std::vector<Step>;

// The bracket around the module-wide editor and the end of its NDBS block go out without a
// pause; the opening lines each take the encoder 500 ms.
TEST(NabtsEditorWriter, BracketOpeningAndEnd) {
    // The opening passes the stored texts through unchanged: the upper-case 0X prefix and the
    // unpadded 0x4 both stay as they are.
    const struct {
        const char* what;
        Transmission transmission;
        Steps steps;
    } cases[] = {
        {"Setup", nabtsModuleSetup(), {{"Setup\r\n", 0}}},
        {"EndSetup", nabtsModuleEndSetup(), {{"EndSetup\r\n", 0}}},
        {"opening with the stored texts as they stand",
         nabtsModuleOpening("0X00000300", "0x4"),
         {{"NDBS\r\n", 500},
          {"BERTLinesField1=0X00000300\r\n", 500},
          {"BERTLinesField2=0x4\r\n", 500}}},
        {"EndNDBS", nabtsModuleEnd(), {{"EndNDBS\r\n", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.transmission.name, "NDBS");
        EXPECT_EQ(c.transmission.steps, c.steps);
    }
}

TEST(NabtsEditorWriter, ApplySendsMasksAmplitudeAndStartCount) {
    // Values are given in the order field 1 mask, field 2 mask, frame mask, amplitude, start time.
    // Masks go out as 0X with eight upper-case hex digits, the amplitude as unpadded lower-case
    // hex, and the start time in decimal.
    const struct {
        const char* what;
        NabtsModuleValues values;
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
        const Transmission apply = nabtsModuleApply(c.values);
        EXPECT_EQ(apply.name, "NDBS");
        EXPECT_EQ(apply.steps, c.steps);
        // Five lines at 500 ms each make 2500 ms, whatever the values.
        EXPECT_EQ(apply.totalWaitMs(), 2500u);
    }
}

}  // namespace
}  // namespace kvx
