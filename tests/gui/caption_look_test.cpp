// The caption stream dialog (LAN and serial encoders, 525 and 625 lines) and "General Caption
// Parameters" (LAN and serial encoders) as an operator sees them, with their longest texts: the
// LAN ports "Port 65535" and the line numbers of the last insertion block. Each must be tidy and
// small enough for a 1024x768 screen. The pictures are kept in screenshots/ of the working
// directory for a look at them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/caption_templates.h"
#include "resources/editor_parts.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

// "Line N" of window bit `bit` at the last insertion block of the line mode.
std::string lastBlockLine(bool line625, int bit) {
    const std::uint32_t block = line625 ? 37 : 30;
    return "Line " + std::to_string(firstWindowLine(line625, block, VideoField::One) + bit);
}

TEST(CaptionLook, StreamDialogInEachVariant) {
    for (const EditorVariant& c : kEditorVariants) {
        const std::string name = std::string("caption_stream_") + c.suffix;
        SCOPED_TRACE(name);
        LookDialog dialog(res::captionStreamTemplate(c.lan, c.line625));
        ui::Form& form = dialog.form();
        labelLanPorts(form, res::sourceButtonId);
        labelLanPorts(form, res::xdsSourceButtonId);
        form.checkRadio(res::sourceButtonId(c.lan ? DataSource::LAN8 : DataSource::MODEM));
        form.checkRadio(res::xdsSourceButtonId(DataSource::None));
        form.checkRadio(res::kEchoOnId);
        form.checkRadio(res::kFieldMarkedInputId);
        form.checkRadio(res::kEchoCommandsOffId);
        for (int bit = 0; bit < res::kWindowLines; ++bit) {
            if (form.has(res::insertLineId(bit))) {
                form.setLabel(res::insertLineId(bit), lastBlockLine(c.line625, bit));
            }
        }
        form.checkRadio(res::insertLineId(17));
        expectGoodLook(dialog, name);
    }
}

TEST(CaptionLook, GeneralDialogForBothEncoderTypes) {
    const struct {
        const char* name;
        bool lan;
    } cases[] = {
        {"caption_general_lan", true},
        {"caption_general_serial", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookDialog dialog(res::captionGeneralTemplate(c.lan));
        ui::Form& form = dialog.form();
        labelLanPorts(form, res::sourceButtonId);
        fillWaveformLists(form, res::kCaptionAmplitudeListId, res::kCaptionStartTimeListId);
        for (int index = 0; index < res::kUpstreamLines; ++index) {
            const std::string label = lastBlockLine(true, index + res::kFirstSampleBit);
            form.setLabel(res::sampleLineId(index + res::kFirstSampleBit), label);
            form.setLabel(res::upstreamLineId(index), label);
        }
        form.checkRadio(res::sampleLineId(17));
        form.checkRadio(res::upstreamLineId(15));
        form.checkRadio(c.lan ? res::sourceButtonId(DataSource::LAN8)
                              : std::string(res::kNoOutputId));
        form.checkRadio(res::kOutBothFieldsId);
        form.checkRadio(res::kMarkedOutputId);
        form.checkRadio(res::kTransparentId);
        if (!c.lan) {
            form.setChecked(res::kParityCheckId, true);
        }
        expectGoodLook(dialog, c.name);
    }
}

}  // namespace
}  // namespace kvx::gui
