#pragma once

#include <string>

#include "ui/dialog_template.h"

namespace kvx::resources {

// The stream dialogs whose streams insert on one window line (caption, Brandel) choose it with a
// radio button per line.

// The button of window line `bit` (0-17; the 525-line templates have 2-17 only).
std::string insertLineId(int bit);

// The titled group of those buttons in two columns: 18 in 625-line mode, 16 in 525-line mode
// (without the window's first two lines, which carry no data there). They read "Line N" with the
// line numbers of insertion block 0 until the dialog labels them for the encoder's block.
ui::Node insertLineButtons(std::string groupId, std::string title, bool line625);

}  // namespace kvx::resources
