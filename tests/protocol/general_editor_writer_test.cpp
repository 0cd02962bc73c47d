/*
 * Checks the transmissions that bracket a general editor session, the opening, Exit and close box,
 * and the apply transmission that generalEditorApply builds from GeneralEditorValues. All of them
 * carry the name "KVX".
 */
#include "protocol/general_editor_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx {
namespace {

using Steps = std::vector<Step>;

TEST(GeneralEditorWriter, OpeningExitAndCloseBoxBracketTheKvxBlock) {
    const struct {
        const char* what;
        Transmission transmission;
        Steps steps;
    } cases[] = {
        {"opening", generalEditorOpening(), {{"Setup\r\n", 0}, {"KVX\r\n", 500}}},
        {"Exit", generalEditorExit(), {{"EndKVX\r\n", 0}, {"EndSetup\r\n", 500}}},
        {"close box", generalEditorClose(), {{"EndKVX\r\n", 0}, {"EndSetup\r\n", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.transmission.name, "KVX");
        EXPECT_EQ(c.transmission.steps, c.steps);
    }
}

// The value lines end in LF CR; every line but the last is followed by the encoder's 500 ms.
TEST(GeneralEditorWriter, ApplySendsTheValueLines) {
    const struct {
        const char* what;
        GeneralEditorValues values;
        Steps steps;
    } cases[] = {
        {"KVX3, low level",
         {false, 0x3, 0x20000, DataZeroLevel::Low, 2},
         {{"auxLinesField1=0X00000003\n\r", 500},
          {"auxLinesField2=0X00020000\n\r", 500},
          {"dataZeroLevel=0X4\n\r", 500},
          {"insertBlock=0X2\n\r", 0}}},
        {"KVX3, high level, last 625-line block",
         {false, 0x3FFFF, 0, DataZeroLevel::High, 37},
         {{"auxLinesField1=0X0003FFFF\n\r", 500},
          {"auxLinesField2=0X00000000\n\r", 500},
          {"dataZeroLevel=0X40\n\r", 500},
          {"insertBlock=0X25\n\r", 0}}},
        {"KVX5: no auxiliary lines",
         {true, 0x3, 0x3, DataZeroLevel::High, 0},
         {{"dataZeroLevel=0X40\n\r", 500}, {"insertBlock=0X0\n\r", 0}}},
        {"no level chosen: only the pause",
         {true, 0, 0, DataZeroLevel::None, 30},
         {{"", 500}, {"insertBlock=0X1E\n\r", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Transmission apply = generalEditorApply(c.values);
        EXPECT_EQ(apply.name, "KVX");
        EXPECT_EQ(apply.steps, c.steps);
    }
}

}  // namespace
}  // namespace kvx
