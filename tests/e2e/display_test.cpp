// varlon32 started for its windows where there is no display to show them on.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/e2e_support.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

using e2e::contains;
using e2e::EnvChanges;
using e2e::RunResult;

// Runs varlon32 with no usable display in two environments and expects a clean exit with status 4,
// no signal, nothing on standard output, and a standard error line that names the reason and both
// ways around it. The second case points DISPLAY at :4093, and the expected message names the
// socket path /tmp/.X11-unix/X4093 as having no X server answering.
TEST(Varlon32Display, WithoutADisplayTellsWhatToDoInsteadOfAborting) {
    const struct {
        const char* what;
        EnvChanges env;
        std::string reason;
    } cases[] = {
        {"nothing set",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         "no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {"no X server on the display",
         {{"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", std::nullopt}},
         "no display (no X server answers on DISPLAY :4093 at /tmp/.X11-unix/X4093; "
         "WAYLAND_DISPLAY is unset)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir;
        EnvChanges env = c.env;
        // QT_QPA_PLATFORM is removed in every case so that an inherited offscreen setting cannot
        // hand the program a platform and hide the failure being checked.
        env["QT_QPA_PLATFORM"] = std::nullopt;
        const RunResult run = e2e::runVarlon(dir.path(), {"--home", dir.path().string()}, env);
        EXPECT_EQ(run.signal, 0) << run.err;
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_TRUE(contains(run.err, "varlon32: Unable to display main dialog: " + c.reason +
                                          "; run with --headless --script FILE, or set "
                                          "QT_QPA_PLATFORM=offscreen\n"))
            << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
}  // namespace kvx
