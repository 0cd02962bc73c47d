// Leaving the encoder with saving, and the factory reset, end to end: varlon32 against kvxsim.
// A saving exit sends the general block, the module blocks of the enabled modules (the two exits
// in their own orders), the bridge block, the fourteen data-source blocks and its exit command,
// writes KVX.CFG and gives the encoder 15 s before the program ends by itself. Streams that take
// more insertion lines than the encoder has are refused before anything is sent. The factory
// reset sends the general and module blocks at once and leaves every stream row empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace kvx::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSavePermanently = "Reset\r\nSaveChangesPerm\r\nEndReset\r\n";
constexpr std::string_view kSaveTemporarily = "Reset\r\nSaveChangesTemp\r\nEndReset\r\n";

// The modules of kvxsim's KVX5: NABTS, bridge, Japanese teletext, captions, WST, Brandel, WINK,
// WST IDL, Universal and VITC.
constexpr std::uint32_t kKvx5Modules = 0x0DFD;
// The modules of kvxsim's KVX3: NABTS, captions, WST and VITC.
constexpr std::uint32_t kKvx3Modules = 0x0831;
// kvxsim's KVX3 with the bridge and WINK enabled besides its NABTS, captions, WST and VITC.
constexpr std::uint32_t kKvx3WithWinkAndBridge = 0x08B5;

const std::vector<std::string> kDataSources = {"LAN1",  "LAN2",  "LAN3",   "LAN4",  "LAN5",
                                               "LAN6",  "LAN7",  "LAN8",   "PORTA", "PORTB",
                                               "PORTC", "MODEM", "TTX645", "BTEST"};

std::vector<std::string> followedByDataSources(std::vector<std::string> names) {
    names.insert(names.end(), kDataSources.begin(), kDataSources.end());
    return names;
}

const std::string kVersionTitle = "Varlon32 Version " KVX_VERSION;

const std::string kPermanentRefusal =
    "Too many insertion lines selected.\nDisable insertion lines from the streams selected";
const std::string kTemporaryRefusal = "Too many insertion lines selected.";
const std::string kFactoryQuestion =
    "You are about to reset the encoder to factory defaults.\nAll stream configurations will be "
    "PERMANENTLY lost!\nDo you wish to continue?";

// A message box as the run's output shows it.
std::string box(const std::string& caption, std::string text, const std::string& answer) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\\n");
    }
    return "message \"" + caption + "\": " + text + " -> " + answer;
}

// Blocks uploaded one after another: "Setup", the block's name, its lines, "End" and the name,
// "EndSetup". What follows the last whole block is kept apart.
struct Uploads {
    std::vector<std::string> names;
    std::vector<std::string> bodies;  // the lines between the name and the end line
    std::string rest;
};

Uploads uploadsIn(std::string_view bytes) {
    constexpr std::string_view kSetup = "Setup\r\n";
    Uploads uploads;
    while (bytes.substr(0, kSetup.size()) == kSetup) {
        const std::size_t nameEnd = bytes.find("\r\n", kSetup.size());
        if (nameEnd == std::string_view::npos) {
            break;
        }
        const std::string name(bytes.substr(kSetup.size(), nameEnd - kSetup.size()));
        const std::string close = "End" + name + "\r\nEndSetup\r\n";
        const std::size_t end = bytes.find(close, nameEnd + 2);
        if (end == std::string_view::npos) {
            break;
        }
        uploads.names.push_back(name);
        uploads.bodies.emplace_back(bytes.substr(nameEnd + 2, end - nameEnd - 2));
        bytes.remove_prefix(end + close.size());
    }
    uploads.rest = bytes;
    return uploads;
}

