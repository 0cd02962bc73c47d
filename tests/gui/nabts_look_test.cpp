// The NABTS stream editor (LAN and serial encoders, 525 and 625 lines) as an operator sees it,
// with its longest texts: tidy, and small enough for a 1024x768 screen. The pictures are kept in
// screenshots/ of the working directory for a look at them.

#include <gtest/gtest.h>

#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(NabtsLook, StreamEditorInEachVariant) {
    for (const EditorVariant& c : kEditorVariants) {
        const std::string name = std::string("nabts_stream_") + c.suffix;
        SCOPED_TRACE(name);
        LookDialog dialog(res::nabtsStreamTemplate(c.lan, c.line625));
        ui::Form& form = dialog.form();
        labelLanPorts(form, res::sourceButtonId);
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
        expectGoodLook(dialog, name);
    }
}

}  // namespace
}  // namespace kvx::gui
