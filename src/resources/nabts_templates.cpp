/*
 * Builds the stream editors of the NABTS family. Each editor fills a PacketStreamLayout with its
 * own data modes, number fields and settings, and packetStreamTemplate wraps them in the shared
 * frame. The frame has the line boxes on the left, the sources and the rest beside them, and
 * "Apply" and "Cancel" below. dataModeGroup, numberRow, dataPacingGroup and generalModuleButton
 * make the per-editor pieces; the WST and IDL builders reuse them too. The layout is taken by
 * value and its nodes are moved out, so each layout yields one template.
 */
#include "resources/nabts_templates.h"

#include <utility>

#include "protocol/records.h"
#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

// Radio buttons follow the order of `modes`, and the `extra` nodes are moved in after them. For
// IDL this gives three mode buttons and then the Kelvra checkbox.
Node dataModeGroup(std::span<const NabtsDataMode> modes, std::vector<Node> extra) {
    std::vector<Node> buttons;
    for (const NabtsDataMode& mode : modes) {
        buttons.push_back(ui::radioButton(std::string(mode.id), std::string(mode.caption)));
    }
    for (Node& node : extra) {
        buttons.push_back(std::move(node));
    }
    return ui::group(std::string(kDataModeGroupId), "Data Mode", std::move(buttons));
}

// An edit with empty text and room for `length` characters, for example 2 for the byte sync or 3
// for the packet address.
Node numberRow(std::string label, std::string_view id, int length) {
    return ui::labelledRow(std::move(label), {ui::edit(std::string(id), "", length)});
}

Node dataPacingGroup() {
    return ui::group("dataPacingGroup", "Data Pacing",
                     {ui::row({ui::radioButton(std::string(kPacingOnId), "on"),
                               ui::radioButton(std::string(kPacingOffId), "off")})});
}

Node generalModuleButton() {
    return ui::button(std::string(kNabtsGeneralId), "General  Module Configuration");
}

ui::DialogTemplate packetStreamTemplate(PacketStreamLayout layout) {
    // The lines down the left; beside them where the data comes from and how its packets are
    // built, then the fields, then the frames.
    Node choices = sourceButtons(layout.lanEncoder, {.testCaption = layout.btestCaption});
    std::vector<Node> right;
    // With frames, the sources and the data modes sit side by side. Without frames they are
    // stacked, which fills the column beside the line boxes.
    if (layout.frames) {
        right.push_back(ui::row({std::move(choices), std::move(layout.dataModes)}));
    } else {
        right.push_back(std::move(choices));
        right.push_back(std::move(layout.dataModes));
    }
    // Fields on the left, settings on the right. A builder that wants a control under the fields
    // pushes it into `fields`.
    right.push_back(
        ui::row({ui::column(std::move(layout.fields)), ui::column(std::move(layout.settings))}));
    // "Frames Enabled" comes last in the right-hand column, and only when layout.frames is set.
    if (layout.frames) {
        right.push_back(frameBoxes(std::string(kFramesGroup), "Frames Enabled"));
    }
    // The line boxes below start at bit 0 for 625 lines and at kFirstBit525 for 525, the same as
    // in the JTTX editor.
    return ui::DialogTemplate{
        std::move(layout.id),
        std::move(layout.title),
        ui::column({
            ui::row({
                lineBoxes(std::string(kLinesGroup), "Insertion Lines", layout.line625,
                          layout.line625 ? 0 : kFirstBit525, GroupButtons::SetAndClearAll),
                ui::column(std::move(right)),
            }),
            ui::row({ui::button(std::string(kApplyId), "Apply"),
                     ui::button(std::string(kCancelId), "Cancel")}),
        }),
        std::string(kApplyId),
        std::string(kCancelId),
    };
}

ui::DialogTemplate nabtsStreamTemplate(bool lanEncoder, bool line625) {
    PacketStreamLayout layout;
    layout.id = "nabtsStream";
    layout.title = "NABTS Stream Configuration";
    layout.lanEncoder = lanEncoder;
    layout.line625 = line625;
    // All six NABTS modes, in the order of kNabtsDataModes, so that "Bundle FEC" comes first.
    layout.dataModes = dataModeGroup(kNabtsDataModes);
    layout.fields.push_back(numberRow("Byte Sync", kByteSyncId, kByteSyncLength));
    layout.fields.push_back(numberRow("Packet Address", kPacketAddressId, kPacketAddressLength));
    layout.fields.push_back(numberRow("Priority", kPriorityId, kPriorityLength));
    // Data pacing is added only for a serial encoder. It goes before the general-module button so
    // that the button ends the settings column either way.
    if (!lanEncoder) {
        layout.settings.push_back(dataPacingGroup());
    }
    layout.settings.push_back(generalModuleButton());
    return packetStreamTemplate(std::move(layout));
}

ui::DialogTemplate nabtsStreamTemplateFor(int encType, bool line625) {
    // 0 selects serial sources and 1 LAN sources, each keeping line625.
    if (encType == 0 || encType == 1) {
        return nabtsStreamTemplate(encType == 1, line625);
    }
    // Any other type falls back to LAN with 625 lines, whatever line625 says.
    return nabtsStreamTemplate(true, true);
}

}  // namespace kvx::resources
