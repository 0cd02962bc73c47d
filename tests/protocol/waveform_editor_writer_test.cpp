#include "protocol/waveform_editor_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {
namespace {

using Steps = std::vector<Step>;

// The bracket around the editor and the close box's end of the block go out without a pause;
// every line inside the block takes the encoder 500 ms, and "Exit"'s end line the module's exit
// wait. The modules with a sample-data generator switch it off as they open.
TEST(WaveformEditorWriter, BracketOpeningAndEnd) {
    const struct {
        const char* what;
        Transmission transmission;
        const char* name;
        Steps steps;
    } cases[] = {
        {"Setup", waveformEditorSetup(kCaptionWaveform), "CAP", {{"Setup\r\n", 0}}},
        {"EndSetup", waveformEditorEndSetup(kCaptionWaveform), "CAP", {{"EndSetup\r\n", 0}}},
        {"caption opening switches the sample data off",
         waveformEditorOpening(kCaptionWaveform),
         "CAP",
         {{"CAP\r\n", 500}, {"LinesField1=0x0000\r\n", 500}, {"LinesField2=0x0000\r\n", 500}}},
        {"caption Exit", waveformEditorExit(kCaptionWaveform), "CAP", {{"EndCAP\r\n", 500}}},
        {"caption close box", waveformEditorClose(kCaptionWaveform), "CAP", {{"EndCAP\r\n", 0}}},
        {"VITC Setup", waveformEditorSetup(kVitcWaveform), "VITC", {{"Setup\r\n", 0}}},
        {"VITC opening has no sample data",
         waveformEditorOpening(kVitcWaveform),
         "VITC",
         {{"VITC\r\n", 500}}},
        {"VITC Exit", waveformEditorExit(kVitcWaveform), "VITC", {{"EndVITC\r\n", 0}}},
        {"VITC close box", waveformEditorClose(kVitcWaveform), "VITC", {{"EndVITC\r\n", 0}}},
        {"JTTX opening switches the sample data off",
         waveformEditorOpening(kJttxWaveform),
         "JTTX",
         {{"JTTX\r\n", 500}, {"LinesField1=0x0000\r\n", 500}, {"LinesField2=0x0000\r\n", 500}}},
        {"JTTX Exit", waveformEditorExit(kJttxWaveform), "JTTX", {{"EndJTTX\r\n", 0}}},
        {"JTTX EndSetup", waveformEditorEndSetup(kJttxWaveform), "JTTX", {{"EndSetup\r\n", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.transmission.name, c.name);
        EXPECT_EQ(c.transmission.steps, c.steps);
    }
}

// The sample line goes to both fields as lower-case hex of at least four digits; a module without
// a sample-data generator sends the waveform alone.
TEST(WaveformEditorWriter, ApplySendsWaveformAndSampleLine) {
    const struct {
        const char* what;
        const WaveformModule* module;
        WaveformEditorValues values;
        Steps steps;
    } cases[] = {
        {"a sample line in the middle of the window",
         &kCaptionWaveform,
         {0x66, 42, 1u << 11},
         {{"amplitude=0x66\r\n", 500},
          {"startTime=42\r\n", 500},
          {"LinesField1=0x0800\r\n", 500},
          {"LinesField2=0x0800\r\n", 500}}},
        {"no sample data, lowest values",
         &kCaptionWaveform,
         {0, 0, 0},
         {{"amplitude=0x0\r\n", 500},
          {"startTime=0\r\n", 500},
          {"LinesField1=0x0000\r\n", 500},
          {"LinesField2=0x0000\r\n", 500}}},
        {"the window's last line needs five digits",
         &kJttxWaveform,
         {0xFE, -16, 1u << 17},
         {{"amplitude=0xfe\r\n", 500},
          {"startTime=-16\r\n", 500},
          {"LinesField1=0x20000\r\n", 500},
          {"LinesField2=0x20000\r\n", 500}}},
        {"VITC has no sample data",
         &kVitcWaveform,
         {0x52, 24, 1u << 5},
         {{"amplitude=0x52\r\n", 500}, {"startTime=24\r\n", 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Transmission apply = waveformEditorApply(*c.module, c.values);
        EXPECT_EQ(apply.name, c.module->block);
        EXPECT_EQ(apply.steps, c.steps);
    }
}

}  // namespace
}  // namespace kvx
