#include "legacy/legacy_main_window.h"

#include <gtest/gtest.h>

#include <sstream>

#include "link/session.h"
#include "platform/clock.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

// The factory reset question defaults to No: Return keeps every stream of the encoder, and a
// box nobody answers sends nothing.
TEST(LegacyMainWindow, FactoryResetAsksWithNoAsTheDefault) {
    ManualClock clock{0};
    test::TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    legacy::LegacyMainWindow window(session);
    host.showModeless(window);
    window.onCommand("factoryReset", ui::Notification::Click);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              "You are about to reset the encoder to factory defaults.\nAll stream "
              "configurations will be PERMANENTLY lost!\nDo you wish to continue?");
    EXPECT_EQ(host.messages()[0].buttons, ui::MessageButtons::YesNo);
    EXPECT_EQ(host.messages()[0].defaultButton, ui::MessageDefault::No);
    EXPECT_TRUE(host.busyTexts().empty());
}

}  // namespace
}  // namespace kvx
