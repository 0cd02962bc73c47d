/*
 * Builds the dialog template of the NABTS data bridge. Each helper builds one part: unlabelled
 * number edits, a radio group made from a data-mode table, the decoder group, and a direction
 * column that pairs a packet address with its modes. bridgeTemplate nests these parts into rows
 * and columns beside the insertion line boxes. The two mode tables in the header fix both the
 * button ids and their order, so reordering a table reorders its buttons.
 */
#include "resources/bridge_templates.h"

#include <string>
#include <utility>
#include <vector>

#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The edit has an empty label of its own; the text beside it comes from the labelledRow that wraps
// it.
Node numberField(std::string_view id, int length) {
    return ui::edit(std::string(id), "", length);
}

// Taking the array by reference lets N follow the table's length. Each entry gives one radio
// button, in table order, and the entry's code is not read here.
template <std::size_t N>
Node dataModes(std::string group, std::string title, const NabtsDataMode (&modes)[N]) {
    std::vector<Node> buttons;
    for (const NabtsDataMode& mode : modes) {
        buttons.push_back(ui::radioButton(std::string(mode.id), std::string(mode.caption)));
    }
    return ui::group(std::move(group), std::move(title), std::move(buttons));
}

// Whether the bridge runs, and the serial settings of its TTX645 input.
Node decoder() {
    // "Configure" sits inside the same titled group as the two radio choices, after them.
    return ui::group("decoderGroup", "Source",
                     {ui::radioButton(std::string(kBridgeDecoderId), "Decoder"),
                      ui::radioButton(std::string(kBridgeNoneId), "None"),
                      ui::button(std::string(kBridgeConfigureId), "Configure")});
}

// One direction of the bridge: its packet address above its data modes.
Node direction(std::string_view label, std::string_view addressId, Node modes) {
    // Both directions limit their packet address to kPacketAddressLength characters.
    return ui::column({
        ui::labelledRow(std::string(label), {numberField(addressId, kPacketAddressLength)}),
        std::move(modes),
    });
}

}  // namespace

ui::DialogTemplate bridgeTemplate(bool line625) {
    // The lines down the left; beside them whether the bridge runs and its stream's fields, then
    // what it captures and what it inserts, then the frames.
    return ui::DialogTemplate{
        "bridge",
        "Nabts Data Bridge Configuration",
        ui::column({
            ui::row({
                lineBoxes(std::string(kLinesGroup), "Insertion Lines", line625,
                          line625 ? 0 : kFirstBit525, GroupButtons::SetAndClearAll),
                ui::column({
                    ui::row({
                        decoder(),
                        ui::column({
                            ui::labelledRow("Byte Sync",
                                            {numberField(kByteSyncId, kByteSyncLength)}),
                            ui::labelledRow("Priority",
                                            {numberField(kPriorityId, kPriorityLength)}),
                            ui::button(std::string(kNabtsGeneralId),
                                       "General  Module Configuration"),
                        }),
                    }),
                    ui::row({
                        direction(
                            "Packet Address In", kCapturePacketAddressId,
                            dataModes("dataModeInGroup", "Data Mode In", kBridgeCaptureModes)),
                        direction(
                            "Packet Address Out", kOutputPacketAddressId,
                            dataModes("dataModeOutGroup", "Data Mode Out", kBridgeOutputModes)),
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

}  // namespace kvx::resources
