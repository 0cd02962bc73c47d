/*
 * Implements the frame that every stream editor shares. onInit loads a working copy of the current
 * source's record (with new-stream defaults when its streamType is 0), shows the source, priority,
 * lines and frames, then calls the module's openModule. onCommand handles clicks on the frame's
 * own controls and passes everything else, including every non-click notification, to
 * onModuleCommand. While the dialog is open, lines and frames live in member masks. Only apply
 * writes params: after its checks it stores the record, frees the opening source's record when the
 * source changed, and renumbers priorities.
 */
#include "dialogs/stream_editor.h"

#include <charconv>
#include <optional>
#include <string>

#include "dialogs/editor_operations.h"
#include "dialogs/serial_port.h"
#include "protocol/conversions.h"
#include "resources/editor_parts.h"
#include "ui/host.h"

namespace kvx {

namespace {

using resources::kFramesGroup;
using resources::kLinesGroup;

// In 525-line mode the first two lines of the window carry no data.
constexpr std::uint32_t kWindowMask525 = 0x3FFFC;
// "Set All" leaves the first line of field 1 alone in 625-line mode.
constexpr std::uint32_t kSetAllField1Mask625 = 0x3FFFE;

// The number at the end of `id` after `prefix`, when `id` is exactly that.
std::optional<int> numberAfter(std::string_view id, std::string_view prefix) {
    // Example: "source9" gives 9; "source", "sourceX" and "source9a" give nothing, because
    // from_chars must use up every remaining character.
    if (id.size() <= prefix.size() || id.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    const std::string_view digits = id.substr(prefix.size());
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

struct LineBox {
    VideoField field;
    int bit;
};

// The line box of the stream's line group that `id` names.
std::optional<LineBox> lineBoxAt(std::string_view id) {
    // Compares the ID with every box ID of both fields; the first match wins.
    for (const VideoField field : {VideoField::One, VideoField::Two}) {
        for (int bit = 0; bit < resources::kWindowLines; ++bit) {
            if (id == resources::lineBoxId(kLinesGroup, field, bit)) {
                return LineBox{field, bit};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

StreamEditor::StreamEditor(Session& session, ui::DialogTemplate dialogTemplate, Shape shape)
    : ui::Dialog(std::move(dialogTemplate)), session_(session), shape_(shape) {}

bool StreamEditor::line625() const {
    return session_.params.encoder.line625 == 1;
}

void StreamEditor::onInit() {
    int& current = session_.editors.currentSource;
    // An out-of-range source is reset to None before anything reads it, so the record lookups
    // below get an index within the data-source range.
    if (current < DataSource::None || current >= DataSource::kCount) {
        current = DataSource::None;
    }
    // apply compares against openingSource_ to free the record the stream came from, and
    // sourceAvailable passes it to sourceOffered.
    openingSource_ = current;
    ui::Form& editor = form();
    ShowLanPortLabels(editor, params());
    labelLineBoxes(editor, kLinesGroup, shape_.numbered625 || line625(),
                   insertionBlock(params().encoder));

    working_ = streamSettingsFor(params(), current);
    // A streamType of 0 marks a source that has no stream; apply writes the module's bit there on
    // success.
    const bool newStream = working_.streamType == 0;
    if (newStream) {
        ApplyNewStreamDefaults(params(), working_, shape_.module);
    }
    showSource();
    editor.setText(resources::kPriorityId,
                   std::to_string(newStream ? proposedPriority(params()) : working_.priority));
    // Read back from the field, so the priority apply compares against comes from the same
    // parseDecimal as the one apply uses.
    openingPriority_ = parseDecimal(editor.text(resources::kPriorityId));

    // From here on the masks hold the line choice, and clickLineBox, setAllLines and clearAllLines
    // keep the boxes in step with them.
    field1Mask_ = LineMask::fromText(working_.field1Lines.view()).bits();
    field2Mask_ = LineMask::fromText(working_.field2Lines.view()).bits();
    showLineMask(editor, kLinesGroup, VideoField::One, field1Mask_);
    showLineMask(editor, kLinesGroup, VideoField::Two, field2Mask_);
    if (shape_.frames) {
        frameMask_ = LineMask::fromText(working_.frames.view()).bits();
        showFrameMask(editor, kFramesGroup, frameMask_);
    }
    // openModule runs last, so the module sees the working copy after the new-stream defaults and
    // the frame's fields.
    openModule(newStream);
}

void StreamEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        onModuleCommand(id, notification);
        return;
    }
    if (const auto source = numberAfter(id, "source")) {
        chooseSource(*source);
    } else if (id == resources::kConfigurePortId) {
        // The port dialog writes the current source's record in params directly, so its changes
        // stand even if this editor is then cancelled.
        SerialPortConfigurationDialog port(params(), currentSource(), moduleBit(shape_.module));
        host().runModal(port, this);
    } else if (id == resources::setAllId(kLinesGroup)) {
        setAllLines();
    } else if (id == resources::clearAllId(kLinesGroup)) {
        clearAllLines();
    } else if (id == resources::setAllId(kFramesGroup)) {
        // The frame buttons change only the boxes; frameMask_ is read back from the boxes in
        // apply.
        showFrameMask(form(), kFramesGroup, kAllFrames);
    } else if (id == resources::clearAllId(kFramesGroup)) {
        showFrameMask(form(), kFramesGroup, 0);
    } else if (id == resources::kApplyId) {
        apply();
    } else if (id == resources::kCancelId) {
        end(0);
    } else if (const auto box = lineBoxAt(id)) {
        clickLineBox(box->field, box->bit);
    } else {
        onModuleCommand(id, notification);
    }
}

// ---------------------------------------------------------------------------------------------
// Data source

bool StreamEditor::sourceAvailable(int source) const {
    return sourceOffered(session_.params, source, openingSource_, true);
}

void StreamEditor::chooseSource(int source) {
    // A refused source leaves currentSource as it was, and showSource then checks the button of
    // the source still in force, undoing the click.
    if (sourceAvailable(source)) {
        session_.editors.currentSource = source;
    }
    showSource();
}

// Checks the button of the current source alone; "Configure" sets up a serial input only.
void StreamEditor::showSource() {
    kvx::showSource(form(), currentSource());
}

// ---------------------------------------------------------------------------------------------
// Lines

void StreamEditor::clickLineBox(VideoField field, int bit) {
    std::uint32_t& mask = field == VideoField::One ? field1Mask_ : field2Mask_;
    const std::uint32_t line = 1u << bit;
    const std::string box = resources::lineBoxId(kLinesGroup, field, bit);
    // Removing a line needs no check; adding one first asks CheckStreamLineConflict.
    if ((mask & line) != 0) {
        mask &= ~line;
        form().setChecked(box, false);
        return;
    }
    // A nonzero answer keeps the line out of the mask and the box cleared.
    if (CheckStreamLineConflict(host(), this, params(), field, bit, true) != 0) {
        form().setChecked(box, false);
        return;
    }
    mask |= line;
    form().setChecked(box, true);
}

// Every line no other use excludes, except the first line of field 1. The boxes then show
// exactly the lines taken, so a box that was checked for a line now excluded is cleared.
void StreamEditor::setAllLines() {
    field1Mask_ = 0;
    field2Mask_ = 0;
    for (int bit = 0; bit < resources::kWindowLines; ++bit) {
        if (CheckStreamLineConflict(host(), this, params(), VideoField::Two, bit, false) == 0) {
            field2Mask_ |= 1u << bit;
        }
        // Field 1 starts at bit 1, so its bit 0 is never set here.
        if (bit >= 1 &&
            CheckStreamLineConflict(host(), this, params(), VideoField::One, bit, false) == 0) {
            field1Mask_ |= 1u << bit;
        }
    }
    if (line625() || shape_.allLinesInEitherMode) {
        field1Mask_ &= kSetAllField1Mask625;
        field2Mask_ &= kWindowMask;
    } else {
        // Example in 525-line mode without allLinesInEitherMode: both masks are cut to 0x3FFFC,
        // which drops bits 0 and 1 in both fields even when those lines are free.
        field1Mask_ &= kWindowMask525;
        field2Mask_ &= kWindowMask525;
    }
    showLineMask(form(), kLinesGroup, VideoField::One, field1Mask_);
    showLineMask(form(), kLinesGroup, VideoField::Two, field2Mask_);
}

void StreamEditor::clearAllLines() {
    field1Mask_ = 0;
    field2Mask_ = 0;
    showLineMask(form(), kLinesGroup, VideoField::One, 0);
    showLineMask(form(), kLinesGroup, VideoField::Two, 0);
}

std::uint32_t StreamEditor::keptBits(VideoField field) const {
    const std::uint32_t mask = field == VideoField::One ? field1Mask_ : field2Mask_;
    // The masks may hold bits outside the window for the line mode; only the kept bits are stored
    // and counted for the No Lines warning.
    if (line625() || shape_.allLinesInEitherMode) {
        return mask & kWindowMask;
    }
    return mask & kWindowMask525;
}

// ---------------------------------------------------------------------------------------------
// Apply

bool StreamEditor::confirm(std::string_view text, std::string_view caption) {
    return host().messageBox(this, text, caption, ui::MessageButtons::YesNo,
                             ui::MessageIcon::Warning) == ui::MessageAnswer::Yes;
}

// A stream on a source that sends on no frame or no line, then the module's own fields.
bool StreamEditor::confirmContentAndFields(int source) {
    // A stream without a source skips the frame and line warnings and goes straight to the
    // module's fields.
    if (source != DataSource::None) {
        if (shape_.frames && frameMask_ == 0 &&
            !confirm("Warning : No Frames Enabled\nDo you wish to continue?", "No Frames")) {
            return false;
        }
        if (keptBits(VideoField::One) == 0 && keptBits(VideoField::Two) == 0 &&
            !confirm("Warning : No Lines Enabled\nDo you wish to continue?", "No Lines")) {
            return false;
        }
    }
    return checkModuleFields();
}

// The encoder's checks in their order; a "No" or a refused field leaves the dialog open and
// every record as it was.
void StreamEditor::apply() {
    // The line texts are taken before any check, while frameMask_ is refreshed from the boxes only
    // after the source and module warnings.
    const std::string field1 = maskText(keptBits(VideoField::One));
    const std::string field2 = maskText(keptBits(VideoField::Two));
    const int source = currentSource();
    if (source == DataSource::None &&
        !confirm("Warning : No Data Source Selected\nDo you wish to continue?", "No Data Source")) {
        return;
    }
    if (!confirmModuleWarnings()) {
        return;
    }
    if (shape_.frames) {
        frameMask_ = frameBoxMask(form(), kFramesGroup);
    }
    // fieldsBeforePriority decides whether the content warnings and the module's fields come
    // before or after the priority check, so the same faults are reported in a different order for
    // each module.
    if (shape_.fieldsBeforePriority && !confirmContentAndFields(source)) {
        return;
    }
    const std::string& priorityText = form().text(resources::kPriorityId);
    // Only the first character must be a digit, so an empty field fails here while a text such as
    // "7x" passes on to parseDecimal.
    if (priorityText.empty() || priorityText[0] < '0' || priorityText[0] > '9') {
        host().messageBox(this, "Error : Priority is not in the 0-9 range.", "Invalid Priority",
                          ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return;
    }
    if (!shape_.fieldsBeforePriority && !confirmContentAndFields(source)) {
        return;
    }
    // Changing the source frees the old record by zeroing its streamType; with the source None
    // nothing new is written, so the stream is dropped.
    if (openingSource_ != source) {
        streamSettingsFor(params(), openingSource_).streamType = 0;
    }
    const int priority = parseDecimal(priorityText);
    if (priority != openingPriority_) {
        // Renumbering runs only when the priority changed, and it receives both the new and the
        // opening value.
        RenumberPriorities(params(), source, priority, openingPriority_);
    }
    if (source != DataSource::None) {
        StreamSettings& record = streamSettingsFor(params(), source);
        record.field1Lines = field1;
        record.field2Lines = field2;
        if (shape_.frames) {
            record.frames = maskText(frameMask_);
        }
        record.priority = priority;
        storeModuleFields(record);
        // streamType is written last; it is the value onInit tests for 0 to tell a new stream.
        record.streamType = moduleBit(shape_.module);
    }
    // The dialog ends with 1 only after the records are written; Cancel ends it with 0.
    end(1);
}

}  // namespace kvx
