// The NABTS data bridge editor (525 and 625 lines) as an operator sees it, with its longest
// texts: tidy, and small enough for a 1024x768 screen. The pictures are kept in screenshots/ of
// the working directory for a look at them.

#include <gtest/gtest.h>

#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/bridge_templates.h"
#include "resources/editor_parts.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(BridgeLook, EditorInBothLineModes) {
    const struct {
        const char* name;
        bool line625;
    } cases[] = {
        {"bridge_525", false},
        {"bridge_625", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookDialog dialog(res::bridgeTemplate(c.line625));
        ui::Form& form = dialog.form();
        form.checkRadio(res::kBridgeDecoderId);
        form.setText(res::kByteSyncId, "E7");
        form.setText(res::kPriorityId, "9");
        form.setText(res::kCapturePacketAddressId, "FFF");
        form.setText(res::kOutputPacketAddressId, "FFF");
        form.checkRadio(res::kBridgeCaptureModes[3].id);
        form.checkRadio(res::kBridgeOutputModes[3].id);
        labelLastBlock(form, res::kLinesGroup, c.line625);
        for (int frame = 0; frame < res::kFrames; frame += 3) {
            form.setChecked(res::frameBoxId(res::kFramesGroup, frame), true);
        }
        expectGoodLook(dialog, c.name);
    }
}

}  // namespace
}  // namespace kvx::gui
