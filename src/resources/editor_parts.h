#pragma once

#include <string>
#include <string_view>

#include "protocol/records.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// Pieces the editor templates share: the line and frame check boxes, the data-source buttons of
// the stream editors and their common fields and buttons. The ids are fixed here so that the
// shared editor operations can find the controls in every family's dialog.

// Lines of an insertion window and frames of a frame mask.
inline constexpr int kWindowLines = 18;
inline constexpr int kFrames = 30;

// The check box of line bit `bit` (0-17) of a field in the line group `group`: "<group>F1_5".
std::string lineBoxId(std::string_view group, VideoField field, int bit);
// The check box of frame `frame` (0-29) in the frame group `group`: "<group>3".
std::string frameBoxId(std::string_view group, int frame);
// "Set All" and "Clear All" of a line or frame group.
std::string setAllId(std::string_view group);
std::string clearAllId(std::string_view group);

enum class GroupButtons { None, ClearAll, SetAndClearAll };

// A titled group of line check boxes in the columns "Field 1" and "Field 2", one box per bit from
// `firstBit` to 17 in each field. The boxes read "Line N" with the line numbers of insertion
// block 0 in the given line mode until the dialog labels them for the current block.
ui::Node lineBoxes(std::string group, std::string title, bool line625, int firstBit,
                   GroupButtons buttons);

// A titled group of the 30 frame boxes "Frame 0" to "Frame 29" with "Set All" and "Clear All".
ui::Node frameBoxes(std::string group, std::string title);

// The radio button of data source `source` (DataSource index; 0 for "no source").
std::string sourceButtonId(int source);
inline constexpr std::string_view kConfigurePortId = "configurePort";
// In 525-line mode the window's first two lines carry no data: their boxes are left out.
inline constexpr int kFirstBit525 = 2;

// How an editor's data-source group differs from the stream editors' usual one.
struct SourceGroup {
    std::string id = "sourceGroup";
    std::string lanTitle = "TCP/IP Connection";
    std::string serialTitle = "Source";
    // The test source's button; none when empty (modules that take no data from it).
    std::string testCaption = "Btest data";
    // The id of each source's button, and of the serial group's "Configure" button.
    std::string (*buttonId)(int) = sourceButtonId;
    std::string configureId = std::string(kConfigurePortId);
};

// The data-source buttons of an editor, one radio button per source. A LAN encoder's group has the
// eight LAN ports (labelled "Port N" when the dialog opens), "no source" and the test source; a
// serial encoder's has "Port A", "Port B", "Port C", "Modem", the test source and "no source", and
// the "Configure" button of the serial port.
ui::Node sourceButtons(bool lanEncoder, const SourceGroup& shape = {});

// Ids of the fields and buttons every stream editor has.
inline constexpr std::string_view kPriorityId = "priority";
inline constexpr std::string_view kApplyId = "apply";
inline constexpr std::string_view kCancelId = "cancel";
// Line and frame groups of the stream editors.
inline constexpr std::string_view kLinesGroup = "lines";
inline constexpr std::string_view kFramesGroup = "frames";
// The priority field holds one digit.
inline constexpr int kPriorityLength = 1;

}  // namespace kvx::resources
