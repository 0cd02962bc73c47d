#include "resources/uip_templates.h"

#include <string>

#include "protocol/waveform_editor_writer.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"
#include "resources/waveform_module_template.h"

namespace kvx::resources {

namespace {

// The UIP's lines are those of the 525-line window of insertion block 0 without its first two
// lines: the shared boxes and sample buttons of that window read "Line 10" to "Line 25".
constexpr bool kUipWindow625 = false;
constexpr int kUipFirstWindowBit = kFirstBit525;

// The UIP general dialog is the waveform editors' dialog with its sample lines. The UIP is no
// module of the block protocol: the template reads only the title, the block (its id) and
// whether there are sample lines.
constexpr WaveformModule kUipGeneralShape{
    .kind = ModuleKind{},
    .block = "UIP",
    .title = "UIP General Configuration",
    .sampleLines = true,
    .waveform625 = false,
    .endBeforeCopy = false,
    .exitWaitMs = 0,
};

}  // namespace

ui::DialogTemplate uipStreamTemplate() {
    // The lines down the left; beside them the serial inputs, the priority and the module's
    // button, then the frames.
    return ui::DialogTemplate{
        "uipStream",
        "UIP Stream Configuration",
        ui::column({
            ui::row({
                lineBoxes(std::string(kLinesGroup), "Insertion Lines", kUipWindow625,
                          kUipFirstWindowBit, GroupButtons::SetAndClearAll),
                ui::column({
                    ui::row({
                        sourceButtons(false, {.testCaption = ""}),
                        ui::column({
                            numberRow("Priority", kPriorityId, kPriorityLength),
                            ui::button(std::string(kUipGeneralId), "General  Module Configuration"),
                        }),
                    }),
                    frameBoxes(std::string(kFramesGroup), "Frames Enabled"),
                }),
            }),
            ui::row({ui::button(std::string(kApplyId), "Apply"),
                     ui::button(std::string(kCancelId), "Cancel")}),
        }),
        std::string(kApplyId),
        std::string(kCancelId),
    };
}

std::string uipLineBoxId(VideoField field, int bit) {
    return lineBoxId(kLinesGroup, field, bit + kUipFirstWindowBit);
}

ui::DialogTemplate uipGeneralTemplate() {
    return waveformModuleTemplate(kUipGeneralShape, kUipWindow625);
}

std::string uipSampleId(int bit) {
    return waveformSampleId(bit + kUipFirstWindowBit);
}

}  // namespace kvx::resources
