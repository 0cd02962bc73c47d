#include "resources/nabts_templates.h"

#include <string>
#include <utility>
#include <vector>

#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// In 525-line mode the window's first two lines carry no data: their boxes are left out.
constexpr int kFirstBit525 = 2;
// The lists are drawn for their longest entries: "99.6" and a start time such as "10.35".
constexpr int kAmplitudeWidth = 5;
constexpr int kStartTimeWidth = 6;

int firstBit(bool line625) {
    return line625 ? 0 : kFirstBit525;
}

Node numberField(std::string_view id, int length) {
    return ui::edit(std::string(id), "", length);
}

Node dataModes() {
    std::vector<Node> buttons;
    for (const NabtsDataMode& mode : kNabtsDataModes) {
        buttons.push_back(ui::radioButton(std::string(mode.id), std::string(mode.caption)));
    }
    return ui::group(std::string(kDataModeGroupId), "Data Mode", std::move(buttons));
}

Node dataPacing() {
    return ui::group("dataPacingGroup", "Data Pacing",
                     {ui::row({ui::radioButton(std::string(kPacingOnId), "on"),
                               ui::radioButton(std::string(kPacingOffId), "off")})});
}

}  // namespace

ui::DialogTemplate nabtsStreamTemplate(bool lanEncoder, bool line625) {
    // The lines down the left; beside them where the data comes from and how its packets are
    // built, then the fields, then the frames.
    std::vector<Node> settings{
        ui::button(std::string(kNabtsGeneralId), "General  Module Configuration")};
    if (!lanEncoder) {
        settings.insert(settings.begin(), dataPacing());
    }
    return ui::DialogTemplate{
        "nabtsStream",
        "NABTS Stream Configuration",
        ui::column({
            ui::row({
                lineBoxes(std::string(kLinesGroup), "Insertion Lines", line625, firstBit(line625),
                          GroupButtons::SetAndClearAll),
                ui::column({
                    ui::row({sourceButtons(lanEncoder), dataModes()}),
                    ui::row({
                        ui::column({
                            ui::labelledRow("Byte Sync",
                                            {numberField(kByteSyncId, kByteSyncLength)}),
                            ui::labelledRow("Packet Address",
                                            {numberField(kPacketAddressId, kPacketAddressLength)}),
                            ui::labelledRow("Priority",
                                            {numberField(kPriorityId, kPriorityLength)}),
                        }),
                        ui::column(std::move(settings)),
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

ui::DialogTemplate nabtsStreamTemplateFor(int encType, bool line625) {
    if (encType == 0 || encType == 1) {
        return nabtsStreamTemplate(encType == 1, line625);
    }
    return nabtsStreamTemplate(true, true);
}

ui::DialogTemplate nabtsModuleTemplate(bool line625) {
    Node amplitude = ui::dropDown(std::string(kAmplitudeListId), "Amplitude (IRE)");
    amplitude.control.widthChars = kAmplitudeWidth;
    Node startTime = ui::dropDown(std::string(kStartTimeListId), "Start Time (us)");
    startTime.control.widthChars = kStartTimeWidth;
    return ui::DialogTemplate{
        "nabtsModule",
        "NABTS General Parameters",
        ui::column({
            ui::row({
                lineBoxes(std::string(kBertLinesGroup), "Bert Lines", line625, firstBit(line625),
                          GroupButtons::None),
                ui::column({
                    ui::group("amplitudeGroup", "Amplitude (IRE)", {std::move(amplitude)}),
                    ui::group("startTimeGroup", "Start Time (us)",
                              {std::move(startTime),
                               ui::row({ui::button(std::string(kNominalId), "Nominal")})}),
                    frameBoxes(std::string(kBertFramesGroup), "Bert Frames"),
                }),
            }),
            ui::row({ui::button(std::string(kModuleApplyId), "Apply"),
                     ui::button(std::string(kModuleExitId), "Exit")}),
        }),
        std::string(kModuleApplyId),
        std::string(kModuleExitId),
    };
}

}  // namespace kvx::resources
