// The VITC and Japanese teletext editors as an operator sees them, with their longest texts: the
// VITC stream dialog (LAN and serial encoders), the Japanese teletext stream editor (LAN and
// serial encoders, 525 and 625 lines) and the two modules' waveform editors (the teletext one in
// both line modes). Each must be tidy and small enough for a 1024x768 screen. The pictures are
// kept in screenshots/ of the working directory for a look at them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "protocol/waveform_editor_writer.h"
#include "resources/editor_parts.h"
#include "resources/jttx_templates.h"
#include "resources/vitc_templates.h"
#include "resources/waveform_module_template.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

// The last insertion block of 625-line mode gives the longest line entries: "318 - 631".
void fillLineLists(ui::Form& form) {
    constexpr std::uint32_t kLastBlock = 37;
    for (const std::string_view list : {res::kVitcLine1Id, res::kVitcLine2Id}) {
        form.addItem(list, "None");
        for (int bit = 2; bit < res::kWindowLines; ++bit) {
            form.addItem(
                list, std::to_string(firstWindowLine(true, kLastBlock, VideoField::One) + bit) +
                          " - " +
                          std::to_string(firstWindowLine(true, kLastBlock, VideoField::Two) + bit));
        }
        form.setSelection(list, res::kWindowLines - 2);
    }
}

TEST(VitcJttxLook, VitcStreamDialogForBothEncoderTypes) {
    for (const bool lan : {true, false}) {
        const std::string name = std::string("vitc_stream_") + (lan ? "lan" : "serial");
        SCOPED_TRACE(name);
        LookDialog dialog(res::vitcStreamTemplate(lan));
        ui::Form& form = dialog.form();
        labelLanPorts(form, res::sourceButtonId);
        form.checkRadio(res::sourceButtonId(lan ? DataSource::LAN8 : DataSource::MODEM));
        fillLineLists(form);
        form.setChecked(res::kFrameDropId, true);
        form.setText(res::kTimeCodeId, "23:59:59:29");
        for (int number = 1; number <= res::kUserGroups; ++number) {
            form.setText(res::userDataId(number), "0xF");
        }
        expectGoodLook(dialog, name);
    }
}

TEST(VitcJttxLook, JttxStreamEditorInEachVariant) {
    for (const EditorVariant& c : kEditorVariants) {
        const std::string name = std::string("jttx_stream_") + c.suffix;
        SCOPED_TRACE(name);
        LookDialog dialog(res::jttxStreamTemplate(c.lan, c.line625));
        ui::Form& form = dialog.form();
        labelLanPorts(form, res::sourceButtonId);
        form.checkRadio(res::sourceButtonId(c.lan ? DataSource::LAN8 : DataSource::MODEM));
        form.setText(res::kPriorityId, "9");
        labelLastBlock(form, res::kLinesGroup, c.line625);
        for (int frame = 0; frame < res::kFrames; frame += 3) {
            form.setChecked(res::frameBoxId(res::kFramesGroup, frame), true);
        }
        expectGoodLook(dialog, name);
    }
}

TEST(VitcJttxLook, WaveformEditors) {
    const struct {
        const char* name;
        const WaveformModule* module;
        bool line625;
    } cases[] = {
        {"vitc_waveform", &kVitcWaveform, true},
        {"jttx_general_525", &kJttxWaveform, false},
        {"jttx_general_625", &kJttxWaveform, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookDialog dialog(res::waveformModuleTemplate(*c.module, c.line625));
        ui::Form& form = dialog.form();
        fillWaveformLists(form, res::kWaveformAmplitudeId, res::kWaveformStartTimeId);
        const std::uint32_t block = c.line625 ? 37 : 30;
        for (int bit = 0; bit < res::kWindowLines; ++bit) {
            const std::string id = res::waveformSampleId(bit);
            if (form.has(id)) {
                form.setLabel(
                    id, "Line " + std::to_string(
                                      firstWindowLine(c.line625, block, VideoField::One) + bit));
            }
        }
        if (c.module->sampleLines) {
            form.checkRadio(res::waveformSampleId(17));
        }
        expectGoodLook(dialog, c.name);
    }
}

}  // namespace
}  // namespace kvx::gui
