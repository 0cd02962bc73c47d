// The module-wide editors of the modules with BERT lines (NABTS, WST, IDL, WINK, Brandel; 525
// and 625 lines) as an operator sees them, with their longest texts: tidy, and small enough for a
// 1024x768 screen. The pictures are kept in screenshots/ of the working directory for a look at
// them.

#include <gtest/gtest.h>

#include <string>

#include "layout_check.h"
#include "protocol/bert_module_writer.h"
#include "resources/bert_module_template.h"
#include "resources/editor_parts.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

TEST(BertModuleLook, EditorOfEachModuleInBothLineModes) {
    const struct {
        const char* name;
        const BertModule* module;
    } modules[] = {
        {"nabts_module", &kNabtsBertModule},     {"wst_module", &kWstBertModule},
        {"idl_module", &kIdlBertModule},         {"wink_module", &kWinkBertModule},
        {"brandel_module", &kBrandelBertModule},
    };
    for (const auto& m : modules) {
        for (const bool line625 : {false, true}) {
            const std::string name = std::string(m.name) + (line625 ? "_625" : "_525");
            SCOPED_TRACE(name);
            LookDialog dialog(res::bertModuleTemplate(*m.module, line625));
            ui::Form& form = dialog.form();
            fillWaveformLists(form, res::kAmplitudeListId, res::kStartTimeListId);
            labelLastBlock(form, res::kBertLinesGroup, line625);
            if (m.module->frameBoxes) {
                for (int frame = 0; frame < res::kFrames; frame += 2) {
                    form.setChecked(res::frameBoxId(res::kBertFramesGroup, frame), true);
                }
            }
            if (m.module->networkId) {
                form.setText(res::kNetworkIdId, "WWWW");
            }
            expectGoodLook(dialog, name);
        }
    }
}

}  // namespace
}  // namespace kvx::gui
