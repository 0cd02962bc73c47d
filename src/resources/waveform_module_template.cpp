/*
 * Builds the dialog template of a module-wide waveform editor from a WaveformModule description.
 * The dialog always has the amplitude and start-time lists with "Nominal". When module.sampleLines
 * is set, a "Sample Data" group of radio buttons, one per window line, sits beside them. The
 * dialog id is the block name followed by "Waveform", so block "UIP" gives "UIPWaveform".
 */
#include "resources/waveform_module_template.h"

#include <utility>
#include <vector>

#include "protocol/records.h"
#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The lists are drawn for their longest entries: "99.6" and a start time such as "10.35".
constexpr int kAmplitudeWidth = 5;
constexpr int kStartTimeWidth = 6;

// The buttons read the line numbers of insertion block 0 until the dialog labels them for the
// encoder's.
Node sampleButtons(bool line625) {
    std::vector<Node> buttons;
    // The loop runs over window bits; in 525-line mode it skips the bits below kFirstBit525. Each
    // label adds the bit to block 0's first field-one line.
    for (int bit = line625 ? 0 : kFirstBit525; bit < kWindowLines; ++bit) {
        const int line = firstWindowLine(line625, 0, VideoField::One) + bit;
        buttons.push_back(ui::radioButton(waveformSampleId(bit), "Line " + std::to_string(line)));
    }
    return ui::group("sampleGroup", "Sample Data", {ui::grid(2, std::move(buttons))});
}

}  // namespace

// The id depends only on the window bit, so bit 5 gives "sampleLine5"; callers that count from
// another first bit, such as the UIP, add their offset first.
std::string waveformSampleId(int bit) {
    return "sampleLine" + std::to_string(bit);
}

ui::DialogTemplate waveformModuleTemplate(const WaveformModule& module, bool line625) {
    Node amplitude = ui::dropDown(std::string(kWaveformAmplitudeId), "Amplitude (IRE)");
    amplitude.control.widthChars = kAmplitudeWidth;
    Node startTime = ui::dropDown(std::string(kWaveformStartTimeId), "Start Time (us)");
    startTime.control.widthChars = kStartTimeWidth;
    Node waveform = ui::column({
        ui::group("amplitudeGroup", "Amplitude (IRE)", {std::move(amplitude)}),
        ui::group("startTimeGroup", "Start Time (us)",
                  {std::move(startTime),
                   ui::row({ui::button(std::string(kWaveformNominalId), "Nominal")})}),
    });
    // The sample lines beside the waveform.
    Node body = module.sampleLines ? ui::row({std::move(waveform), sampleButtons(line625)})
                                   : std::move(waveform);
    // "Apply" and "Exit" are passed as the dialog's default and cancel buttons.
    return ui::DialogTemplate{
        std::string(module.block) + "Waveform",
        std::string(module.title),
        ui::column({
            std::move(body),
            ui::row({ui::button(std::string(kWaveformApplyId), "Apply"),
                     ui::button(std::string(kWaveformExitId), "Exit")}),
        }),
        std::string(kWaveformApplyId),
        std::string(kWaveformExitId),
    };
}

}  // namespace kvx::resources