// What the encoder received after the serial retrieval; the whole when the retrieval is not
// there as the mask's modules make it.
std::string afterSerialRetrieval(const std::string& rx, std::uint32_t modules) {
    const std::string retrieval =
        std::string(kSerialLogin) + std::string(kStatusPoll) + serialRetrieval(modules);
    EXPECT_EQ(escaped(rx.substr(0, retrieval.size())), escaped(retrieval));
    return rx.substr(std::min(retrieval.size(), rx.size()));
}

// What the encoder received after the LAN retrieval, whose head is checked too.
std::string afterLanRetrieval(const std::string& rx) {
    const std::string table = lanTableRest();
    const std::size_t at = rx.find(table);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no LAN retrieval in " << escaped(rx);
        return rx;
    }
    std::string tail = rx.substr(at + table.size());
    for (const bool bridge : {true, false}) {
        for (const bool brandel : {true, false}) {
            if (tail.starts_with(lanFollowUps(bridge, brandel))) {
                tail.erase(0, lanFollowUps(bridge, brandel).size());
                EXPECT_TRUE(isLanRetrieval(rx, tail));
                return tail;
            }
        }
    }
    ADD_FAILURE() << "no requests after the LAN table in " << escaped(rx);
    return tail;
}

// The body of the block `name` of the uploads; a block that is not there fails the test.
std::string bodyOf(const Uploads& uploads, const std::string& name) {
    for (std::size_t i = 0; i < uploads.names.size(); ++i) {
        if (uploads.names[i] == name) {
            return uploads.bodies[i];
        }
    }
    ADD_FAILURE() << "no " << name << " block was sent";
    return {};
}

// kvxsim's KVX3 with the bridge and WINK enabled; their blocks are those of its KVX5.
std::string kvx3WithWinkAndBridge() {
    const std::string kvx5 = builtinProfile("kvx5-lan");
    const std::string mask = "0x08B5";
    return editProfile(builtinProfile("kvx3-serial"),
                       {{"modulesLoaded", mask}, {"modulesEnabled", mask}}) +
           "\r\n" + blockText(kvx5, "NABRIDGE") + "\r\n" + blockText(kvx5, "WINK");
}

// A run whose configurator home is kept until the report KVX.CFG has been read.
struct ReportedRun {
    RunResult run;
    std::string rx;
    std::string ptyPath;
    std::optional<std::string> report;  // nothing when no KVX.CFG was written
};

ReportedRun runKeepingReport(const SimSetup& setup, const std::string& script) {
    const test::TempDir dir;
    ReportedRun result;
    Kvxsim sim(dir.path(), setup);
    if (!sim.ready()) {
        return result;
    }
    result.ptyPath = sim.ptyPath();
    const fs::path home = dir.path() / "home";
    fs::create_directory(home);
    writeSettings(home, settingsFor(sim));
    const fs::path scriptFile = dir.write("script.txt", script);
    result.run = runVarlon(dir.path(),
                           {"--headless", "--home", home.string(), "--script", scriptFile.string()},
                           scriptEnvironment(setup.scale));
    // The simulator writes down the exit command a moment after the configurator has gone.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    do {
        result.rx = received(parseTranscript(sim.transcriptText()));
        std::this_thread::sleep_for(20ms);
    } while (!result.rx.ends_with("EndReset\r\n") && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(sim.stop(), 0) << "kvxsim: " << sim.notices();
    if (fs::exists(home / "KVX.CFG")) {
        result.report = readFile(home / "KVX.CFG");
    }
    return result;
}

