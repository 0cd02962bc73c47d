// The records a retrieval fills, compared field by field with those of a clean run: faults that
// only cut the encoder's bytes differently, or pace them as a real line does, change nothing.
// The connection dialog runs in this process against kvxsim, so the records can be looked at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/connection_dialog.h"
#include "e2e/e2e_support.h"
#include "link/session.h"
#include "platform/clock.h"
#include "protocol/records.h"
#include "ui/headless_host.h"

namespace kvx::e2e {
namespace {

// Chooses kvxsim's built-in profile (kvx5-lan or kvx3-serial) and which connection button the
// dialog gets clicked.
enum class Transport { Lan, Serial };

// Filled only by retrieve; connected is true when the dialog ended within the time limit with
// kConnected, and params is copied from the session after the run.
struct Retrieved {
    bool connected = false;
    bool complete = false;
    Parameters params;
};

// One retrieval over `transport` from kvxsim with `faults`, as far as the connection dialog goes.
Retrieved retrieve(Transport transport, const std::vector<std::string>& faults) {
    const bool lan = transport == Transport::Lan;
    test::TempDir dir;
    SimSetup setup;
    setup.args = {"--builtin", lan ? "kvx5-lan" : "kvx3-serial"};
    // Each fault gets its own --fault pair, so a case may stack several; an empty list gives the
    // clean run.
    for (const std::string& fault : faults) {
        setup.args.insert(setup.args.end(), {"--fault", fault});
    }
    Kvxsim sim(dir.path(), setup);
    EXPECT_TRUE(sim.ready());
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    // The settings are written before the session starts, so the queued Yes accepts the address or
    // port that points at this simulator.
    writeSettings(home, settingsFor(sim));

    // The clock runs at the simulator's time scale, so the limit passed to runUntil is counted on
    // the same scaled time the simulator uses.
    SteadyClock clock(std::strtod(setup.scale.c_str(), nullptr));
    Session session(clock, home);
    std::ostringstream out;
    ui::HeadlessHost host(clock, out);
    host.queueAnswer(ui::MessageAnswer::Yes);  // the address or port as varlon.ini has it
    ConnectionDialog dialog(session);
    host.showModeless(dialog);
    host.click(dialog, lan ? "lan" : "serialPort");
    Retrieved result;
    // Two minutes on the scaled clock: far more than a retrieval takes.
    result.connected = host.runUntil([&] { return dialog.ended(); }, 120000) &&
                       dialog.result() == ConnectionDialog::kConnected;
    result.complete = session.retrieval.complete();
    result.params = session.params;
    // The session thread is joined before returning, so it has finished before the local Session
    // it works on is destroyed.
    session.sessionThread.join();
    return result;
}

// Comparing piece by piece, each with its own label, makes a failure name the record that differs;
// the final whole comparison also covers anything the pieces leave out.
void expectSameRecords(const Parameters& got, const Parameters& clean) {
    EXPECT_TRUE(got.encoder == clean.encoder) << "encoder";
    for (int source = 0; source < DataSource::kCount; ++source) {
        EXPECT_TRUE(streamSettingsFor(got, source) == streamSettingsFor(clean, source))
            << "data source " << source;
    }
    for (const ModuleKindInfo& info : moduleKinds) {
        const ModuleSettings* a = moduleSettingsFor(got, info.kind);
        const ModuleSettings* b = moduleSettingsFor(clean, info.kind);
        // A module kind that one run lacks must be missing from the other run too; when both have
        // it, the two are compared by value.
        EXPECT_TRUE(a == nullptr ? b == nullptr : *a == *b) << info.mainWindowName;
    }
    EXPECT_TRUE(got.bridge == clean.bridge) << "bridge";
    EXPECT_TRUE(got.universal == clean.universal) << "universal";
    EXPECT_TRUE(got.captionRepeats == clean.captionRepeats) << "caption repeats";
    EXPECT_TRUE(got == clean);
}

struct Case {
    std::string name;
    Transport transport;
    std::vector<std::string> faults;

    // Lets gtest print a case by its name instead of by its bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class RetrievalRecords : public ::testing::TestWithParam<Case> {
  protected:
    // The function-local statics cache one clean run per transport for the whole suite: the first
    // case on a transport starts it, and every later case reuses it.
    static const Retrieved& clean(Transport transport) {
        static std::optional<Retrieved> lan;
        static std::optional<Retrieved> serial;
        std::optional<Retrieved>& run = transport == Transport::Lan ? lan : serial;
        if (!run) {
            run = retrieve(transport, {});
        }
        return *run;
    }
};

TEST_P(RetrievalRecords, AreThoseOfACleanRun) {
    const Case& c = GetParam();
    const Retrieved& reference = clean(c.transport);
    // If the reference run failed, there is nothing meaningful to compare against, so the case
    // stops here.
    ASSERT_TRUE(reference.connected && reference.complete);

    const Retrieved got = retrieve(c.transport, c.faults);

    // Connection is required, but completeness is only expected, so the records are still compared
    // when the retrieval stops early.
    ASSERT_TRUE(got.connected);
    EXPECT_TRUE(got.complete);
    expectSameRecords(got.params, reference.params);
}

// Six faults for each transport; the name lambda turns each into a test name such as
// Faults/RetrievalRecords.AreThoseOfACleanRun/LanSplit64.
INSTANTIATE_TEST_SUITE_P(Faults, RetrievalRecords,
                         ::testing::Values(Case{"LanSplit350", Transport::Lan, {"split:350"}},
                                           Case{"LanSplit64", Transport::Lan, {"split:64"}},
                                           Case{"LanSlow", Transport::Lan, {"slow"}},
                                           Case{"LanMerge", Transport::Lan, {"merge"}},
                                           Case{"LanNul", Transport::Lan, {"nul"}},
                                           Case{"LanGarbage", Transport::Lan, {"garbage"}},
                                           Case{"SerialSplit128", Transport::Serial, {"split:128"}},
                                           Case{"SerialSplit16", Transport::Serial, {"split:16"}},
                                           Case{"SerialSlow", Transport::Serial, {"slow"}},
                                           Case{"SerialMerge", Transport::Serial, {"merge"}},
                                           Case{"SerialNul", Transport::Serial, {"nul"}},
                                           Case{"SerialGarbage", Transport::Serial, {"garbage"}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
