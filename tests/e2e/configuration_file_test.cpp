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

// The built-in KVX3 set up otherwise: its own serial number, no stream on PORTA and other port
// settings there and on the modem input (which carries no stream), other module values.
std::string otherKvx3() {
    std::string profile = builtinProfile("kvx3-serial");
    profile = editProfile(profile, {{"serialNumber", "30007"}});
    profile = editBlock(profile, "PORTA",
                        {{"streamType", "0x0000"}, {"baud", "9600"}, {"flowCntrl", "none"}});
    profile = editBlock(profile, "MODEM", {{"baud", "2400"}, {"parity", "Even"}});
    profile = editBlock(profile, "VITC", {{"line1", "5"}, {"default_tcode", "2:0:0:0"}});
    return profile;
}

// A KVX5 with odd settings of its own: keep-alive off, teletext field output and character
// output on, the caption module's upload options set, V-chip off, port settings on inputs that
// carry no stream.
std::string richKvx5() {
    std::string profile = builtinProfile("kvx5-lan");
    profile = editProfile(profile, {{"serialNumber", "70001"},
                                    {"keepalive", "OFF"},
                                    {"kvx_teletext_field_output", "1"},
                                    {"kvx5_char_out", "3"}});
    profile = editBlock(profile, "CAP",
                        {{"flushbytes", "3"}, {"caption_pause", "2000"}, {"vchip_code", "0"}});
    profile =
        editBlock(profile, "PORTB", {{"baud", "38400"}, {"parity", "Odd"}, {"flowCntrl", "SW"}});
    profile = editBlock(profile, "TTX645", {{"baud", "115200"}, {"dataPacing", "ON"}});
    return profile;
}