// "Exit + Save Temporarily" on the KVX3 over its serial line: every block in the temporary order
// (VITC before WINK), the bridge block, the data-source blocks and "SaveChangesTemp", nothing
// after it; the countdown runs out and the program ends by itself, leaving KVX.CFG behind.
TEST(SavingExitsEndToEnd, SaveTemporarilySendsEverythingAndEndsAfterTheEncodersSave) {
    SimSetup setup;
    setup.profile = kvx3WithWinkAndBridge();
    const ReportedRun outcome = runKeepingReport(setup, connectScript(Via::Serial) + R"(
# The whole upload and the encoder's 15 s take longer than the connection's limit.
timeout 120000
click "Exit + Save Temporarily"
expect busy "Saving the configuration until the encoder restarts"
expect busy "Sending KVX: step 1 of"
expect busy "Sending BTEST: step 1 of"
expect busy "Waiting for the encoder to save"
expect busy "Waiting for the encoder: 15 s"
expect busy "Waiting for the encoder: 2 s"
wait 3600000
)");

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(messageLines(outcome.run.out),
              std::vector<std::string>{connectMessage(Via::Serial, outcome.ptyPath)});
    const Uploads uploads = uploadsIn(afterSerialRetrieval(outcome.rx, kKvx3WithWinkAndBridge));
    EXPECT_EQ(uploads.names,
              followedByDataSources({"KVX", "NDBS", "CAP", "WDBS", "VITC", "WINK", "NABRIDGE"}));
    EXPECT_EQ(escaped(uploads.rest), escaped(kSaveTemporarily));
    // The streams go back as the encoder reported them: WST on PORTA, captions on PORTB.
    EXPECT_TRUE(contains(bodyOf(uploads, "PORTA"), "field1Lines=0X00000C00"))
        << escaped(bodyOf(uploads, "PORTA"));
    EXPECT_TRUE(contains(bodyOf(uploads, "PORTB"), "field1Lines=0X00010000"))
        << escaped(bodyOf(uploads, "PORTB"));
    ASSERT_TRUE(outcome.report.has_value()) << "no KVX.CFG in the home directory";
    EXPECT_TRUE(contains(*outcome.report, "20418")) << *outcome.report;
}

// "Exit + Lose Changes" drops the changes and leaves no report behind.
TEST(SavingExitsEndToEnd, LoseChangesWritesNoReport) {
    SimSetup setup;
    setup.args = {"--builtin", "kvx3-serial"};
    const ReportedRun outcome = runKeepingReport(setup, connectScript(Via::Serial) + R"(
click "Exit + Lose Changes"
wait 3600000
)");

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(escaped(afterSerialRetrieval(outcome.rx, kKvx3Modules)), escaped(kLoseChanges));
    EXPECT_FALSE(outcome.report.has_value()) << *outcome.report;
}

// "Exit + Save Permanently" on the KVX5 over the LAN, after new ports for LAN1 and LAN2: the
// permanent order (WINK before VITC), "SaveChangesPerm", and the next start of the encoder on its
// state file serves the saved configuration to a second run.
TEST(SavingExitsEndToEnd, SavePermanentlyKeepsTheConfigurationAcrossARestart) {
    const test::TempDir shared;
    const std::string stateFile = (shared.path() / "kvx5.state").string();
    Scenario saving;
    saving.sim.args = {"--builtin", "kvx5-lan", "--state", stateFile};
    saving.script = connectScript(Via::Lan) + R"(
expect text @stream1Source "8080"
expect text @stream2Source "8081"
click "Properties"
expect dialog "LAN Card Configuration"
type "LAN 1" "9001"
type "LAN 2" "9002"
click "OK"
expect dialog ")" + kVersionTitle +
                    R"("
expect text @stream1Source "9001"
timeout 120000
click "Exit + Save Permanently"
expect busy "Saving the configuration permanently"
expect busy "Waiting for the encoder to save"
wait 3600000
)";
    const Outcome saved = runScenario(saving);

    EXPECT_EQ(saved.run.exitCode, 0) << saved.run.out << saved.run.err;
    EXPECT_EQ(messageLines(saved.run.out), std::vector<std::string>{connectMessage(Via::Lan)});
    const Uploads uploads = uploadsIn(afterLanRetrieval(saved.rx));
    EXPECT_EQ(uploads.names, followedByDataSources({"KVX", "NDBS", "JTTX", "CAP", "WDBS", "WDBS2",
                                                    "BRDL", "WINK", "VITC", "NABRIDGE"}));
    EXPECT_EQ(escaped(uploads.rest), escaped(kSavePermanently));
    EXPECT_TRUE(contains(saved.notices, "changes saved permanently")) << saved.notices;
    ASSERT_TRUE(fs::exists(stateFile));

    Scenario restarted;
    restarted.sim.args = saving.sim.args;
    restarted.script = connectScript(Via::Lan) + R"(
