// The Line Map as an operator sees it: a typical encoder in 525-line mode, and the longest texts
// it can show (the last insertion block of 625-line mode, two long owners on every line, a
// crowded line, lines outside the window). Each must be tidy and small enough for a 1024x768
// screen; the pictures are kept in screenshots/ of the working directory for a look at them.

#include <QLineEdit>
#include <QPalette>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dialogs/line_map.h"
#include "gui/dialog_window.h"
#include "layout_check.h"
#include "protocol/records.h"
#include "resources/line_map_template.h"
#include "support/line_owners.h"

namespace kvx::gui {
namespace {

// NABTS, WINK and caption streams, auxiliary lines, NABTS BERT lines and VITC.
Parameters typical() {
    Parameters params;
    params.encoder.insertBlock = "0x00";
    params.encoder.modulesEnabled = "0x0891";
    params.encoder.auxLinesField1 = "0x00000030";
    setStream(params, DataSource::LAN1, ModuleKind::NDBS, "0x0002", "0X00000300", "0X00000300");
    setStream(params, DataSource::LAN2, ModuleKind::CAP, "0x0000", "0X00000800", "0X00000800");
    setStream(params, DataSource::LAN3, ModuleKind::CAP, "0x0400", "0X00000800", "0X00000800");
    setStream(params, DataSource::PORTA, ModuleKind::WINK, "0x0002", "0X00000200", "0X00001000");
    ModuleSettings& nabts = *moduleSettingsFor(params, ModuleKind::NDBS);
    nabts.BERTLinesField1 = "0X00004000";
    nabts.BERTLinesField2 = "0X00004000";
    ModuleSettings& vitc = *moduleSettingsFor(params, ModuleKind::VITC);
    vitc.vitc_enabled = 1;
    vitc.line1 = 16;
    vitc.line2 = 17;
    return params;
}

Parameters longest() {
    Parameters params;
    params.encoder.line625 = 1;
    params.encoder.insertBlock = "0x25";
    setStream(params, DataSource::LAN8, ModuleKind::UNI, "0x0000", "0X0003FFFF", "0X0003FFFF");
    setStream(params, DataSource::BTEST, ModuleKind::UNI, "0x0000", "0X0003FFFF", "0x0");
    setStream(params, DataSource::TTX645, ModuleKind::NABRIDGE, "0x0002", "0X00000001",
              "0X0003FFFF");
    setStream(params, DataSource::MODEM, ModuleKind::WINK, "0x0002", "0X00000001", "0x0");
    setStream(params, DataSource::PORTB, ModuleKind::WINK, "0x0002", "0X00F00000", "0X00F00000");
    setStream(params, DataSource::PORTC, ModuleKind::WINK, "0x0002", "0X00F00000", "0x0");
    return params;
}

TEST(LineMapLook, TypicalAndLongest) {
    const struct {
        const char* name;
        Parameters params;
    } cases[] = {{"line_map_typical", typical()}, {"line_map_longest", longest()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineMapDialog dialog(c.params);
        dialog.onInit();
        expectGoodLook(dialog, c.name);
    }
}

// A tinted field paints its tone behind its text, and takes the window's own background again
// once the tone is gone, as a line's owners change under an open map.
TEST(LineMapLook, OwnerTonesArePaintedAndTakenAway) {
    Parameters params = typical();
    LineMapDialog dialog(params);
    dialog.onInit();
    DialogWindow window(dialog, Qt::Dialog);
    const std::string cellId = resources::lineOwnersId(VideoField::One, 4);
    const auto* cell = window.findChild<QLineEdit*>(QString::fromStdString(cellId));
    const auto* free = window.findChild<QLineEdit*>(
        QString::fromStdString(resources::lineOwnersId(VideoField::One, 0)));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(free, nullptr);
    const QColor plain = free->palette().color(QPalette::Base);
    EXPECT_EQ(dialog.form().text(cellId), "Auxiliary");
    EXPECT_NE(cell->palette().color(QPalette::Base), plain);

    params.encoder.auxLinesField1 = "0x0";
    dialog.refresh();
    EXPECT_EQ(dialog.form().text(cellId), "");
    EXPECT_EQ(cell->palette().color(QPalette::Base), plain);
}

}  // namespace
}  // namespace kvx::gui