// Backup, restore and diff agree: an encoder's backup, restored onto another encoder of its model,
// leaves nothing for --diff to show, over the LAN and the serial line, for every built-in
// profile. The second encoder then holds the first one's blocks but for what a restore never
// writes (its identity and address, which the comparison leaves out, the values the encoder
// reports about itself, and the Universal module's table).
TEST(ConfigurationFile, EveryBuiltinProfileBackedUpRestoresOntoAnotherAndDiffsClean) {
    struct Case {
        std::string what;
        std::string original;
        std::string other;
        std::string via;
        // differences(B's saved state, A's profile) after the restore; nothing: not compared.
        std::optional<std::vector<std::string>> left;
    };
    std::string otherLan = otherKvx5();
    otherLan = editProfile(otherLan, {{"havevideo", "0"}});
    otherLan = editBlock(otherLan, "PORTB", {{"baud", "38400"}, {"flowCntrl", "SW"}});
    otherLan = editBlock(otherLan, "NDBS", {{"nominalAmplitude", "0x40"}});
    otherLan = editBlock(otherLan, "UNI", {{"wave0", "other525.wfm"}});
    std::string otherSerial = otherKvx3();
    otherSerial = editBlock(otherSerial, "NDBS", {{"nominalStart", "20"}});
    const Case cases[] = {
        {"kvx5-lan over the LAN", builtinProfile("kvx5-lan"), otherLan, "lan",
         std::vector<std::string>{"KVX havevideo: encoder=0 file=1",
                                  "NDBS nominalAmplitude: encoder=0x40 file=0x48",
                                  "UNI wave0: encoder=other525.wfm file=nabts525.wfm"}},
        {"kvx3-serial over the serial line", builtinProfile("kvx3-serial"), otherSerial, "serial",
         std::vector<std::string>{"NDBS nominalStart: encoder=20 file=28"}},
        // The encoder's own options go back as the saving exit sends them; whichever values
        // those are, --diff agrees with what the restore wrote.
        {"a KVX5 with odd settings over the LAN", richKvx5(), builtinProfile("kvx5-lan"), "lan",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        fs::create_directories(dir.path() / "a");
        fs::create_directories(dir.path() / "b");
        SimSetup setupA;
        setupA.profile = c.original;
        setupA.pty = c.via == "serial";
        SimSetup setupB = setupA;
        setupB.profile = c.other;
        Kvxsim a(dir.path() / "a", setupA);
        Kvxsim b(dir.path() / "b", setupB);
        ASSERT_TRUE(a.ready() && b.ready());
        const fs::path backup = dir.path() / "a.kvx";
        const RunResult saved = runAction(homeFor(dir.path() / "homeA", a),
                                          {"--backup", backup.string(), "--via", c.via});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;

        const fs::path homeB = homeFor(dir.path() / "homeB", b);
        const RunResult before = runAction(homeB, {"--diff", backup.string(), "--via", c.via});
        EXPECT_EQ(before.exitCode, 1) << before.out << before.err;
        const RunResult restored = runAction(homeB, {"--restore", backup.string(), "--via", c.via});
        ASSERT_EQ(restored.exitCode, 0) << restored.err;
        const RunResult after = runAction(homeB, {"--diff", backup.string(), "--via", c.via});
        EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
        EXPECT_EQ(after.out, "");
        if (c.left) {
            EXPECT_EQ(differences(readFile(dir.path() / "b" / "profile.txt.state"), c.original),
                      *c.left);
        }
    }
}

// A serial input without a stream keeps its port settings on the encoder; a restore copies them
// from the file all the same.
TEST(ConfigurationFile, ARestoreCopiesThePortSettingsOfInputsWithoutAStream) {
    test::TempDir dir;
    const fs::path file = dir.path() / "rich.kvx";
    writeFile(file, richKvx5());
    Kvxsim sim(dir.path(), lanSim());
    ASSERT_TRUE(sim.ready());
    const fs::path home = homeFor(dir.path() / "home", sim);
    const RunResult before = runAction(home, {"--diff", file.string()});
    EXPECT_EQ(before.exitCode, 1);
    for (const std::string line :
         {"PORTB baud: encoder=9600 file=38400\n", "PORTB parity: encoder=None file=Odd\n",
          "PORTB flowCntrl: encoder=none file=SW\n", "TTX645 baud: encoder=9600 file=115200\n",
          "TTX645 dataPacing: encoder=OFF file=ON\n"}) {
        EXPECT_TRUE(contains(before.out, line)) << line << before.out;
    }
    const RunResult restored = runAction(home, {"--restore", file.string()});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    sim.stop();
    const std::string rx = received(parseTranscript(sim.transcriptText()));
    EXPECT_TRUE(contains(rx,
                         "Setup\r\nPORTB\r\nbaud=38400\r\nparity=Odd\r\nstopBits=1\r\n"
                         "wordSize=8\r\ndataPacing=OFF\r\nflowCntrl=SW\r\nEndPORTB\r\n"
                         "EndSetup\r\n"))
        << escaped(rx);
    // They went before the save.
    EXPECT_LT(rx.find("baud=115200"), rx.find("SaveChangesPerm"));
}

// A backup is a file --restore takes: a text wider than the program keeps is written as it keeps
// it, and an encoder holding what a restore refuses gets no backup at all.
TEST(ConfigurationFile, ABackupHoldsOnlyWhatARestoreTakes) {
    test::TempDir dir;
    const std::string url = "http://www.example.org/" + std::string(60, 'a');
    fs::create_directories(dir.path() / "long");
    Kvxsim sim(dir.path() / "long",
               lanSim(editBlock(builtinProfile("kvx5-lan"), "CAP", {{"text_str1", url}})));
    ASSERT_TRUE(sim.ready());
    const fs::path home = homeFor(dir.path() / "home", sim);
    const fs::path backup = dir.path() / "long.kvx";
    const RunResult saved = runAction(home, {"--backup", backup.string()});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(contains(readFile(backup), "\r\ntext_str1=" + url.substr(0, 64) + "\r\n"));
    const RunResult restored = runAction(home, {"--restore", backup.string()});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;

    fs::create_directories(dir.path() / "odd");
    Kvxsim odd(dir.path() / "odd",
               lanSim(editBlock(builtinProfile("kvx5-lan"), "LAN2", {{"priority", "12"}})));
    ASSERT_TRUE(odd.ready());
    const fs::path refused = dir.path() / "odd.kvx";
    const RunResult run =
        runAction(homeFor(dir.path() / "homeOdd", odd), {"--backup", refused.string()});
    EXPECT_EQ(run.exitCode, 8);
    EXPECT_TRUE(contains(run.err,
                         "varlon32: no backup written, a restore would refuse it: LAN2 priority: "
                         "value \"12\" is outside 0 to 9"))
        << run.err;
    EXPECT_FALSE(fs::exists(refused));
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
    // Keys are taken by their exact names: what the protocol's substring search would read as
    // another key is refused too, as are bytes the encoder does not take.
    struct Refused {
        std::string line;    // the first line of the built-in profile with this text
        std::string edited;  // is replaced by this
        std::string key;     // the line refused begins with this
        std::string message;
    };
    const Refused refused[] = {
        {"streamType=0x0001", "xpriority=99\r\nstreamType=0x0001", "xpriority",
         "LAN1 xpriority: no LAN1 block of the encoder holds this key"},
        {"streamType=0x0001", "streamType=0x0001\r\nSTREAMTYPE=0x0080", "STREAMTYPE",
         "key \"STREAMTYPE\" appears twice in the block begun on line"},
        {"pmag=0", "pmag=\x1b[0m", "pmag=\x1b",
         "LAN1 pmag: value \"\\x1B[0m\" holds the control character 0x1B"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.key);
        std::string profile = builtinProfile("kvx5-lan");
        profile.replace(profile.find(r.line), r.line.size(), r.edited);
        writeFile(bad, profile);
        const auto keyLine =
            1 + std::count(profile.begin(),
                           profile.begin() + static_cast<std::ptrdiff_t>(profile.find(r.key)),
                           '\n');
        const RunResult run = runAction(home, {"--restore", bad.string()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(contains(run.err, bad.string() + ":" + std::to_string(keyLine) + ": "))
            << run.err;
        EXPECT_TRUE(contains(run.err, r.message)) << run.err;
    }
    EXPECT_EQ(received(parseTranscript(sim.transcriptText())), "");

    const RunResult older =
        runAction(home, {"--backup", (dir.path() / "x.kvx").string()}, Configurator::Oldkvx32);
    EXPECT_EQ(older.exitCode, 2);
    EXPECT_TRUE(contains(older.err, "oldkvx32: --backup is not available here")) << older.err;
}

// A home whose varlon.ini names no encoder address: the run says so and ends, and neither a
// made-up address nor anything else is written to the settings or sent anywhere.
TEST(ConfigurationFile, ARunWithoutAnAddressSaysSoAndTriesNone) {
    test::TempDir dir;
    Kvxsim sim(dir.path(), lanSim());
    ASSERT_TRUE(sim.ready());
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    std::map<std::string, std::string> keys = settingsFor(sim);
    for (const char* key : {"ip1", "ip2", "ip3", "ip4"}) {
        keys.erase(key);
    }
    writeSettings(home, keys);
    const std::string before = readFile(home / "varlon.ini");
    const RunResult run = runAction(home, {"--backup", (dir.path() / "x.kvx").string()});
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(contains(run.err, "varlon32: no encoder address is set: give ip1 to ip4"))
        << run.err;
    EXPECT_EQ(readFile(home / "varlon.ini"), before);
    EXPECT_FALSE(fs::exists(dir.path() / "x.kvx"));
    EXPECT_EQ(received(parseTranscript(sim.transcriptText())), "");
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