expect text @stream1Source "9001"
expect text @stream2Source "9002"
expect selected @stream1Module "NABTS Data Broadcast Software"
click "Exit + Lose Changes"
wait 3600000
)";
    const Outcome shown = runScenario(restarted);
    EXPECT_EQ(shown.run.exitCode, 0) << shown.run.out << shown.run.err;
    EXPECT_TRUE(isLanRetrieval(shown.rx, std::string(kLoseChanges)));
}

// The insertion-line budget: 24 lines on a KVX3, 23 on a KVX5. A window position a stream uses in
// both fields counts once.
struct BudgetCase {
    std::string name;
    std::string profile;
    Via via;
    std::uint32_t modules;
    std::string button;
    std::string refusal;  // empty: the save goes ahead
};

// kvxsim's KVX3 runs WST on PORTA and captions on PORTB. Both streams on positions 0-11 of both
// fields count 24; line 12 on field 2 of PORTB makes 25.
std::string kvx3Lines(const std::string& portBField2) {
    std::string profile = builtinProfile("kvx3-serial");
    profile = editBlock(profile, "PORTA", {{"field1Lines", "0x0FFF"}, {"field2Lines", "0x0FFF"}});
    return editBlock(profile, "PORTB", {{"field1Lines", "0x0FFF"}, {"field2Lines", portBField2}});
}

// kvxsim's KVX5 runs NABTS on LAN1, captions on LAN2 (position 13), WINK on PORTA (position 8)
// and Universal on BTEST (twelve positions here): ten positions on LAN1 make 24, nine make 23,
// over either link. `encType` SERIAL makes it a KVX5 set up over its serial line, where saving
// temporarily is offered.
std::string kvx5Lines(const std::string& lan1Lines, const std::string& encType = "LAN") {
    std::string profile = editProfile(builtinProfile("kvx5-lan"), {{"encType", encType}});
    profile = editBlock(profile, "LAN1", {{"field1Lines", lan1Lines}, {"field2Lines", lan1Lines}});
    return editBlock(profile, "BTEST", {{"field1Lines", "0x0FFF"}, {"field2Lines", "0x0FFF"}});
}

void PrintTo(const BudgetCase& c, std::ostream* out) {
    *out << c.name;
}

