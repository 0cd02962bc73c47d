/*
 * Labels the insert-line radio buttons with the video line each stands for in field 1 of the
 * current insertion block, and keeps the chosen line as a bit mask in InsertLineChoice. open sets
 * the mask and clears every refusal. click checks the bit, asks the conflict callback, and either
 * records a refusal or makes the clicked line the only bit. show then rechecks each button on the
 * form from the mask, so the buttons mirror lines_ after every call.
 */
#include "dialogs/insert_line.h"

#include <string>

#include "dialogs/editor_operations.h"
#include "resources/insert_line_buttons.h"
#include "ui/host.h"

namespace kvx {

namespace {

using resources::kWindowLines;

// Lines below this one carry the encoder's own signals: no data is inserted there.
constexpr int kFirstInsertableLine = 6;

}  // namespace

void labelInsertLines(ui::Form& form, const EncoderSettings& encoder) {
    const bool line625 = encoder.line625 == 1;
    const std::uint32_t block = insertionBlock(encoder);
    for (int bit = 0; bit < kWindowLines; ++bit) {
        const std::string id = resources::insertLineId(bit);
        // Buttons missing from this form are skipped, so a template with fewer than kWindowLines
        // buttons still works.
        if (!form.has(id)) {
            continue;
        }
        const int line = windowLine(line625, block, VideoField::One, bit);
        form.setLabel(id, "Line " + std::to_string(line));
        form.setEnabled(id, bit != 0 && line >= kFirstInsertableLine);
    }
}

void InsertLineChoice::open(ui::Form& form, std::uint32_t lines) {
    lines_ = lines;
    refused_.fill(false);
    show(form);
}

bool InsertLineChoice::click(ui::Dialog& dialog, int bit, const Conflict& conflict) {
    // The buttons are redrawn from lines_ even when the click is ignored, so the form keeps
    // matching the stored choice.
    if (bit <= 0 || bit >= kWindowLines || refused_[static_cast<std::size_t>(bit)]) {
        show(dialog.form());
        return false;
    }
    if (const auto owner = conflict()) {
        refused_[static_cast<std::size_t>(bit)] = true;
        show(dialog.form());
        dialog.host().messageBox(&dialog, *owner, "Error", ui::MessageButtons::Ok,
                                 ui::MessageIcon::Error);
        return false;
    }
    // Replaces the whole mask: bit 3 gives 0b1000, dropping the several lines a reported stream
    // may have had.
    lines_ = 1u << bit;
    show(dialog.form());
    return true;
}

void InsertLineChoice::show(ui::Form& form) const {
    for (int bit = 0; bit < kWindowLines; ++bit) {
        const std::string id = resources::insertLineId(bit);
        if (form.has(id)) {
            form.setChecked(id, ((lines_ >> bit) & 1u) != 0);
        }
    }
}

}  // namespace kvx
