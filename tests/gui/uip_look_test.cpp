// The legacy configurator's UIP editors as an operator sees them, with their longest texts: the
// stream editor and the general editor, each tidy and small enough for a 1024x768 screen. The
// UIP's lines are 10 to 25 and its sources the serial inputs whatever the encoder, so each dialog
// has one look. The pictures are kept in screenshots/ of the working directory for a look at
// them.

#include <gtest/gtest.h>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/uip_templates.h"
#include "resources/waveform_module_template.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(UipLook, StreamEditor) {
    LookDialog dialog(res::uipStreamTemplate());
    ui::Form& form = dialog.form();
    form.checkRadio(res::sourceButtonId(DataSource::MODEM));
    form.setText(res::kPriorityId, "9");
    for (int bit = 0; bit < res::kUipLines; bit += 3) {
        form.setChecked(res::uipLineBoxId(VideoField::One, bit), true);
        form.setChecked(res::uipLineBoxId(VideoField::Two, res::kUipLines - 1 - bit), true);
    }
    for (int frame = 0; frame < res::kFrames; frame += 2) {
        form.setChecked(res::frameBoxId(res::kFramesGroup, frame), true);
    }
    expectGoodLook(dialog, "uip_stream");
}

TEST(UipLook, GeneralEditor) {
    LookDialog dialog(res::uipGeneralTemplate());
    ui::Form& form = dialog.form();
    fillWaveformLists(form, res::kWaveformAmplitudeId, res::kWaveformStartTimeId);
    form.checkRadio(res::uipSampleId(res::kUipLines - 1));
    expectGoodLook(dialog, "uip_general");
}

}  // namespace
}  // namespace kvx::gui
