// The WINK stream editor (LAN and serial encoders, 525 and 625 lines) as an operator sees it,
// with its longest texts: tidy, and small enough for a 1024x768 screen. The pictures are kept in
// screenshots/ of the working directory for a look at them.

#include <gtest/gtest.h>

#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/wink_templates.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(WinkLook, StreamEditorInEachVariant) {
    for (const EditorVariant& c : kEditorVariants) {
        const std::string name = std::string("wink_stream_") + c.suffix;
        SCOPED_TRACE(name);
        LookDialog dialog(res::winkStreamTemplate(c.lan, c.line625));
        ui::Form& form = dialog.form();
        labelLanPorts(form, res::sourceButtonId);
        form.checkRadio(res::sourceButtonId(c.lan ? DataSource::LAN8 : DataSource::MODEM));
        form.setText(res::kByteSyncId, "E7");
        form.setText(res::kPacketAddressId, "FFF");
        form.setText(res::kPriorityId, "9");
        form.checkRadio(res::kWinkDataModes[1].id);
        labelLastBlock(form, res::kLinesGroup, c.line625);
        expectGoodLook(dialog, name);
    }
}

}  // namespace
}  // namespace kvx::gui
