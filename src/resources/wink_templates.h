#pragma once

#include "resources/nabts_templates.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// The WINK stream editor's two data modes, with the code the dialog remembers for each.
inline constexpr NabtsDataMode kWinkDataModes[] = {
    {"modeBundleFec", "Bundle FEC", 2},
    {"mode30Byte", "30 Byte Transparent", 0},
};

// "WINK Stream Configuration": the NABTS stream editor's dialog without frames, data pacing and
// the test source: the data-source buttons of a LAN or a serial encoder (with "Configure"),
// "Byte Sync", "Packet Address", "Priority", "General  Module Configuration", the two data modes,
// "Insertion Lines" (16 boxes per field in 525-line mode, 18 in 625-line mode) with "Set All" and
// "Clear All", "Apply" (Return) and "Cancel" (Escape). `encType` as for the NABTS editor: a
// value the encoder does not define takes the LAN 625-line template.
ui::DialogTemplate winkStreamTemplate(bool lanEncoder, bool line625);
ui::DialogTemplate winkStreamTemplateFor(int encType, bool line625);

}  // namespace kvx::resources
