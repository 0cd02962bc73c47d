// The Constant Data Transmission Parameters dialog as an operator sees it, opened on records with
// the widest texts: everything switched on with a TV rating and its flags, and everything off on
// older encoder software, and the URL group out of use on software that takes no URL. The pictures
// are kept in screenshots/ of the working directory for a look at them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "dialogs/constant_data.h"
#include "layout_check.h"
#include "link/session.h"
#include "platform/clock.h"
#include "protocol/records.h"
#include "protocol/vchip.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"

namespace kvx::gui {
namespace {

TEST(ConstantDataLook, AllOnAndAllOff) {
    const struct {
        const char* name;
        bool on;
        const char* software;
        char rev;
    } cases[] = {{"constant_data_on", true, "47-399-01", 'D'},
                 {"constant_data_off", false, "47-319-01", 'C'},
                 {"constant_data_no_url", true, "47-981-01", 'D'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(0);
        test::TempDir home;
        Session session(clock, home.path());
        Parameters& params = session.params;
        params.encoder.software = c.software;
        params.encoder.Rev = c.rev;
        ModuleSettings& cap = *moduleSettingsFor(params, ModuleKind::CAP);
        const std::string on = c.on ? "ON" : "OFF";
        cap.text_channel = c.on ? "2" : "0";
        cap.text_interval = "120";
        // A longer URL scrolls in its field; this one is shown whole.
        cap.text_str1 = "http://www.kvx-example.com/guide/today";
        cap.tsid_on = on;
        cap.tsid_value = "WWWW";
        cap.station_on = on;
        cap.station_ID = "WWWWWWWW";
        cap.network_on = on;
        cap.network_ID = "MMMMMMMM";
        cap.vchip_on = on;
        params.vchip = {VchipSystem::TVPG, "TV-MA", ",LSV"};
        params.captionRepeats = {60, 0, 59, 99999};

        std::ostringstream out;
        ui::HeadlessHost host(clock, out);
        ConstantDataDialog dialog(session);
        host.showModeless(dialog);
        expectGoodLook(dialog, c.name);
    }
}

}  // namespace
}  // namespace kvx::gui
