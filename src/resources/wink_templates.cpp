/*
 * Builds the WINK stream dialog by filling a PacketStreamLayout and handing it to the shared
 * packet-stream builder, which lays out the sources, fields, data modes and line boxes.
 */
#include "resources/wink_templates.h"

#include <utility>

#include "resources/editor_parts.h"

namespace kvx::resources {

ui::DialogTemplate winkStreamTemplate(bool lanEncoder, bool line625) {
    PacketStreamLayout layout;
    layout.id = "winkStream";
    layout.title = "WINK Stream Configuration";
    layout.lanEncoder = lanEncoder;
    layout.line625 = line625;
    // The empty test caption and frames set to false leave out the test source and "Frames
    // Enabled".
    layout.btestCaption.clear();
    layout.dataModes = dataModeGroup(kWinkDataModes);
    layout.fields.push_back(numberRow("Byte Sync", kByteSyncId, kByteSyncLength));
    layout.fields.push_back(numberRow("Packet Address", kPacketAddressId, kPacketAddressLength));
    layout.fields.push_back(numberRow("Priority", kPriorityId, kPriorityLength));
    layout.settings.push_back(generalModuleButton());
    layout.frames = false;
    return packetStreamTemplate(std::move(layout));
}

// Any type other than 0 or 1 falls back to the LAN 625-line template, ignoring line625.
ui::DialogTemplate winkStreamTemplateFor(int encType, bool line625) {
    if (encType == 0 || encType == 1) {
        return winkStreamTemplate(encType == 1, line625);
    }
    return winkStreamTemplate(true, true);
}

}  // namespace kvx::resources
