// The protocol trace end to end: varlon32 and oldkvx32 against kvxsim with --trace (or the key
// "trace" of varlon.ini). What the configurator sent must be what the simulator received, chunk
// for chunk on the right connection, and no password may show, however the line cuts it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/trace_reader.h"

namespace kvx::e2e {
namespace {

using test::parseTrace;
using test::traced;
using test::TraceLine;

struct TracedRun {
    RunResult run;
    std::string traceText;
    std::vector<TraceLine> trace;
    std::string simReceived;  // what kvxsim's transcript says it received
    std::string simSent;
    std::string notices;
    bool keyFileWritten = false;  // the file the key "trace" names
};

// One configurator run against a fresh simulator, traced to a file given by --trace, or by the
// key "trace" (a path relative to the home) when `byOption` is false.
TracedRun runTraced(const SimSetup& simSetup, const std::map<std::string, std::string>& settings,
                    const std::string& script, bool byOption,
                    Configurator configurator = Configurator::Varlon32) {
    const test::TempDir dir;
    TracedRun result;
    Kvxsim sim(dir.path(), simSetup);
    if (!sim.ready()) {
        ADD_FAILURE() << "kvxsim did not start: " << sim.notices();
        return result;
    }
    const fs::path home = dir.path() / "home";
    fs::create_directory(home);
    std::map<std::string, std::string> keys = settingsFor(sim);
    for (const auto& [key, value] : settings) {
        keys[key] = value;
    }
    keys["trace"] = "key-trace.log";
    writeSettings(home, keys);
    const fs::path scriptFile = dir.write("script.txt", script);
    std::vector<std::string> args = {"--headless", "--home", home.string(), "--script",
                                     scriptFile.string()};
    const fs::path traceFile = byOption ? dir.path() / "option-trace.log" : home / "key-trace.log";
    if (byOption) {
        args.insert(args.end(), {"--trace", traceFile.string()});
    }
    result.run = runVarlon(dir.path(), args, scriptEnvironment(simSetup.scale),
                           std::chrono::seconds(60), configurator);
    EXPECT_EQ(sim.stop(), 0) << "kvxsim: " << sim.notices();
    for (const TranscriptLine& line : parseTranscript(sim.transcriptText())) {
        (line.received ? result.simReceived : result.simSent) += line.bytes;
    }
    result.notices = sim.notices();
    result.traceText = readFile(traceFile);
    result.trace = parseTrace(result.traceText);
    result.keyFileWritten = byOption && fs::exists(home / "key-trace.log");
    return result;
}

std::string allSent(const std::vector<TraceLine>& lines) {
    std::string bytes;
    for (const TraceLine& line : lines) {
        if (line.sent) {
            bytes += line.bytes;
        }
    }
    return bytes;
}

bool onlyOn(const std::vector<TraceLine>& lines, const std::string& connection) {
    for (const TraceLine& line : lines) {
        if (line.connection != connection) {
            return false;
        }
    }
    return !lines.empty();
}

// The LAN retrieval of the KVX5: every request on the feedback connection as kvxsim received
// it, and its answers coming back on the same connection. The option wins over the key.
TEST(TraceLan, HoldsTheRequestsAndTheAnswersOfTheFeedbackConnection) {
    SimSetup sim;
    sim.pty = false;
    const TracedRun run = runTraced(sim, {}, connectScript(Via::Lan), true);

    EXPECT_EQ(run.run.exitCode, 0) << run.run.out << run.run.err;
    ASSERT_FALSE(run.trace.empty()) << run.traceText;
    EXPECT_TRUE(onlyOn(run.trace, "lan-feedback")) << run.traceText;
    EXPECT_EQ(escaped(traced(run.trace, true, "lan-feedback")), escaped(run.simReceived));
    EXPECT_TRUE(isLanRetrieval(traced(run.trace, true, "lan-feedback")));
    const std::string answers = traced(run.trace, false, "lan-feedback");
    for (const std::string_view part : {"Kelvra", "EndLAN1", "EndSTATIC", "EndCAP", "EndKVX"}) {
        EXPECT_TRUE(contains(answers, part)) << part << " in " << escaped(answers);
    }
    // The first chunk is the greeting, sent as the connection came up.
    EXPECT_TRUE(run.trace.front().sent);
    EXPECT_EQ(run.trace.front().bytes, kLanGreeting);
    EXPECT_FALSE(run.keyFileWritten);
}

// The serial retrieval of the KVX3 with a password of the operator's own, traced to the file
// the key names, with kvxsim's answers whole and cut into pieces of one and of three bytes.
class TraceSerial : public ::testing::TestWithParam<const char*> {};

TEST_P(TraceSerial, HoldsTheRetrievalAndNeverThePassword) {
    const std::string fault = GetParam();
    SimSetup sim;
    sim.args = {"--builtin", "kvx3-serial"};
    if (!fault.empty()) {
        sim.args.insert(sim.args.end(), {"--fault", fault});
    }
    sim.env = {{"KVXSIM_PASSWORD", "Kvx-Test-7"}};
    // Whole answers: the retrieval to its end. Cut answers: the login and the first blocks are
    // enough, as a cut line only slows each block down.
    const std::string script =
        fault.empty() ? connectScript(Via::Serial)
                      : "timeout 30000\nexpect dialog \"Connection\"\n"
                        "answer yes \"Configure using Port: \"\nclick \"Serial Port\"\nwait 6000\n";
    const TracedRun run = runTraced(sim, {{"loginPassword", "Kvx-Test-7"}}, script, false);

    EXPECT_EQ(run.run.exitCode, 0) << run.run.out << run.run.err;
    EXPECT_FALSE(contains(run.notices, "login refused")) << run.notices;
    ASSERT_FALSE(run.trace.empty()) << run.traceText;
    EXPECT_TRUE(onlyOn(run.trace, "serial")) << run.traceText;
    EXPECT_FALSE(contains(run.traceText, "Kvx-Test-7")) << run.traceText;
    // What went out is what kvxsim received, with the password hidden the same way by both.
    EXPECT_EQ(escaped(allSent(run.trace)), escaped(run.simReceived));
    EXPECT_TRUE(allSent(run.trace).starts_with(std::string(kSerialLogin) + "Status\r\n"))
        << escaped(allSent(run.trace));
    const std::string answers = traced(run.trace, false, "serial");
    EXPECT_TRUE(contains(answers, "Login")) << escaped(answers);
    if (fault.empty()) {
        EXPECT_TRUE(contains(allSent(run.trace), "BTEST\r\n*\r\nEndBTEST\r\nEndSetup\r\n"));
        for (const std::string_view part : {"EndStatic", "EndKVX", "EndCAP", "EndBTEST"}) {
            EXPECT_TRUE(contains(answers, part)) << part << " in " << escaped(answers);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, TraceSerial, ::testing::Values("", "split:1", "split:3"),
                         [](const auto& info) {
                             const std::string fault = info.param;
                             return fault.empty() ? std::string("Whole")
                                                  : "Split" + fault.substr(fault.find(':') + 1);
                         });

// oldkvx32's TCP login: the user name and the password of varlon.ini are sent as they stand and
// shown as "<password>".
TEST(TraceLegacyTcp, HidesTheUserAndThePassword) {
    SimSetup sim;
    sim.pty = false;
    sim.args = {"--builtin", "kvx5-lan-legacy"};
    sim.env = {{"KVXSIM_TCP_USER", "opsuser"}, {"KVXSIM_TCP_PASSWORD", "Tcp-Pass-9"}};
    const std::string script =
        "timeout 30000\nexpect dialog \"Connection\"\n"
        "answer yes \"Configure using \"\nclick \"LAN\"\nwait 3000\n";
    const TracedRun run = runTraced(sim, {{"tcpUser", "opsuser"}, {"tcpPassword", "Tcp-Pass-9"}},
                                    script, true, Configurator::Oldkvx32);

    EXPECT_EQ(run.run.exitCode, 0) << run.run.out << run.run.err;
    EXPECT_TRUE(onlyOn(run.trace, "tcp")) << run.traceText;
    for (const char* secret : {"opsuser", "Tcp-Pass-9"}) {
        EXPECT_FALSE(contains(run.traceText, secret)) << run.traceText;
    }
    EXPECT_TRUE(traced(run.trace, true, "tcp").starts_with("StartLogin<password><password>"))
        << run.traceText;
    // kvxsim took the login: the words went out unchanged.
    EXPECT_TRUE(contains(run.simSent, "Congradulations")) << escaped(run.simSent);
    EXPECT_TRUE(contains(traced(run.trace, false, "tcp"), "Congradulations")) << run.traceText;
}

// A trace that cannot be had: a file given on the command line ends the run before anything
// is sent; one named by varlon.ini is reported and the run goes on.
TEST(TraceOption, RefusesWhatItCannotUse) {
    const test::TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directory(home);
    const std::string unwritable = (dir.path() / "no-such-dir" / "trace.log").string();
    writeSettings(home, {{"trace", "no-such-dir/trace.log"}});
    const fs::path script = dir.write("script.txt", "wait 10\n");
    const std::vector<std::string> base = {"--headless", "--home", home.string(), "--script",
                                           script.string()};
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {{"--trace"}, 2, "varlon32: --trace needs a file\n"},
        {{"--trace", unwritable},
         2,
         "varlon32: cannot open the trace " + unwritable + ": No such file or directory\n"},
        {{},
         0,
         "varlon32: cannot open the trace " + (home / "no-such-dir" / "trace.log").string() +
             ": No such file or directory (key \"trace\" of varlon.ini); not tracing\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult run = runVarlon(dir.path(), args, scriptEnvironment());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace kvx::e2e
