// The Line Map window: opened modeless from the main window's "Line Map", one cell per window
// line with its number, its owners and their tint, a legend, the lines held outside the window,
// and its text form; it follows the records whenever the main window refreshes.

#include "dialogs/line_map.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "link/session.h"
#include "platform/clock.h"
#include "resources/line_map_template.h"
#include "support/line_owners.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;

constexpr VideoField F1 = VideoField::One;
constexpr VideoField F2 = VideoField::Two;

class LineMapWindow : public ::testing::Test {
  protected:
    LineMapWindow() {
        EncoderSettings& encoder = session.params.encoder;
        encoder.software = "47-319-05";
        encoder.line625 = 1;
        encoder.insertBlock = "0x00";
        encoder.modulesEnabled = "0x0001";
        encoder.auxLinesField2 = "0x00000004";
        setStream(session.params, DataSource::LAN1, ModuleKind::NDBS, "0x0002", "0X00000002",
                  "0x0");
        host.showModeless(window);
    }

    // The Line Map the main window opened: the top dialog once "Line Map" was clicked.
    LineMapDialog& openMap() {
        host.click(window, "lineMap");
        auto* map = dynamic_cast<LineMapDialog*>(host.topDialog());
        EXPECT_NE(map, nullptr);
        return *map;
    }

    ManualClock clock{5000};
    test::TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    MainWindow window{session};
};

TEST_F(LineMapWindow, OpensBesideTheMainWindowWithEveryLineAndItsOwners) {
    LineMapDialog& map = openMap();
    const ui::Form& form = map.form();
    EXPECT_EQ(form.title(), "Line Map");
    // Modeless: the main window stays shown and usable.
    EXPECT_TRUE(host.showing(window));
    EXPECT_EQ(form.text(res::kLineMapModeId), "625 Line");
    EXPECT_EQ(form.text(res::kLineMapBlockId), "5-22 & 318-335");

    EXPECT_EQ(form.control(res::lineNumberId(F1, 0)).label, "Line 5");
    EXPECT_EQ(form.control(res::lineNumberId(F1, 17)).label, "Line 22");
    EXPECT_EQ(form.control(res::lineNumberId(F2, 0)).label, "Line 318");
    EXPECT_EQ(form.control(res::lineNumberId(F2, 17)).label, "Line 335");

    EXPECT_EQ(form.text(res::lineOwnersId(F1, 1)), "LAN1: NABTS");
    EXPECT_EQ(form.tone(res::lineOwnersId(F1, 1)), ui::Tone::Blue);
    EXPECT_EQ(form.text(res::lineOwnersId(F2, 2)), "Auxiliary");
    EXPECT_EQ(form.tone(res::lineOwnersId(F2, 2)), ui::Tone::Amber);
    EXPECT_EQ(form.text(res::lineOwnersId(F1, 0)), "");
    EXPECT_EQ(form.tone(res::lineOwnersId(F1, 0)), ui::Tone::None);
    EXPECT_EQ(form.text(res::kLineMapOutsideId), "none");

    const std::vector<std::pair<std::string, ui::Tone>> legend = {
        {"Stream", ui::Tone::Blue},     {"Caption / XDS", ui::Tone::Green},
        {"Auxiliary", ui::Tone::Amber}, {"BERT", ui::Tone::Rose},
        {"VITC", ui::Tone::Violet},     {"Shared", ui::Tone::Grey},
    };
    for (int entry = 0; entry < res::kLegendEntries; ++entry) {
        const std::string id = res::legendId(entry);
        EXPECT_EQ(form.text(id), legend[static_cast<std::size_t>(entry)].first);
        EXPECT_EQ(form.tone(id), legend[static_cast<std::size_t>(entry)].second);
    }

    EXPECT_EQ(map.textForm(),
              "625 Line, Insert Block 5-22 & 318-335\n" + lineMapTable(lineMap(session.params)));
}

// Every refresh of the main window (after an editor, a load, a factory reset) reaches an open
// map: new owners, a new line mode and block.
TEST_F(LineMapWindow, FollowsTheRecordsWheneverTheMainWindowRefreshes) {
    LineMapDialog& map = openMap();
    Parameters& params = session.params;
    setStream(params, DataSource::LAN2, ModuleKind::CAP, "0x0002", "0X00000002", "0x0");
    params.encoder.line625 = 0;
    params.encoder.insertBlock = "0x01";
    params.encoder.auxLinesField2 = "0x0";
    EXPECT_EQ(map.form().text(res::lineOwnersId(F1, 1)), "LAN1: NABTS");
    window.refreshMainWindow();

    const ui::Form& form = map.form();
    EXPECT_EQ(form.text(res::kLineMapModeId), "525 Line");
    EXPECT_EQ(form.text(res::kLineMapBlockId), "18-33");
    EXPECT_EQ(form.control(res::lineNumberId(F1, 1)).label, "Line 17");
    EXPECT_EQ(form.control(res::lineNumberId(F2, 1)).label, "Line 17");
    EXPECT_EQ(form.text(res::lineOwnersId(F1, 1)), "LAN1: NABTS, LAN2: Caption");
    EXPECT_EQ(form.tone(res::lineOwnersId(F1, 1)), ui::Tone::Grey);
    EXPECT_EQ(form.text(res::lineOwnersId(F2, 2)), "");
    EXPECT_EQ(form.tone(res::lineOwnersId(F2, 2)), ui::Tone::None);
    EXPECT_NE(map.textForm().find("525 Line, Insert Block 18-33\n"), std::string::npos);
}

// Closed and opened again it shows the records of now; "Line Map" while it is open brings the
// same window to the front rather than a second one.
TEST_F(LineMapWindow, ClosesAndOpensAgainAsOneWindow) {
    LineMapDialog& map = openMap();
    host.click(map, std::string(res::kLineMapCloseId));
    EXPECT_TRUE(map.ended());
    EXPECT_EQ(host.topDialog(), &window);

    session.params.encoder.auxLinesField1 = "0x00000001";
    LineMapDialog& again = openMap();
    EXPECT_EQ(&again, &map);
    EXPECT_EQ(again.form().text(res::lineOwnersId(F1, 0)), "Auxiliary");

    EXPECT_EQ(&openMap(), &map);
    EXPECT_FALSE(map.ended());
}

// A line with more owners than its field has room for shows the first ones and how many more;
// the text form lists them all. Lines beyond the window are named below the fields.
TEST_F(LineMapWindow, CrowdedLinesAndLinesOutsideTheWindowLoseNothing) {
    Parameters& params = session.params;
    setStream(params, DataSource::LAN2, ModuleKind::WINK, "0x0002", "0X00000002", "0x0");
    setStream(params, DataSource::LAN3, ModuleKind::UNI, "0x0002", "0X00000002", "0x0");
    setStream(params, DataSource::LAN4, ModuleKind::JTTX, "0x0002", "0X00000002", "0X00080000");
    LineMapDialog& map = openMap();
    const std::string cell = map.form().text(res::lineOwnersId(F1, 1));
    EXPECT_EQ(cell, "LAN1: NABTS, LAN2: WINK +2 more");
    EXPECT_LE(cell.size(), static_cast<std::size_t>(res::kLineOwnersChars));
    EXPECT_NE(
        map.textForm().find(" 6 LAN1: NABTS, LAN2: WINK, LAN3: Universal, LAN4: JTTX   319\n"),
        std::string::npos)
        << map.textForm();
    EXPECT_EQ(map.form().text(res::kLineMapOutsideId), "LAN4: JTTX (field 2 line 337)");
}

}  // namespace
}  // namespace kvx
