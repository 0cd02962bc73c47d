/*
 * Builds the Japanese teletext stream editor on the shared stream-editor frame, picking its
 * template from the encoder type and line mode. It adds only the module's own parts: one button
 * that opens the waveform module editor for kJttxWaveform, and a fixed data mode written into the
 * record when the stream is stored.
 */
#include "dialogs/jttx.h"

#include "dialogs/waveform_module.h"
#include "protocol/waveform_editor_writer.h"
#include "resources/jttx_templates.h"

namespace kvx {

JttxStreamEditor::JttxStreamEditor(Session& session)
    : StreamEditor(session,
                   resources::jttxStreamTemplateFor(session.params.encoder.encType,
                                                    session.params.encoder.line625 == 1),
                   {.module = ModuleKind::JTTX}) {}

void JttxStreamEditor::onModuleCommand(std::string_view id, ui::Notification notification) {
    if (notification == ui::Notification::Click && id == resources::kJttxGeneralId) {
        openWaveformModuleEditor(host(), *this, session(), kJttxWaveform);
    }
}

void JttxStreamEditor::storeModuleFields(StreamSettings& record) {
    record.mode = "0x0000";
}

void openJttxStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    JttxStreamEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
