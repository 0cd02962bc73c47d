#include "protocol/caption_editor_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {
namespace {

using Steps = std::vector<Step>;

// The bracket around the dialog and the close box's end of the CAP block go out without a pause;
// every line inside the block, "Exit"'s "EndCAP" too, takes the encoder 500 ms.
TEST(CaptionEditorWriter, BracketOpeningAndEnd) {
    const struct {
        const char* what;
        Transmission transmission;
        Steps steps;
    } cases[] = {
        {"Setup", captionEditorSetup(), {{"Setup\r\n", 0}}},
        {"EndSetup", captionEditorEndSetup(), {{"EndSetup\r\n", 0}}},
        {"opening switches the sample data off",
         captionEditorOpening(),
         {{"CAP\r\n", 500}, {"LinesField1=0x0000\r\n", 500}, {"LinesField2=0x0000\r\n", 500}}},
        {"Exit", captionEditorExit(), {{"EndCAP\r\n", 500}}},
        {"close box", captionEditorClose(), {{"EndCAP\r\n", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.transmission.name, "CAP");
        EXPECT_EQ(c.transmission.steps, c.steps);
    }
}

// The sample line goes to both fields as lower-case hex of at least four digits.
TEST(CaptionEditorWriter, ApplySendsWaveformAndSampleLine) {
    const struct {
        const char* what;
        CaptionEditorValues values;
        Steps steps;
    } cases[] = {
        {"a sample line in the middle of the window",
         {0x66, 42, 1u << 11},
         {{"amplitude=0x66\r\n", 500},
          {"startTime=42\r\n", 500},
          {"LinesField1=0x0800\r\n", 500},
          {"LinesField2=0x0800\r\n", 500}}},
        {"no sample data, lowest values",
         {0, 0, 0},
         {{"amplitude=0x0\r\n", 500},
          {"startTime=0\r\n", 500},
          {"LinesField1=0x0000\r\n", 500},
          {"LinesField2=0x0000\r\n", 500}}},
        {"the window's last line needs five digits",
         {0xFE, -16, 1u << 17},
         {{"amplitude=0xfe\r\n", 500},
          {"startTime=-16\r\n", 500},
          {"LinesField1=0x20000\r\n", 500},
          {"LinesField2=0x20000\r\n", 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Transmission apply = captionEditorApply(c.values);
        EXPECT_EQ(apply.name, "CAP");
        EXPECT_EQ(apply.steps, c.steps);
    }
}

}  // namespace
}  // namespace kvx