class InsertionLineBudgetEndToEnd : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(InsertionLineBudgetEndToEnd, RefusesBeforeSendingOrSaves) {
    const BudgetCase& c = GetParam();
    const bool refused = !c.refusal.empty();
    Scenario scenario;
    scenario.sim.profile = c.profile;
    scenario.script = connectScript(c.via) +
                      (refused ? "answer ok \"" + kTemporaryRefusal + "\"\n" : std::string()) +
                      "click \"" + c.button + "\"\n" +
                      (refused ? R"(expect message "Too many insertion lines selected."
expect dialog ")" + kVersionTitle + R"("
click "Exit + Lose Changes"
)"
                               : "") +
                      "wait 3600000\n";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    const std::string rx = c.via == Via::Serial ? afterSerialRetrieval(outcome.rx, c.modules)
                                                : afterLanRetrieval(outcome.rx);
    std::vector<std::string> messages{connectMessage(c.via, outcome.ptyPath)};
    if (refused) {
        messages.push_back(box("Error", c.refusal, "ok"));
        EXPECT_EQ(escaped(rx), escaped(kLoseChanges));
    } else {
        const Uploads uploads = uploadsIn(rx);
        ASSERT_GT(uploads.names.size(), kDataSources.size()) << escaped(rx);
        EXPECT_EQ(uploads.names.front(), "KVX");
        EXPECT_EQ(std::vector<std::string>(
                      uploads.names.end() - static_cast<std::ptrdiff_t>(kDataSources.size()),
                      uploads.names.end()),
                  kDataSources);
        EXPECT_EQ(escaped(uploads.rest), escaped(kSavePermanently));
    }
    EXPECT_EQ(messageLines(outcome.run.out), messages);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, InsertionLineBudgetEndToEnd,
    ::testing::Values(
        BudgetCase{"Kvx3With25LinesSavingPermanently", kvx3Lines("0x1FFF"), Via::Serial,
                   kKvx3Modules, "Exit + Save Permanently", kPermanentRefusal},
        BudgetCase{"Kvx3With25LinesSavingTemporarily", kvx3Lines("0x1FFF"), Via::Serial,
                   kKvx3Modules, "Exit + Save Temporarily", kTemporaryRefusal},
        BudgetCase{"Kvx3With24LinesSaves", kvx3Lines("0x0FFF"), Via::Serial, kKvx3Modules,
                   "Exit + Save Permanently", ""},
        BudgetCase{"Kvx5With24LinesSavingPermanently", kvx5Lines("0x03FF"), Via::Lan, kKvx5Modules,
                   "Exit + Save Permanently", kPermanentRefusal},
        BudgetCase{"Kvx5With23LinesSaves", kvx5Lines("0x01FF"), Via::Lan, kKvx5Modules,
                   "Exit + Save Permanently", ""},
        BudgetCase{"Kvx5With24LinesSavingTemporarily", kvx5Lines("0x03FF", "SERIAL"), Via::Serial,
                   kKvx5Modules, "Exit + Save Temporarily", kTemporaryRefusal}),
    [](const auto& info) { return info.param.name; });

// "Factory Reset" on the KVX5 over the LAN: "No" keeps everything; "Yes" sends the general block
// and the module blocks of every enabled module in the reset's order, with their factory values,
// and empties every stream row. The run goes on.
TEST(FactoryResetEndToEnd, NoKeepsEverythingYesSendsTheModulesAndEmptiesTheRows) {
    std::string rowsEmpty;
    for (int row = 1; row <= 8; ++row) {
        rowsEmpty += "expect selected @stream" + std::to_string(row) + "Module \"none\"\n";
    }
    Scenario scenario;
    scenario.sim.args = {"--builtin", "kvx5-lan"};
    scenario.script = connectScript(Via::Lan) + R"(
expect selected @stream1Module "NABTS Data Broadcast Software"
answer no "You are about to reset the encoder to factory defaults."
click "Factory Reset"
expect message "All stream configurations will be PERMANENTLY lost!"
expect selected @stream1Module "NABTS Data Broadcast Software"
expect text @stream1Source "8080"

answer yes "You are about to reset the encoder to factory defaults."
click "Factory Reset"
expect busy "Resetting the encoder to factory defaults"
)" + rowsEmpty + R"(expect dialog ")" +
                      kVersionTitle + R"("
click "Exit + Lose Changes"
wait 3600000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(
        messageLines(outcome.run.out),
        (std::vector<std::string>{connectMessage(Via::Lan), box("Connect", kFactoryQuestion, "no"),
                                  box("Connect", kFactoryQuestion, "yes")}));
    const Uploads uploads = uploadsIn(afterLanRetrieval(outcome.rx));
    EXPECT_EQ(uploads.names, (std::vector<std::string>{"KVX", "NDBS", "JTTX", "CAP", "WDBS",
                                                       "WDBS2", "BRDL", "WINK", "VITC"}));
    EXPECT_EQ(escaped(uploads.rest), escaped(kLoseChanges));
    for (std::size_t i = 1; i < uploads.names.size(); ++i) {
        EXPECT_TRUE(contains(uploads.bodies[i], "startTime=0\r\n"))
            << uploads.names[i] << ": " << escaped(uploads.bodies[i]);
    }
}

