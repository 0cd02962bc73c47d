// The main window's checks of the encoder's software after a LAN retrieval, end to end: kvxsim
// serves profiles edited from its built-in KVX5, varlon32 runs headless. (Revision 'O' of
// "47-319", which passes silently, is the encoder of lan_main_window.txt.)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

struct VersionCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> profile;  // values changed in the profile
    std::vector<std::string> boxes;  // the message lines after the address question, in order
    bool programEnds;                // the encoder is left without saving, the program ends
    std::string checks;              // script lines against the main window when it stays

    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
};

// The text of a message line up to its first line break (or its answer), for `expect message`.
std::string firstLineOf(const std::string& messageLine) {
    const std::size_t start = messageLine.find("\": ") + 3;
    const std::size_t end = std::min(messageLine.find("\\n", start), messageLine.find(" -> "));
    return messageLine.substr(start, end - start);
}

const std::string kNewer =
    "message \"\": The version of the encoder software is newer than this version of VARLON "
    "for windows.\\nThis may cause the encoder to function improperly.\\nUse a version of VARLON "
    "designed for use with software :";

std::vector<VersionCase> versionCases() {
    return {
        {"NewerRevisionWarns",
         {{"Rev", "P"}},
         {kNewer + "47-319-995 Rev :P -> ok"},
         false,
         "expect text \"Rev\" \"P\"\nexpect enabled \"Exit + Save Permanently\"\n"},
        // Both boxes appear, then the program leaves the encoder without saving and ends.
        {"IncompatiblePartNumberEndsTheRun",
         {{"software", "47-318-100"}, {"Rev", "P"}},
         {"message \"\": This version of VARLON for windows is not compatable with the software "
          "loaded on the encoder.\\nUse a version of VARLON designed for use with software "
          ":47-318-100 Rev :P -> ok",
          kNewer + "47-318-100 Rev :P -> ok"},
         true,
         ""},
        // 0x1000 is no module this program knows; the message names the mask's bits 0xF800.
        {"ModuleItCannotSetUp",
         {{"modulesEnabled", "0x1DFD"}},
         {"message \"\": The encoder has enabled a module that this version of VARLON is unable "
          "to set up.\\nUse a version of VARLON designed to support module type: 0x1800 -> ok"},
         false,
         "expect text \"Firmware Number\" \"47-319-995\"\n"},
        {"NoInputVideo",
         {{"havevideo", "0"}},
         {"message \"No Input Video\": The KVX5 being configured has no input video \\n Setup "
          "functions requiring video present and data insertion after setup are not possible "
          "-> ok"},
         false,
         "expect disabled \"Exit + Save Temporarily\"\nexpect enabled \"Properties\"\n"},
    };
}

class VersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheck, ShowsItsBoxes) {
    const VersionCase& c = GetParam();
    Scenario scenario;
    scenario.sim.profile = editProfile(builtinProfile("kvx5-lan"), c.profile);
    // The time between the last request and "Reset" is measured: a slower clock keeps a
    // program held up by a busy machine from looking like one that waited.
    scenario.sim.scale = c.programEnds ? "0.25" : std::string(kTimeScale);
    scenario.script =
        "timeout 30000\nexpect dialog \"Connection\"\n"
        "answer yes \"Configure using IP: 127.0.0.1 ?\"\n";
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        scenario.script += "answer ok\n";
    }
    scenario.script += "click \"LAN\"\nwait closed\n";
    // The boxes come once the main window shows the encoder.
    for (const std::string& box : c.boxes) {
        scenario.script += "expect message \"" + firstLineOf(box) + "\"\n";
    }
    scenario.script +=
        c.programEnds ? "wait 3600000\n" : "expect dialog \"Varlon32 Version 5.9\"\n" + c.checks;
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    std::vector<std::string> messages = {
        "message \"Connect\": Configure using IP: 127.0.0.1 ? -> yes"};
    messages.insert(messages.end(), c.boxes.begin(), c.boxes.end());
    EXPECT_EQ(messageLines(outcome.run.out), messages) << outcome.run.out;
    if (!c.programEnds) {
        // The script's end closes the program: nothing follows the request table.
        EXPECT_TRUE(isLanRetrieval(outcome.rx));
        return;
    }
    EXPECT_TRUE(isLanRetrieval(outcome.rx, std::string(kLoseChanges)));
    // Without the 500 ms that "Exit + Lose Changes" waits first: "Reset" follows the last
    // request on the tick that closes the connection dialog.
    const std::string lastRequest = "EndSetup\r\n";
    const auto endSetup = receivedAt(outcome.transcript, lastRequest,
                                     outcome.rx.size() - kLoseChanges.size() - lastRequest.size());
    const auto reset = receivedAt(outcome.transcript, "Reset\r\n");
    ASSERT_TRUE(endSetup && reset);
    EXPECT_LT(*reset - *endSetup, 600u);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheck, ::testing::ValuesIn(versionCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
