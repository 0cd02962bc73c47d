// Configuration files end to end: varlon32 --backup, --restore and --diff against kvxsim, and
// the main window's "Save configuration as..." and "Load configuration...". A backup of one
// encoder holds its blocks as it sent them; restored onto a second encoder of the same model it
// makes the second serve the first one's blocks (but for its identity and network address); a
// file with a fault is refused with its line before anything reaches an encoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "protocol/configuration_file.h"
#include "sim/encoder_state.h"

namespace kvx::e2e {
namespace {

using namespace std::chrono_literals;

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

Configuration readConfigurationText(const std::string& text, const std::string& name) {
    std::string error;
    std::optional<Configuration> configuration = readConfiguration(text, name, error);
    EXPECT_TRUE(configuration) << error;
    return configuration.value_or(Configuration{});
}

// What differs between two files, as --diff would print it.
std::vector<std::string> differences(const std::string& a, const std::string& b) {
    std::vector<std::string> lines;
    for (const ConfigurationDifference& difference :
         compareConfigurations(readConfigurationText(a, "a"), readConfigurationText(b, "b"))) {
        lines.push_back(describeDifference(difference));
    }
    return lines;
}

RunResult runAction(const fs::path& home, const std::vector<std::string>& args,
                    Configurator configurator = Configurator::Varlon32) {
    std::vector<std::string> all = {"--home", home.string()};
    all.insert(all.end(), args.begin(), args.end());
    return runVarlon(home, all, scriptEnvironment(), 120s, configurator);
}

// A simulator on the LAN only, with a profile of its own or the built-in KVX5.
SimSetup lanSim(std::optional<std::string> profile = std::nullopt) {
    SimSetup setup;
    setup.profile = std::move(profile);
    setup.pty = false;
    return setup;
}

fs::path homeFor(const fs::path& dir, const Kvxsim& sim) {
    fs::create_directories(dir);
    writeSettings(dir, settingsFor(sim));
    return dir;
}

// A KVX5 set up otherwise than kvxsim's built-in one: its own serial number and address, other
// streams (NABTS on LAN1 on other lines and priority, no caption on LAN2, no WINK on PORTA) and
// other module and general values.
std::string otherKvx5() {
    std::string profile = builtinProfile("kvx5-lan");
    profile = editProfile(
        profile, {{"serialNumber", "60001"}, {"ipnum", "192.168.1.77"}, {"insertBlock", "0x01"}});
    profile = editBlock(profile, "LAN1",
                        {{"priority", "5"}, {"field1Lines", "0X00000003"}, {"mode", "0x0003"}});
    profile = editBlock(profile, "LAN2", {{"streamType", "0x0000"}});
    profile = editBlock(profile, "PORTA", {{"streamType", "0x0000"}, {"baud", "9600"}});
    profile = editBlock(profile, "WINK", {{"amplitude", "0x40"}, {"startTime", "20"}});
    return profile;
}

TEST(ConfigurationFile, BackupOfOneEncoderRestoredOntoAnotherOverTheLan) {
    test::TempDir dir;
    const std::string original = builtinProfile("kvx5-lan");
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    Kvxsim a(dir.path() / "a", lanSim());
    Kvxsim b(dir.path() / "b", lanSim(otherKvx5()));
    ASSERT_TRUE(a.ready() && b.ready());
    const fs::path backup = dir.path() / "a.kvx";

    const RunResult saved =
        runAction(homeFor(dir.path() / "homeA", a), {"--backup", backup.string(), "--via", "lan"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(contains(saved.err, "wrote 26 blocks to " + backup.string())) << saved.err;
    // Every block and key as the encoder sent them: the simulator serves the backup as its own.
    const std::string file = readFile(backup);
    std::string error;
    const auto fromBackup = sim::EncoderState::parse(file, error);
    const auto fromProfile = sim::EncoderState::parse(original, error);
    ASSERT_TRUE(fromBackup && fromProfile) << error;
    EXPECT_EQ(fromBackup->serialize(), fromProfile->serialize());

    const fs::path homeB = homeFor(dir.path() / "homeB", b);
    const RunResult before = runAction(homeB, {"--diff", backup.string()});
    EXPECT_EQ(before.exitCode, 1) << before.err;
    EXPECT_TRUE(contains(before.out, "LAN1 priority: encoder=5 file=0\n")) << before.out;
    EXPECT_TRUE(contains(before.out, "PORTA streamType: encoder=0x0000 file=0x0080\n"))
        << before.out;
    EXPECT_FALSE(contains(before.out, "serialNumber")) << before.out;
    EXPECT_FALSE(contains(before.out, "ipnum")) << before.out;

    const RunResult restored = runAction(homeB, {"--restore", backup.string()});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    // The permanent save wrote B's state file: A's blocks, B's identity and address.
    const std::string state = readFile(dir.path() / "b" / "profile.txt.state");
    EXPECT_EQ(differences(state, original), std::vector<std::string>{});
    EXPECT_TRUE(contains(state, "serialNumber=60001"));
    EXPECT_TRUE(contains(state, "ipnum=192.168.1.77"));

    const RunResult after = runAction(homeB, {"--diff", backup.string()});
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_EQ(after.out, "");
    // Backups and diffs leave the encoder without saving.
    a.stop();
    b.stop();
    EXPECT_TRUE(contains(received(parseTranscript(a.transcriptText())), kLoseChanges));
    EXPECT_EQ(countOf(received(parseTranscript(b.transcriptText())), kLoseChanges), 2u);
}

TEST(ConfigurationFile, BackupOverTheSerialLineHoldsEveryBlock) {
    test::TempDir dir;
    SimSetup serial;
    serial.args = {"--builtin", "kvx3-serial"};
    Kvxsim sim(dir.path(), serial);
    ASSERT_TRUE(sim.ready());
    const fs::path backup = dir.path() / "kvx3.kvx";
    const RunResult run = runAction(homeFor(dir.path() / "home", sim),
                                    {"--backup", backup.string(), "--via", "serial"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(differences(readFile(backup), builtinProfile("kvx3-serial")),
              std::vector<std::string>{});
    EXPECT_TRUE(contains(readFile(backup), "serialNumber=20418"));
}

// Nothing reaches an encoder when the file has a fault: the whole file is read before the
// connection.
TEST(ConfigurationFile, ABadFileIsRefusedWithItsLineAndNothingIsSent) {
    test::TempDir dir;
    Kvxsim sim(dir.path(), lanSim());
    ASSERT_TRUE(sim.ready());
    const fs::path home = homeFor(dir.path() / "home", sim);
    const fs::path bad = dir.path() / "bad.kvx";
    writeFile(bad, editBlock(builtinProfile("kvx5-lan"), "LAN1", {{"priority", "12"}}));
    const std::string text = readFile(bad);
    const auto line =
        1 + std::count(text.begin(),
                       text.begin() + static_cast<std::ptrdiff_t>(text.find("priority=12")), '\n');
    for (const std::string action : {"--restore", "--diff"}) {
        const RunResult run = runAction(home, {action, bad.string()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(contains(run.err, bad.string() + ":" + std::to_string(line) +
                                          ": LAN1 priority: value \"12\" is outside 0 to 9"))
            << run.err;
    }
    EXPECT_EQ(received(parseTranscript(sim.transcriptText())), "");

    const RunResult older =
        runAction(home, {"--backup", (dir.path() / "x.kvx").string()}, Configurator::Oldkvx32);
    EXPECT_EQ(older.exitCode, 2);
    EXPECT_TRUE(contains(older.err, "oldkvx32: --backup is not available here")) << older.err;
}

// The main window: the configuration as it is now goes to a file, and a file's values into the
// window, through the file chooser a script answers.
TEST(ConfigurationFile, MainWindowSavesAndLoadsAConfiguration) {
    test::TempDir dir;
    const fs::path saved = dir.path() / "saved.kvx";
    const fs::path other = dir.path() / "other.kvx";
    writeFile(other, otherKvx5());
    Scenario scenario;
    scenario.sim = lanSim();
    scenario.script = connectScript(Via::Lan) +
                      "expect text @stream2Source \"8081\"\n"
                      "file \"" +
                      saved.string() +
                      "\"\n"
                      "answer ok \"The configuration was saved to\"\n"
                      "click \"Save configuration as...\"\n"
                      "file \"" +
                      other.string() +
                      "\"\n"
                      "answer ok \"is loaded\"\n"
                      "click \"Load configuration...\"\n"
                      "expect text @stream2Source \"Btest Data\"\n"
                      "file \"{DIR}/missing.kvx\"\n"
                      "answer ok \"Nothing was changed\"\n"
                      "click \"Load configuration...\"\n"
                      "file cancel\n"
                      "click \"Save configuration as...\"\n"
                      "click \"Exit + Lose Changes\"\n";
    const Outcome outcome = runScenario(scenario);
    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_TRUE(contains(outcome.run.out, "file \"Save configuration as\" -> cancel"))
        << outcome.run.out;
    // The LAN retrieval does not read the bridge, the Brandel module and the serial, modem and
    // TTX645 sources: the file leaves them out. Every other block is the encoder's as it sent it.
    for (const std::string& line : differences(readFile(saved), builtinProfile("kvx5-lan"))) {
        const std::string block = line.substr(0, line.find(' '));
        EXPECT_TRUE(block == "NABRIDGE" || block == "BRDL" || block == "PORTA" ||
                    block == "PORTB" || block == "PORTC" || block == "MODEM" || block == "TTX645")
            << line;
    }
    EXPECT_TRUE(contains(readFile(saved), "serialNumber=51207"));
}

}  // namespace
}  // namespace kvx::e2e