// The Qt host shows the progress window while the blocks go out and during the encoder's 15 s.
// Both screenshots are kept in screenshots/ of the test's working directory.
TEST(SavingExitsEndToEnd, QtHostShowsTheProgressOfTheSave) {
    Scenario scenario;
    scenario.qtHost = true;
    scenario.sim.args = {"--builtin", "kvx5-lan"};
    // Slow enough that each screenshot is taken while its part of the save is under way.
    scenario.sim.scale = "0.2";
    scenario.limit = 120s;
    fs::remove("screenshots/saving_upload.png");
    fs::remove("screenshots/saving_countdown.png");
    scenario.script = connectScript(Via::Lan) + R"(
timeout 120000
click "Exit + Save Permanently"
expect busy "Sending CAP: step 2 of"
screenshot "saving_upload.png"
expect busy "Waiting for the encoder to save"
expect busy "Waiting for the encoder: 14 s"
screenshot "saving_countdown.png"
wait 3600000
)";
    const Outcome outcome = runScenario(scenario);

    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
    EXPECT_TRUE(fs::exists("screenshots/saving_upload.png"));
    EXPECT_TRUE(fs::exists("screenshots/saving_countdown.png"));
    EXPECT_TRUE(contains(outcome.rx, kSavePermanently)) << escaped(outcome.rx);
}

// The encoder goes away a few bytes before the end of the save: its exit command is cut short,
// so it never stored the changes, though every write of the configurator may have gone through.
// The configurator watches the link while the encoder would store them: it does not call the
// configuration saved, writes no report and ends with its own status.
TEST(SavingExitsEndToEnd, ALinkLostInTheLastBytesOfASaveIsNotCalledSaved) {
    for (const Via via : {Via::Lan, Via::Serial}) {
        SCOPED_TRACE(via == Via::Lan ? "LAN" : "serial line");
        Scenario scenario;
        scenario.sim.args = {"--builtin", "kvx5-lan"};
        scenario.script = connectScript(via) + saveScript("Exit + Save Permanently");
        const Outcome whole = runScenario(scenario);
        ASSERT_EQ(whole.run.exitCode, 0) << whole.run.out << whole.run.err;
        ASSERT_TRUE(whole.rx.ends_with(kSavePermanently));
        // The serial line also carries the login, which the fault counts too.
        const std::size_t total = whole.rx.size();
        for (const std::size_t early : {3u, 12u, 30u}) {
            SCOPED_TRACE(std::to_string(early) + " bytes before the end");
            Scenario dropped = scenario;
            dropped.sim.args.insert(dropped.sim.args.end(),
                                    {"--fault", "drop-after:" + std::to_string(total - early)});
            dropped.script = connectScript(via) +
                             "answer ok \"The connection to the encoder was lost while\"\n"
                             // The loss may show while the last texts go out (no wait for the
                             // encoder follows then) or during that wait: the script waits for
                             // the end either way.
                             "timeout 120000\nclick \"Exit + Save Permanently\"\nwait 3600000\n";
            const Outcome outcome = runScenario(dropped);
            EXPECT_EQ(outcome.run.exitCode, 7) << outcome.run.out << outcome.run.err;
            EXPECT_FALSE(outcome.report.has_value());
            EXPECT_EQ(outcome.notices.find("saved permanently"), std::string::npos)
                << outcome.notices;
            const std::vector<std::string> messages = messageLines(outcome.run.out);
            ASSERT_FALSE(messages.empty());
            EXPECT_TRUE(
                messages.back().starts_with("message \"Error\": The connection to the "
                                            "encoder was lost while"))
                << messages.back();
        }
    }
}

}  // namespace
}  // namespace kvx::e2e
