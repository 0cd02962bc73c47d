// The encoder keeps what a value means, whatever notation it came in. oldkvx32's NABTS general
// editor sends the amplitude byte and the start count in hexadecimal ("amplitude=48",
// "StartTime=1c"), its exit the module's waveform into the NABTS port ("amplitude=0X48"), and
// its save the line masks as "0X%08lX": a run that changes nothing leaves every value of the
// encoder written as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

using namespace std::chrono_literals;

// kvxsim's KVX3 with older software runs NABTS on PORTA, the first row: its general editor's
// "Apply" with nothing changed, "Exit", and "Exit + Save Permanently".
std::string applyUnchangedScript() {
    return legacyConnectScript("Serial Port") + R"SCRIPT(
expect selected @stream1Module "NABTS Data Broadcast Software"
click @stream1Configure
expect dialog "NABTS Stream Configuration"
click "General  Module Configuration"
expect dialog "NABTS General Parameters"
click "Apply"
click "Exit"
expect dialog "NABTS Stream Configuration"
click "Cancel"
expect dialog "KVX Setup Program Version 3.2"
timeout 300000
click "Exit + Save Permanently"
wait 3600000
)SCRIPT";
}

TEST(KeptNotation, ALiveApplyAndASaveWithoutChangesLeaveTheStateAsItWas) {
    test::TempDir keep;
    const fs::path state = keep.path() / "encoder.state";
    const std::string profile = builtinProfile("kvx3-legacy");

    Scenario scenario;
    scenario.configurator = Configurator::Oldkvx32;
    scenario.sim.args = {"--state", state.string()};
    scenario.sim.profile = profile;
    scenario.script = applyUnchangedScript();
    scenario.limit = 60s;
    const Outcome outcome = runScenario(scenario);
    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_TRUE(contains(outcome.rx, "\r\namplitude=48\r\nStartTime=1c\r\n"))
        << escaped(outcome.rx);
    EXPECT_TRUE(contains(outcome.notices, "changes saved permanently")) << outcome.notices;

    // The state file the next start loads is the profile, byte for byte.
    EXPECT_EQ(readFile(state), profile);
}

}  // namespace
}  // namespace kvx::e2e
