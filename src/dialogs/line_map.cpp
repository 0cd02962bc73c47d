/*
 * Shows which owners use each line of the insertion window in both video fields. refresh rebuilds
 * map_ from the parameters with lineMap, sets the mode and block texts, labels each row with its
 * video line number, writes each cell's owner names, tints the cell by owner kind, and lists
 * owners with lines outside the window. onInit writes the legend once from the same table the
 * tints come from, so legend and cells agree. textForm reuses the map_ of the last refresh, and
 * showLineMap creates the dialog once and shows it modeless.
 */
#include "dialogs/line_map.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "dialogs/editor_operations.h"
#include "resources/line_map_template.h"

namespace kvx {

namespace {

namespace res = resources;

constexpr std::array<VideoField, 2> kFields{VideoField::One, VideoField::Two};

// The tint of each kind of owner, and of a line that several owners share, as the legend names
// them.
struct LegendEntry {
    std::string_view text;
    ui::Tone tone;
};
constexpr std::array<LegendEntry, res::kLegendEntries> kLegend{{
    {"Stream", ui::Tone::Blue},
    {"Caption / XDS", ui::Tone::Green},
    {"Auxiliary", ui::Tone::Amber},
    {"BERT", ui::Tone::Rose},
    {"VITC", ui::Tone::Violet},
    {"Shared", ui::Tone::Grey},
}};
// The last legend entry is the shared tint; toneOf indexes the earlier entries by position, so
// their order must match it.
constexpr std::size_t kSharedEntry = res::kLegendEntries - 1;

ui::Tone toneOf(LineOwnerKind kind) {
    switch (kind) {
        case LineOwnerKind::Stream:
            return kLegend[0].tone;
        case LineOwnerKind::Caption:
            return kLegend[1].tone;
        case LineOwnerKind::Auxiliary:
            return kLegend[2].tone;
        case LineOwnerKind::Bert:
            return kLegend[3].tone;
        case LineOwnerKind::Vitc:
            return kLegend[4].tone;
    }
    // Reached only for a kind the switch does not list; such a cell gets no tint.
    return ui::Tone::None;
}

ui::Tone cellTone(const std::vector<const LineOwner*>& owners) {
    if (owners.empty()) {
        return ui::Tone::None;
    }
    // A single owner gets its kind's tint; two or more get the shared tint, even when all are of
    // one kind.
    return owners.size() == 1 ? toneOf(owners.front()->kind) : kLegend[kSharedEntry].tone;
}

// `parts` joined by `separator` as a field of `room` characters has room for them: all of them,
// or the first ones and how many more there are (the text form lists them all).
std::string fitted(const std::vector<std::string>& parts, std::string_view separator,
                   std::size_t room) {
    std::string shown;
    std::size_t count = 0;
    for (; count < parts.size(); ++count) {
        std::string next =
            shown.empty() ? parts[count] : shown + std::string(separator) + parts[count];
        // `left` counts the parts after this one, so the suffix set aside is the one shown if the
        // text stopped after this part.
        const std::size_t left = parts.size() - count - 1;
        const std::string more = left == 0 ? "" : " +" + std::to_string(left) + " more";
        // With room 20 and parts "Caption 1", "Stream 2", "VITC": "Caption 1" plus " +2 more" is
        // 17 and fits; "Caption 1, Stream 2" plus " +1 more" is 27 and does not, so the result is
        // "Caption 1 +2 more".
        if (next.size() + more.size() > room) {
            break;
        }
        shown = std::move(next);
    }
    // Every part fitted, an empty list included, which gives an empty text.
    if (count == parts.size()) {
        return shown;
    }
    // When even the first part does not fit, the text is just "+N more".
    return shown + (shown.empty() ? "+" : " +") + std::to_string(parts.size() - count) + " more";
}

std::string cellText(const std::vector<const LineOwner*>& owners) {
    std::vector<std::string> names;
    for (const LineOwner* owner : owners) {
        names.push_back(owner->name);
    }
    return fitted(names, ", ", static_cast<std::size_t>(res::kLineOwnersChars));
}

std::string modeText(bool line625) {
    return line625 ? "625 Line" : "525 Line";
}

}  // namespace

LineMapDialog::LineMapDialog(const Parameters& params)
    : ui::Dialog(res::lineMapTemplate()), params_(params) {}

void LineMapDialog::onInit() {
    ui::Form& window = form();
    for (std::size_t entry = 0; entry < kLegend.size(); ++entry) {
        const std::string id = res::legendId(static_cast<int>(entry));
        window.setText(id, kLegend[entry].text);
        window.setTone(id, kLegend[entry].tone);
    }
    // refresh also runs at init, so the window shows the current parameters from the start.
    refresh();
}

void LineMapDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (id == res::kLineMapCloseId && notification == ui::Notification::Click) {
        end(0);
    }
}

void LineMapDialog::refresh() {
    // params_ is a reference, so edits made to the records since the last call appear on the next
    // refresh.
    map_ = lineMap(params_);
    ui::Form& window = form();
    window.setText(res::kLineMapModeId, modeText(map_.line625));
    window.setText(res::kLineMapBlockId, insertBlockText(map_.line625, map_.block));
    for (const VideoField field : kFields) {
        for (int bit = 0; bit < kInsertionWindowLines; ++bit) {
            const std::vector<const LineOwner*> owners = map_.ownersOf(field, bit);
            window.setLabel(res::lineNumberId(field, bit),
                            "Line " + std::to_string(map_.line(field, bit)));
            const std::string cell = res::lineOwnersId(field, bit);
            window.setText(cell, cellText(owners));
            window.setTone(cell, cellTone(owners));
        }
    }
    // Only owners with lines outside the window are listed, each as its name with those lines in
    // brackets, joined by "; " and cut to the field width by fitted.
    std::vector<std::string> outside;
    for (const LineOwner& owner : map_.owners) {
        const std::string lines = linesOutsideWindow(map_, owner);
        if (!lines.empty()) {
            outside.push_back(owner.name + " (" + lines + ")");
        }
    }
    window.setText(res::kLineMapOutsideId,
                   outside.empty() ? "none"
                                   : fitted(outside, "; ",
                                            static_cast<std::size_t>(res::kLineMapOutsideChars)));
}

// Built from map_ as of the last refresh, not from the current parameters.
std::string LineMapDialog::textForm() const {
    return modeText(map_.line625) + ", Insert Block " + insertBlockText(map_.line625, map_.block) +
           "\n" + lineMapTable(map_);
}

// The dialog is created on the first call and kept in `lineMap`; later calls show the same window,
// and the params passed to them are not used.
void showLineMap(ui::Host& host, std::unique_ptr<LineMapDialog>& lineMap,
                 const Parameters& params) {
    if (lineMap == nullptr) {
        lineMap = std::make_unique<LineMapDialog>(params);
    }
    host.showModeless(*lineMap);
}

}  // namespace kvx
