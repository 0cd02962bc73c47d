#include "dialogs/brandel.h"

#include <string>

#include "dialogs/bert_module.h"
#include "dialogs/editor_operations.h"
#include "dialogs/serial_port.h"
#include "protocol/bert_module_writer.h"
#include "protocol/conversions.h"
#include "resources/brandel_templates.h"
#include "resources/editor_parts.h"
#include "resources/insert_line_buttons.h"

namespace kvx {

namespace {

using resources::kWindowLines;

constexpr std::uint32_t kBrandelBit = moduleBit(ModuleKind::BRDL);

// The lines a Brandel stream may take: never the window's first line, and in 525-line mode not
// its first two either.
constexpr std::uint32_t kLines625 = 0x3FFFE;
constexpr std::uint32_t kLines525 = 0x3FFFC;

}  // namespace

BrandelStreamEditor::BrandelStreamEditor(Session& session)
    : ui::Dialog(resources::brandelStreamTemplate(session.params.encoder.line625 == 1)),
      session_(session) {}

std::uint32_t BrandelStreamEditor::keptLines() const {
    return session_.params.encoder.line625 == 1 ? kLines625 : kLines525;
}

// A source without a stream starts with no line, as a new stream does; a stored stream shows
// the lines it has.
void BrandelStreamEditor::onInit() {
    int& current = session_.editors.currentSource;
    if (current < DataSource::None || current >= DataSource::kCount) {
        current = DataSource::None;
    }
    openingSource_ = current;
    ui::Form& editor = form();
    labelInsertLines(editor, params().encoder);
    showSource();
    const StreamSettings& record = streamSettingsFor(params(), current);
    const std::uint32_t lines =
        record.streamType == 0 ? 0 : LineMask::fromText(record.field1Lines.view()).bits();
    insertLine_.open(editor, lines & keptLines());
}

void BrandelStreamEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (int source = DataSource::None; source <= DataSource::MODEM; ++source) {
        if (id == resources::sourceButtonId(source)) {
            chooseSource(source);
            return;
        }
    }
    for (int bit = 0; bit < kWindowLines; ++bit) {
        if (id == resources::insertLineId(bit)) {
            clickInsertLine(bit);
            return;
        }
    }
    if (id == resources::kConfigurePortId) {
        if (DataSource::isSerialInput(currentSource())) {
            SerialPortConfigurationDialog port(params(), currentSource(), kBrandelBit);
            host().runModal(port, this);
        }
    } else if (id == resources::kBrandelGeneralId) {
        openBertModuleEditor(host(), *this, session_, kBrandelBertModule);
    } else if (id == resources::kApplyId) {
        apply();
    } else if (id == resources::kCancelId) {
        end(kCancelled);
    }
}

// ---------------------------------------------------------------------------------------------
// Source

// A serial port or the modem of a serial encoder, free or the source the dialog opened on; a
// port the caption module sends its output to is not a source.
bool BrandelStreamEditor::sourceAvailable(int source) const {
    return sourceOffered(session_.params, source, openingSource_, false);
}

void BrandelStreamEditor::chooseSource(int source) {
    if (sourceAvailable(source)) {
        session_.editors.currentSource = source;
    }
    showSource();
}

// The button of the current source alone is checked (none for a source the dialog has no button
// for); "Configure" sets up a serial input only.
void BrandelStreamEditor::showSource() {
    kvx::showSource(form(), currentSource());
}

// ---------------------------------------------------------------------------------------------
// Insert line

// Caption streams, the auxiliary input and VITC exclude a line in either field.
void BrandelStreamEditor::clickInsertLine(int bit) {
    const auto conflict = [this, bit] {
        const auto field1 = streamLineConflict(params(), VideoField::One, bit);
        return field1 ? field1 : streamLineConflict(params(), VideoField::Two, bit);
    };
    insertLine_.click(*this, bit, conflict);
}

// ---------------------------------------------------------------------------------------------
// Apply

bool BrandelStreamEditor::confirm(std::string_view text, std::string_view caption) {
    return host().messageBox(this, text, caption, ui::MessageButtons::YesNo,
                             ui::MessageIcon::Warning) == ui::MessageAnswer::Yes;
}

// The questions first: a "No" leaves the dialog open and every record as it was. Then a stream
// that moved leaves its opening source, and the chosen source takes the line in both fields, all
// 30 frames and the module's waveform.
void BrandelStreamEditor::apply() {
    const std::uint32_t mask = insertLine_.lines() & keptLines();
    const std::string lines = maskText(mask);
    const int source = currentSource();
    if (source == DataSource::None &&
        !confirm("Warning : No Data Source Selected\nDo you wish to continue?", "No Data Source")) {
        return;
    }
    if (source != DataSource::None && mask == 0 &&
        !confirm("Warning : No Lines Enabled\nDo you wish to continue?", "No Lines")) {
        return;
    }
    if (openingSource_ != source) {
        streamSettingsFor(params(), openingSource_).streamType = 0;
    }
    if (source != DataSource::None) {
        const ModuleSettings& module = *moduleSettingsFor(params(), ModuleKind::BRDL);
        StreamSettings& record = streamSettingsFor(params(), source);
        record.field2Lines = lines;
        record.field1Lines = lines;
        record.frames = maskText(kAllFrames);
        record.streamType = kBrandelBit;
        record.amplitude = module.amplitude.view();
        record.startTime = module.startTime.view();
    }
    end(kStored);
}

void openBrandelStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    BrandelStreamEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
