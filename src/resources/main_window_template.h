#pragma once

#include <string>
#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// The eight rows of the "Stream Setup" group.
inline constexpr int kStreamRows = 8;

// Id of a control of stream row `row` (1-8): `part` is "Module" (the module drop-down), "Source"
// (the data-source field) or "Configure" (its button), e.g. "stream3Source".
std::string streamControlId(int row, std::string_view part);

// The configurator's main window: the encoder's identity, its line mode and insertion block, the
// eight stream rows, its TCP/IP settings and the buttons that leave the encoder.
//
// Ids: encoderType, serialNumber, firmwareNumber, rev and the labels serialNumberLabel and
// revLabel (group "ID"); lineMode, insertBlock, encoderConfigure (group "Encoder"); stream1Module
// ... stream8Configure and factoryReset (group "Stream Setup"); ipAddress1-4, netmask1-4, dhcp
// (group "TCP/IP Address"); properties, exitSavePermanently, exitSaveTemporarily,
// exitLoseChanges.
ui::DialogTemplate mainWindowTemplate();

}  // namespace kvx::resources
