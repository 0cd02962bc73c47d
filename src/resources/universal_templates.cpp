/*
 * Builds the "Universal Stream Configuration" dialog template out of the shared editor parts. Two
 * private helpers build the "Waveform" and "Fixed Header" groups, sizing each control for its
 * longest text. universalStreamTemplate places them beside the insertion-line boxes, with the
 * source buttons, "Priority", "Frames Enabled", "Apply" and "Cancel". universalStreamTemplateFor
 * turns the encoder type into the LAN or serial, 525- or 625-line variant.
 */
#include "resources/universal_templates.h"

#include <string>
#include <utility>
#include <vector>

#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The lists and fields are drawn for their longest texts: a waveform name of the encoder's 31
// characters, "99.6", a start time such as "10.35", a count such as "99", a length of five
// digits; the fixed bytes scroll within a field wide enough for a dozen of them.
constexpr int kWaveformWidth = 31;
constexpr int kAmplitudeWidth = 5;
constexpr int kStartTimeWidth = 6;
constexpr int kCountWidth = 3;
constexpr int kLengthWidth = 5;
constexpr int kFixedBytesWidth = 48;

// Takes the node by value and returns the widened copy, so a control can be sized inline inside a
// brace list.
Node sized(Node node, int widthChars) {
    node.control.widthChars = widthChars;
    return node;
}

Node waveformGroup() {
    return ui::group(
        "waveformGroup", "Waveform",
        {ui::labelledRow("Waveform",
                         {sized(ui::dropDown(std::string(kWaveformListId), ""), kWaveformWidth)}),
         ui::labelledRow(
             "Amplitude (IRE)",
             {sized(ui::dropDown(std::string(kUniAmplitudeListId), ""), kAmplitudeWidth)}),
         ui::labelledRow(
             "Start Time (us)",
             {sized(ui::dropDown(std::string(kUniStartTimeListId), ""), kStartTimeWidth),
              ui::button(std::string(kUniNominalId), "Nominal")})});
}

// The "Fixed Bytes" edit accepts up to kFixedBytesLength (499) characters but is drawn only 48
// wide, so its text scrolls; "Length" is read-only.
Node fixedHeaderGroup() {
    return ui::group(
        "fixedHeaderGroup", "Fixed Header",
        {ui::checkBox(std::string(kAddProtocolId), "Add Protocol"),
         ui::labelledRow("Fixed Bytes",
                         {sized(ui::edit(std::string(kFixedBytesId), "", kFixedBytesLength),
                                kFixedBytesWidth)}),
         ui::labelledRow(
             "Fixed Byte Count",
             {sized(ui::dropDown(std::string(kFixedByteCountId), ""), kCountWidth),
              ui::label("lengthLabel", "Length"),
              sized(ui::readOnlyEdit(std::string(kHeaderLengthId), "Length"), kLengthWidth)})});
}

}  // namespace

ui::DialogTemplate universalStreamTemplate(bool lanEncoder, bool line625) {
    // The column beside the source buttons always holds the waveform group and "Priority"; only a
    // serial encoder also gets "Data Pacing".
    std::vector<Node> beside{waveformGroup(), numberRow("Priority", kPriorityId, kPriorityLength)};
    if (!lanEncoder) {
        beside.push_back(dataPacingGroup());
    }
    // In 625-line mode the line boxes start at window bit 0; in 525-line mode they start at
    // kFirstBit525, which gives 16 boxes per field instead of 18.
    return ui::DialogTemplate{
        "universalStream",
        "Universal Stream Configuration",
        ui::column({
            ui::row({
                lineBoxes(std::string(kLinesGroup), "Insertion Lines", line625,
                          line625 ? 0 : kFirstBit525, GroupButtons::SetAndClearAll),
                ui::column({
                    ui::row({sourceButtons(lanEncoder), ui::column(std::move(beside))}),
                    fixedHeaderGroup(),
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

// Type 0 gives the serial template and 1 the LAN one, both honouring line625; any other value,
// such as 5, gives the LAN 625-line template whatever line625 says.
ui::DialogTemplate universalStreamTemplateFor(int encType, bool line625) {
    if (encType == 0 || encType == 1) {
        return universalStreamTemplate(encType == 1, line625);
    }
    return universalStreamTemplate(true, true);
}

}  // namespace kvx::resources
