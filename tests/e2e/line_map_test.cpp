// The Line Map end to end: varlon32 (headless) reads a KVX3 from kvxsim over the serial line, in
// 625-line mode at insertion block 1, with streams, a caption stream, auxiliary lines, NABTS and
// WST BERT lines and VITC; `print` writes its map. General Encoder Parameters then switches to
// 525-line mode and the map, opened again, numbers the same lines the 525-line way. oldkvx32 shows
// the map of a command-protocol encoder read over the LAN.

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

// Window bits of the owners (both line modes):
//   NABTS stream on PORTA   bits 10, 11 in both fields
//   caption stream on PORTB bit 16 in both fields
//   auxiliary input         field 1 bit 3, field 2 bit 4
//   NABTS BERT              field 1 bit 2, field 2 bits 3, 4 (field 2 bit 4 shared with aux)
//   WST BERT                field 1 bit 17
//   VITC                    bits 14, 15 in both fields (the profile's)
std::string ownersProfile() {
    std::string profile =
        editProfile(builtinProfile("kvx3-serial"), {{"insertBlock", "0x01"},
                                                    {"auxLinesField1", "0x00000008"},
                                                    {"auxLinesField2", "0x00000010"}});
    profile = editBlock(profile, "PORTA", {{"streamType", "0x0001"}});
    profile = editBlock(profile, "NDBS",
                        {{"BERTLinesField1", "0X00000004"}, {"BERTLinesField2", "0X00000018"}});
    profile = editBlock(profile, "WDBS", {{"BERTLinesField1", "0X00020000"}});
    return profile;
}

constexpr const char* kMap625 =
    "625 Line, Insert Block 13-30 & 326-343\n"
    "Field 1             Field 2\n"
    "13                  326\n"
    "14                  327\n"
    "15 NABTS BERT       328\n"
    "16 Auxiliary        329 NABTS BERT\n"
    "17                  330 Auxiliary, NABTS BERT\n"
    "18                  331\n"
    "19                  332\n"
    "20                  333\n"
    "21                  334\n"
    "22                  335\n"
    "23 PORTA: NABTS     336 PORTA: NABTS\n"
    "24 PORTA: NABTS     337 PORTA: NABTS\n"
    "25                  338\n"
    "26                  339\n"
    "27 VITC             340 VITC\n"
    "28 VITC             341 VITC\n"
    "29 PORTB: Caption   342 PORTB: Caption\n"
    "30 WST BERT         343\n";

constexpr const char* kMap525 =
    "525 Line, Insert Block 18-33\n"
    "Field 1             Field 2\n"
    "16                  16\n"
    "17                  17\n"
    "18 NABTS BERT       18\n"
    "19 Auxiliary        19 NABTS BERT\n"
    "20                  20 Auxiliary, NABTS BERT\n"
    "21                  21\n"
    "22                  22\n"
    "23                  23\n"
    "24                  24\n"
    "25                  25\n"
    "26 PORTA: NABTS     26 PORTA: NABTS\n"
    "27 PORTA: NABTS     27 PORTA: NABTS\n"
    "28                  28\n"
    "29                  29\n"
    "30 VITC             30 VITC\n"
    "31 VITC             31 VITC\n"
    "32 PORTB: Caption   32 PORTB: Caption\n"
    "33 WST BERT         33\n";

constexpr const char* kLegacyMap =
    "525 Line, Insert Block 10-25\n"
    "Field 1          Field 2\n"
    " 8                8\n"
    " 9                9\n"
    "10               10\n"
    "11               11\n"
    "12               12\n"
    "13               13\n"
    "14               14\n"
    "15               15\n"
    "16               16\n"
    "17               17\n"
    "18               18\n"
    "19               19\n"
    "20 LAN1: NABTS   20 LAN1: NABTS\n"
    "21 LAN1: NABTS   21 LAN1: NABTS\n"
    "22               22\n"
    "23               23\n"
    "24 LAN3: WINK    24\n"
    "25               25\n"
    // The profile's caption mask, bit 21, lies beyond the window of block 0.
    "Outside the insertion window: LAN2: Caption (field 1 line 29)\n";

TEST(LineMapEndToEnd, PrintsBothWindowsInEachLineModeAsTheEditorsLeaveThem) {
    Scenario scenario;
    scenario.sim.profile = ownersProfile();
    scenario.script = connectScript(Via::Serial) + R"(
click "Line Map"
expect dialog "Line Map"
print
close
expect dialog "Varlon32 Version 5.9"
click @encoderConfigure
expect dialog "General Encoder Parameters"
click "525"
click "Exit"
wait closed
click "Line Map"
expect dialog "Line Map"
expect text "Line Mode" "525 Line"
print
click "Close"
click "Exit + Lose Changes"
wait 3600000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(outcome.run.out,
              connectMessage(Via::Serial, outcome.ptyPath) + "\n" + kMap625 + kMap525);
}

// oldkvx32 over the LAN: the command-protocol records, taken into the configurator's line
// numbering, give the same map.
TEST(LineMapEndToEnd, Oldkvx32ShowsTheMapOfItsRecords) {
    Scenario scenario;
    scenario.configurator = Configurator::Oldkvx32;
    scenario.sim.profile = editProfile(builtinProfile("kvx5-lan-legacy"), {{"havevideo", "1"}});
    scenario.script = legacyConnectScript("LAN") + R"(
click "Line Map"
expect dialog "Line Map"
print
close
click "Exit + Lose Changes"
wait 3600000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(outcome.run.out, connectMessage(Via::Lan) + "\n" + kLegacyMap);
}

}  // namespace
}  // namespace kvx::e2e
