#pragma once

#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// "General  Module Configuration" of the Japanese teletext stream editor; its other controls are
// the shared ones of editor_parts.h.
inline constexpr std::string_view kJttxGeneralId = "generalModule";

// "Japanese Teletext Stream Configuration": "Insertion Lines" ("Field 1", "Field 2", 16 boxes per
// field in 525-line mode, without the window's first two lines; 18 in 625-line mode) with "Set
// All" and "Clear All"; the data-source buttons of a LAN encoder (the eight LAN ports and "no
// source") or of a serial encoder ("Port A", "Port B", "Port C", "Modem", "no source" and
// "Configure"), without "Btest data"; "Priority", "General  Module Configuration", "Frames
// Enabled" with "Set All" and "Clear All", "Apply" (Return) and "Cancel" (Escape).
ui::DialogTemplate jttxStreamTemplate(bool lanEncoder, bool line625);

// The template for the encoder type `encType` of the KVX block: 0 is a serial encoder, 1 a LAN
// encoder; a value the encoder does not define takes the LAN 625-line one.
ui::DialogTemplate jttxStreamTemplateFor(int encType, bool line625);

}  // namespace kvx::resources
