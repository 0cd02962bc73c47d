// The LAN Card Configuration and Serial Port Configuration windows as an operator sees them,
// filled with their longest texts: tidy, every entry of every list shown whole. Each window's
// picture is kept in screenshots/ of the test's working directory, for a look at it.

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "gui/dialog_window.h"
#include "layout_check.h"
#include "resources/port_templates.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(PortDialogsLook, LanCardConfiguration) {
    LookDialog dialog(resources::lanCardTemplate());
    DialogWindow window(dialog, Qt::Dialog);
    ui::Form& form = dialog.form();
    for (int part = 1; part <= 4; ++part) {
        form.setText("ip" + std::to_string(part), "255");
        form.setText("mask" + std::to_string(part), "255");
    }
    for (int lan = 1; lan <= 8; ++lan) {
        form.setText("lanPort" + std::to_string(lan), "65534");
    }
    form.checkRadio("dhcpOff");

    expectTidy(window);
    savePicture(window, "lan_card_configuration");
}

// Every list is wide enough for each entry any list may hold, so the five line up.
TEST(PortDialogsLook, SerialPortConfiguration) {
    LookDialog dialog(resources::serialPortTemplate());
    DialogWindow window(dialog, Qt::Dialog);
    ui::Form& form = dialog.form();
    const auto fill = [&](std::string_view id, const auto& entries, std::string_view shown) {
        for (const std::string_view entry : entries) {
            form.addItem(id, entry);
        }
        form.selectItem(id, shown);
    };
    fill("baud", resources::kBaudRates, "115200");
    fill("parity", resources::kParities, "Even");
    fill("stopBits", resources::kStopBits, "2 stop bits");
    fill("dataBits", resources::kDataBits, "7 data bits");
    fill("flowControl", resources::kFlowControls, "Hardware");

    expectTidy(window);
    const auto widest = [&](const auto& entries) {
        int width = 0;
        for (const std::string_view entry : entries) {
            width = std::max(width, window.fontMetrics().horizontalAdvance(toQString(entry)));
        }
        return width;
    };
    const int longest = std::max({widest(resources::kBaudRates), widest(resources::kParities),
                                  widest(resources::kStopBits), widest(resources::kDataBits),
                                  widest(resources::kFlowControls)});
    for (const char* id : {"baud", "parity", "stopBits", "dataBits", "flowControl"}) {
        const QWidget* list = window.control(id);
        ASSERT_NE(list, nullptr) << id;
        EXPECT_GE(textRoom(*list), longest) << id;
    }
    savePicture(window, "serial_port_configuration");
}

}  // namespace
}  // namespace kvx::gui
