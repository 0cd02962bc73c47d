/*
 * Builds the dialog template for the module-wide editor of a module with BERT lines, from that
 * module's description and the line mode. The amplitude list sits in its own titled group, and the
 * start-time list sits in another group with a "Nominal" button below it. The BERT line boxes come
 * from the shared lineBoxes helper, and the network ID edit and the frame boxes are added only
 * when the module's description asks for them. Whether there are frame boxes also decides the
 * layout.
 */
#include "resources/bert_module_template.h"

#include <string>
#include <utility>
#include <vector>

#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The lists are drawn for their longest entries: "99.6" and a start time such as "10.35".
constexpr int kAmplitudeWidth = 5;
constexpr int kStartTimeWidth = 6;
// The network ID field is drawn for its four digits.
constexpr int kNetworkIdWidth = 5;

}  // namespace

ui::DialogTemplate bertModuleTemplate(const BertModule& module, bool line625) {
    Node amplitude = ui::dropDown(std::string(kAmplitudeListId), "Amplitude (IRE)");
    amplitude.control.widthChars = kAmplitudeWidth;
    Node startTime = ui::dropDown(std::string(kStartTimeListId), "Start Time (us)");
    startTime.control.widthChars = kStartTimeWidth;
    Node amplitudeGroup = ui::group("amplitudeGroup", "Amplitude (IRE)", {std::move(amplitude)});
    Node startTimeGroup = ui::group(
        "startTimeGroup", "Start Time (us)",
        {std::move(startTime), ui::row({ui::button(std::string(kNominalId), "Nominal")})});
    // The boxes start at kFirstBit525 in 525-line mode and at bit 0 in 625-line mode, so only
    // 625-line mode has boxes for the window's first lines; no group buttons are drawn under them.
    Node lines = lineBoxes(std::string(kBertLinesGroup), "Bert Lines", line625,
                           line625 ? 0 : kFirstBit525, GroupButtons::None);
    std::vector<Node> settings;
    settings.push_back(std::move(amplitudeGroup));
    settings.push_back(std::move(startTimeGroup));
    // The edit takes at most kNetworkIdLength characters but is drawn one character wider.
    if (module.networkId) {
        Node networkId = ui::edit(std::string(kNetworkIdId), "Network ID", kNetworkIdLength);
        networkId.control.widthChars = kNetworkIdWidth;
        settings.push_back(ui::group("networkIdGroup", "Network ID", {std::move(networkId)}));
    }
    // The waveform and the frames beside the lines; without frames the waveform stands above
    // them.
    if (module.frameBoxes) {
        settings.push_back(frameBoxes(std::string(kBertFramesGroup), "Bert Frames"));
    }
    // With frames, the settings stack in a column beside the lines. Without them, they line up in
    // a row above the lines.
    Node body = module.frameBoxes ? ui::row({std::move(lines), ui::column(std::move(settings))})
                                  : ui::column({ui::row(std::move(settings)), std::move(lines)});
    // The template is named after the module's block followed by "Module"; the Apply and Exit ids
    // after the layout are the buttons the header gives Return and Escape.
    return ui::DialogTemplate{
        std::string(module.block) + "Module",
        std::string(module.title),
        ui::column({
            std::move(body),
            ui::row({ui::button(std::string(kModuleApplyId), "Apply"),
                     ui::button(std::string(kModuleExitId), "Exit")}),
        }),
        std::string(kModuleApplyId),
        std::string(kModuleExitId),
    };
}

}  // namespace kvx::resources
