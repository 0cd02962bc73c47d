// Who owns a line, end to end: varlon32 (headless) reads a KVX3 in 625-line mode from kvxsim over
// the serial line, with each owner of the insertion window holding lines of its own and some
// lines held by two owners. In General Encoder Parameters every auxiliary box of an owned line
// is refused with its owner's message and stays unchecked; a free line is taken, and "Apply"
// sends only that line in the KVX block.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

// kvxsim's KVX3 modules (NABTS, captions, WST, VITC) and WST IDL.
constexpr std::uint32_t kModules = 0x0931;

// The window starts at line 5 in field 1 and at line 318 in field 2 (insertion block 0); a bit's
// line is the window's first line plus the bit. Owners, by window bit:
//   WST stream on PORTA   bits 10, 11 in both fields (field 1 lines 15, 16; field 2 328, 329)
//   NABTS stream on BTEST bit 12 of field 2 (line 330)
//   NABTS BERT            field 1 bits 2, 11 (lines 7, 16); field 2 bit 3 (line 321)
//   VITC                  bits 14, 15 in both fields (lines 19, 20; 332, 333)
//   WST BERT              field 1 bits 4, 14 (lines 9, 19); field 2 bits 5, 14 (lines 323, 332)
//   WST X31 / IETF BERT   field 1 bit 6 (line 11); field 2 bit 7 (line 325)
// Field 1 bit 3 (line 8) is free.
std::string ownersProfile() {
    std::string profile = editProfile(builtinProfile("kvx3-serial"),
                                      {{"modulesLoaded", "0x0931"}, {"modulesEnabled", "0x0931"}});
    profile = editBlock(
        profile, "PORTA",
        {{"streamType", "0x0020"}, {"field1Lines", "0X00000C00"}, {"field2Lines", "0X00000C00"}});
    profile = editBlock(
        profile, "BTEST",
        {{"streamType", "0x0001"}, {"field1Lines", "0x0000"}, {"field2Lines", "0X00001000"}});
    profile = editBlock(profile, "NDBS",
                        {{"BERTLinesField1", "0X00000804"}, {"BERTLinesField2", "0X00000008"}});
    profile = editBlock(profile, "VITC", {{"vitc_enabled", "1"}, {"line1", "14"}, {"line2", "15"}});
    profile = editBlock(profile, "WDBS",
                        {{"BERTLinesField1", "0X00004010"}, {"BERTLinesField2", "0X00004020"}});
    // The KVX3 profile has no IDL block: the KVX5's, with lines of its own.
    const std::string idl =
        editProfile(blockText(builtinProfile("kvx5-lan"), "WDBS2"),
                    {{"BERTLinesField1", "0X00000040"}, {"BERTLinesField2", "0X00000080"}});
    return profile + "\r\n" + idl;
}

constexpr std::string_view kStream = "Line number currently in use by an encoder stream";
constexpr std::string_view kNabtsBert = "Line number currently used for NABTS BERT data";
constexpr std::string_view kVitc = "Line number currently used for VITC data";
constexpr std::string_view kWstBert = "Line number currently used for WST BERT data";
constexpr std::string_view kIdlBert = "Line number currently used for WST X31 / IETF BERT data";

struct OwnedLine {
    int line;
    std::string_view message;  // the first owner's in the encoder's order
};

// Every owner in each field, and the lines two owners hold: VITC comes before WST BERT in
// field 1 and after it in field 2, a stream before NABTS BERT.
const std::vector<OwnedLine> kOwnedLines = {
    {15, kStream}, {16, kStream},   {7, kNabtsBert}, {20, kVitc},     {19, kVitc},
    {9, kWstBert}, {11, kIdlBert},  {328, kStream},  {330, kStream},  {321, kNabtsBert},
    {333, kVitc},  {332, kWstBert}, {323, kWstBert}, {325, kIdlBert},
};

std::string script() {
    std::string text = connectScript(Via::Serial) + R"(
click @encoderConfigure
expect dialog "General Encoder Parameters"
expect checked "625"
)";
    for (const OwnedLine& owned : kOwnedLines) {
        const std::string box = "\"Line " + std::to_string(owned.line) + "\"";
        const std::string message = "\"" + std::string(owned.message) + "\"";
        text += "answer ok " + message + "\nclick " + box + "\nexpect message " + message +
                "\nexpect unchecked " + box + "\n";
    }
    return text + R"(click "Line 8"
expect checked "Line 8"
click "Apply"
click "Exit"
wait closed

expect dialog "Varlon32 Version 5.9"
click "Exit + Lose Changes"
wait 3600000
)";
}

TEST(LineOwnersEndToEnd, EachOwnerRefusesItsAuxiliaryLinesInTheEncoderOrder) {
    Scenario scenario;
    scenario.sim.profile = ownersProfile();
    scenario.script = script();
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    std::vector<std::string> messages = {connectMessage(Via::Serial, outcome.ptyPath)};
    for (const OwnedLine& owned : kOwnedLines) {
        messages.push_back("message \"Error\": " + std::string(owned.message) + " -> ok");
    }
    EXPECT_EQ(messageLines(outcome.run.out), messages);
    // Only the free line, bit 3 of field 1, reaches the encoder.
    EXPECT_EQ(escaped(outcome.rx), escaped(std::string(kSerialLogin) + std::string(kStatusPoll) +
                                           serialRetrieval(kModules) +
                                           "Setup\r\nKVX\r\n"
                                           "auxLinesField1=0X00000008\n\r"
                                           "auxLinesField2=0X00000000\n\r"
                                           "dataZeroLevel=0X40\n\r"
                                           "insertBlock=0X0\n\r"
                                           "EndKVX\r\nEndSetup\r\n" +
                                           std::string(kLoseChanges)));
}

}  // namespace
}  // namespace kvx::e2e
