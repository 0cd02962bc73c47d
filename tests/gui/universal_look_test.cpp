// The Universal stream editor (LAN and serial encoders, 525 and 625 lines) as an operator sees
// it, with its longest texts: a waveform name of 31 characters, the longest LAN ports and line
// numbers, a full "Fixed Bytes" field. Each must be tidy and small enough for a 1024x768 screen.
// The pictures are kept in screenshots/ of the working directory for a look at them.

#include <gtest/gtest.h>

#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"
#include "resources/universal_templates.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(UniversalLook, StreamEditorInEachVariant) {
    for (const EditorVariant& c : kEditorVariants) {
        const std::string name = std::string("universal_stream_") + c.suffix;
        SCOPED_TRACE(name);
        LookDialog dialog(res::universalStreamTemplate(c.lan, c.line625));
        ui::Form& form = dialog.form();
        labelLanPorts(form, res::sourceButtonId);
        form.checkRadio(res::sourceButtonId(c.lan ? DataSource::LAN8 : DataSource::MODEM));
        form.addItem(res::kWaveformListId, "nabts525.wfm");
        form.addItem(res::kWaveformListId, "a_rather_long_waveform_name.wfm");
        form.setSelection(res::kWaveformListId, 1);
        fillWaveformLists(form, res::kUniAmplitudeListId, res::kUniStartTimeListId);
        for (int count = 0; count <= 99; ++count) {
            form.addItem(res::kFixedByteCountId, std::to_string(count));
        }
        form.setSelection(res::kFixedByteCountId, 99);
        form.setText(res::kHeaderLengthId, "32767");
        form.setChecked(res::kAddProtocolId, true);
        form.setText(res::kFixedBytesId, "0x01 0x02 0xAB 0xFF 0x00 0x7E 0x55 0xAA 0x10 0x20 0x30");
        form.setText(res::kPriorityId, "9");
        if (!c.lan) {
            form.checkRadio(res::kPacingOnId);
        }
        labelLastBlock(form, res::kLinesGroup, c.line625);
        expectGoodLook(dialog, name);
    }
}

}  // namespace
}  // namespace kvx::gui
