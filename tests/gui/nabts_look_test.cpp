// The NABTS stream editor (LAN and serial encoders, 525 and 625 lines) and the NABTS module-wide
// editor (525 and 625 lines) as an operator sees them, with their longest texts: tidy, and small
// enough for a 1024x768 screen. The pictures are kept in screenshots/ of the working directory
// for a look at them.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "gui/dialog_window.h"
#include "layout_check.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(NabtsLook, StreamEditorInEachVariant) {
    const struct {
        const char* name;
        bool lan;
        bool line625;
    } cases[] = {
        {"nabts_stream_lan_525", true, false},
        {"nabts_stream_lan_625", true, true},
        {"nabts_stream_serial_525", false, false},
        {"nabts_stream_serial_625", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookDialog dialog(res::nabtsStreamTemplate(c.lan, c.line625));
        ui::Form& form = dialog.form();
        for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
            const std::string id = res::sourceButtonId(source);
            if (form.has(id)) {
                form.setLabel(id, "Port 65534");
            }
        }
        form.checkRadio(res::sourceButtonId(c.lan ? DataSource::LAN1 : DataSource::PORTA));
        form.setText(res::kByteSyncId, "E7");
        form.setText(res::kPacketAddressId, "FFF");
        form.setText(res::kPriorityId, "9");
        form.checkRadio(res::kNabtsDataModes[3].id);
        if (!c.lan) {
            form.checkRadio(res::kPacingOnId);
        }
        labelLastBlock(form, res::kLinesGroup, c.line625);
        for (int frame = 0; frame < res::kFrames; frame += 3) {
            form.setChecked(res::frameBoxId(res::kFramesGroup, frame), true);
        }
        DialogWindow window(dialog, Qt::Dialog);
        expectTidy(window);
        expectFitsTheScreen(window);
        savePicture(window, c.name);
    }
}

TEST(NabtsLook, ModuleEditorInBothLineModes) {
    const struct {
        const char* name;
        bool line625;
    } cases[] = {
        {"nabts_module_525", false},
        {"nabts_module_625", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookDialog dialog(res::nabtsModuleTemplate(c.line625));
        ui::Form& form = dialog.form();
        for (int value = 0; value < 255; ++value) {
            std::array<char, 16> text{};
            std::snprintf(text.data(), text.size(), "%2.1f", value * 100.0 / 255.0);
            form.addItem(res::kAmplitudeListId, text.data());
        }
        form.setSelection(res::kAmplitudeListId, 254);
        for (int count = 0; count < 40; ++count) {
            std::array<char, 16> text{};
            std::snprintf(text.data(), text.size(), "%5.2f", 9.26 + count * 0.07407);
            form.addItem(res::kStartTimeListId, text.data());
        }
        form.setSelection(res::kStartTimeListId, 39);
        labelLastBlock(form, res::kBertLinesGroup, c.line625);
        for (int frame = 0; frame < res::kFrames; frame += 2) {
            form.setChecked(res::frameBoxId(res::kBertFramesGroup, frame), true);
        }
        DialogWindow window(dialog, Qt::Dialog);
        expectTidy(window);
        expectFitsTheScreen(window);
        savePicture(window, c.name);
    }
}

}  // namespace
}  // namespace kvx::gui
