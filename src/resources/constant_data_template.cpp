/*
 * Builds the dialog template for the caption module's constant XDS data: a column of the URL
 * group, the V-Chip group, the station identification group and an Apply/Cancel row, in that order
 * from top to bottom. Each group function returns a titled ui group node. The value controls get
 * their drawn widths afterwards through sized. The identification rows come from a constant table
 * that is walked in order into a four-column grid. Only urlTaken changes the layout, by adding or
 * leaving out the URL group's "does not support" line.
 */
#include "resources/constant_data_template.h"

#include <string>
#include <utility>
#include <vector>

namespace kvx::resources {

using ui::Node;

namespace {

// Drawn for the longest entries: a URL long enough to read (a longer one scrolls), MPAA's "Not
// Rated", the flags ",DLSV", a repeat interval of five digits, and identifications of the widest
// capitals (four in a TSID, eight in a station or network ID), in widths of digits.
constexpr int kUrlWidthChars = 48;
constexpr int kTsidWidthChars = 6;
constexpr int kIdentificationWidthChars = 13;
constexpr int kRatingWidthChars = 9;
constexpr int kFlagsWidthChars = 5;
constexpr int kRepeatWidthChars = 5;

// Takes the node by value and returns the changed copy, so it can wrap a factory call inline; any
// width the factory chose is replaced by widthChars.
Node sized(Node node, int widthChars) {
    node.control.widthChars = widthChars;
    return node;
}

// The read-only repeat box is five digit widths wide; referenceLabel is the name scripts know it
// by, and the row's scroll bar is given the same label.
Node repeatBox(std::string_view id, std::string referenceLabel) {
    return sized(ui::readOnlyEdit(std::string(id), std::move(referenceLabel)), kRepeatWidthChars);
}

// The interval field takes at most kUrlIntervalChars (5) characters and the URL field kUrlChars
// (256), but the URL field is drawn only 48 digits wide, so a longer URL scrolls inside it.
Node urlGroup(bool urlTaken) {
    std::vector<Node> rows{
        ui::checkBox(std::string(kUrlEnableId), "Enable URL Transmission"),
        ui::labelledRow("Interval (s)",
                        {ui::edit(std::string(kUrlIntervalId), "", kUrlIntervalChars)}),
        ui::labelledRow("URL",
                        {sized(ui::edit(std::string(kUrlId), "", kUrlChars), kUrlWidthChars)}),
    };
    // The warning is appended last, below the URL field, and only when urlTaken is false; the
    // enable box and both fields are built either way.
    if (!urlTaken) {
        rows.push_back(
            ui::label(std::string(kUrlUnsupportedId),
                      "The encoder being configured does not support URL transmission."));
    }
    return ui::group("urlGroup", "URL", std::move(rows));
}

// The Rating and Flags lists are sized for their longest entries, "Not Rated" (9 characters) and
// ",DLSV" (5); the repeat box and its scroll bar share the label "VChip Repeat".
Node vchipGroup() {
    return ui::group(
        "vchipGroup", "V-Chip",
        {
            ui::checkBox(std::string(kVchipEnableId), "VChip Enable"),
            ui::row({ui::radioButton(std::string(kMpaaId), "MPAA"),
                     ui::radioButton(std::string(kTvpgId), "TVPG"),
                     ui::radioButton(std::string(kCanadianEnglishId), "Canadian English"),
                     ui::radioButton(std::string(kCanadianFrenchId), "Canadian French")}),
            ui::labelledRow("Rating",
                            {sized(ui::dropDown(std::string(kRatingId), ""), kRatingWidthChars)}),
            ui::labelledRow("Flags",
                            {sized(ui::dropDown(std::string(kFlagsId), ""), kFlagsWidthChars)}),
            ui::labelledRow("Repeat (s)",
                            {repeatBox(kVchipRepeatId, "VChip Repeat"),
                             ui::scrollBar(std::string(kVchipRepeatBarId), "VChip Repeat")}),
        });
}

// One line of the identification grid: the switch, the value and its repeat interval. Each row's
// repeat controls are bound to that row's own interval.
struct IdentificationRow {
    std::string_view enableId;
    const char* caption;
    std::string_view valueId;
    const char* valueLabel;
    // The typed-character limit handed to ui::edit, kept apart from widthChars, which only sets
    // the drawn width.
    int maxLength;
    int widthChars;
    std::string_view repeatId;
    std::string_view repeatBarId;
    // Given to both the repeat box and its scroll bar.
    const char* repeatLabel;
};

// Table order is grid row order: TSID takes 4 characters drawn 6 wide, and Station ID and Network
// ID take 8 drawn 13 wide.
constexpr IdentificationRow kIdentificationRows[] = {
    {kTsidEnableId, "TSID (hex)", kTsidId, "TSID", kTsidChars, kTsidWidthChars, kTsidRepeatId,
     kTsidRepeatBarId, "TSID Repeat"},
    {kStationEnableId, "Station ID", kStationId, "Station ID", kStationChars,
     kIdentificationWidthChars, kStationRepeatId, kStationRepeatBarId, "Station ID Repeat"},
    {kNetworkEnableId, "Network ID", kNetworkId, "Network ID", kNetworkChars,
     kIdentificationWidthChars, kNetworkRepeatId, kNetworkRepeatBarId, "Network ID Repeat"},
};

// The grid has 4 columns, so the four heading labels fill the first row and each table entry
// pushes exactly four cells (check box, value, repeat box, bar), which keeps the columns aligned;
// an extra cell in one row would shift every cell after it. The empty headings hold the places of
// the first and last columns.
Node identificationGroup() {
    std::vector<Node> cells = {
        ui::label("identificationHeading", ""),
        ui::label("valueHeading", "Value"),
        ui::label("repeatHeading", "Repeat (s)"),
        ui::label("repeatBarHeading", ""),
    };
    for (const IdentificationRow& row : kIdentificationRows) {
        cells.push_back(ui::checkBox(std::string(row.enableId), row.caption));
        cells.push_back(sized(ui::edit(std::string(row.valueId), row.valueLabel, row.maxLength),
                              row.widthChars));
        cells.push_back(repeatBox(row.repeatId, row.repeatLabel));
        cells.push_back(ui::scrollBar(std::string(row.repeatBarId), row.repeatLabel));
    }
    return ui::group("identificationGroup", "Station Identification",
                     {ui::grid(4, std::move(cells))});
}

}  // namespace

ui::DialogTemplate constantDataTemplate(bool urlTaken) {
    return ui::DialogTemplate{
        "constantData",
        "Constant Data Transmission Parameters",
        ui::column({
            urlGroup(urlTaken),
            vchipGroup(),
            identificationGroup(),
            ui::row({ui::button(std::string(kConstantApplyId), "Apply"),
                     ui::button(std::string(kConstantCancelId), "Cancel")}),
        }),
    };
}

}  // namespace kvx::resources
