// The NABTS data bridge editor (525 and 625 lines) as an operator sees it, with its longest
// texts: tidy, and small enough for a 1024x768 screen. The pictures are kept in screenshots/ of
// the working directory for a look at them.

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/dialog_window.h"
#include "layout_check.h"
#include "protocol/records.h"
#include "resources/bridge_templates.h"
#include "resources/editor_parts.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

// The smallest screen the configurator is used on, less the window's title bar.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768 - 32;

class LookDialog : public ui::Dialog {
  public:
    using Dialog::Dialog;
};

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
        // The last insertion block: the longest line numbers.
        const std::uint32_t block = c.line625 ? 37 : 30;
        for (const VideoField field : {VideoField::One, VideoField::Two}) {
            for (int bit = 0; bit < res::kWindowLines; ++bit) {
                const std::string id = res::lineBoxId(res::kLinesGroup, field, bit);
                if (form.has(id)) {
                    form.setLabel(
                        id,
                        "Line " + std::to_string(firstWindowLine(c.line625, block, field) + bit));
                    form.setChecked(id, bit % 4 == 1);
                }
            }
        }
        for (int frame = 0; frame < res::kFrames; frame += 3) {
            form.setChecked(res::frameBoxId(res::kFramesGroup, frame), true);
        }
        DialogWindow window(dialog, Qt::Dialog);
        expectTidy(window);
        EXPECT_LE(window.width(), kScreenWidth);
        EXPECT_LE(window.height(), kScreenHeight);
        std::filesystem::create_directories("screenshots");
        const QImage picture = window.grab().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(
            picture.save(QString::fromStdString(std::string("screenshots/") + c.name + ".png")));
    }
}

}  // namespace
}  // namespace kvx::gui
