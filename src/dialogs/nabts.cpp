#include "dialogs/nabts.h"

#include <string>

#include "protocol/bert_module_writer.h"
#include "protocol/conversions.h"
#include "resources/nabts_templates.h"

namespace kvx {

namespace {

using resources::kPacketAddressId;

// The data mode codes the dialog treats on their own: 30-byte transparent (also what a code
// the encoder does not define opens as) and 33-byte transparent, whose packets carry no address.
constexpr int kMode30Byte = 0;
constexpr int kMode33Byte = 5;
// What the packet address field shows in 33-byte transparent mode.
constexpr std::string_view kNoPacketAddress = "---";
// A new stream's byte sync and packet address.
constexpr std::string_view kNewByteSync = "E7";
constexpr std::string_view kNewPacketAddress = "242";
// Room for the set-aside packet address.
constexpr std::size_t kSetAsideLength = 9;

const resources::NabtsDataMode* dataModeOf(int code) {
    for (const resources::NabtsDataMode& mode : resources::kNabtsDataModes) {
        if (mode.code == code) {
            return &mode;
        }
    }
    return nullptr;
}

const resources::NabtsDataMode* dataModeNamed(std::string_view id) {
    for (const resources::NabtsDataMode& mode : resources::kNabtsDataModes) {
        if (mode.id == id) {
            return &mode;
        }
    }
    return nullptr;
}

// The data mode a stored `mode` selects: its low byte when that is a NABTS mode, else 30-byte
// transparent.
int storedModeCode(std::string_view mode) {
    const int code = static_cast<int>(parseBase0(mode) & 0xFFu);
    return dataModeOf(code) != nullptr ? code : kMode30Byte;
}

}  // namespace

NabtsStreamEditor::NabtsStreamEditor(Session& session)
    : PacketStreamEditor(session,
                         resources::nabtsStreamTemplateFor(session.params.encoder.encType,
                                                           session.params.encoder.line625 == 1),
                         {ModuleKind::NDBS}, kNabtsBertModule, {}) {}

void NabtsStreamEditor::openModule(bool newStream) {
    ui::Form& editor = form();
    StreamSettings& stream = working();
    showByteSync(newStream, "%X", kNewByteSync);
    showPacing();
    mode_ = storedModeCode(stream.mode.view());
    editor.checkRadio(dataModeOf(mode_)->id);
    if (mode_ == kMode33Byte) {
        setAsidePacketAddress_ = kNewPacketAddress;
        editor.setText(kPacketAddressId, kNoPacketAddress);
    } else {
        editor.setText(kPacketAddressId,
                       newStream ? kNewPacketAddress : stream.packetAddress.view());
    }
    packetAddressWritten();
}

void NabtsStreamEditor::onPacketCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (const resources::NabtsDataMode* mode = dataModeNamed(id)) {
        chooseMode(mode->id, mode->code);
    }
}

// 33-byte transparent packets carry no address: the address typed so far is set aside while
// that mode is chosen and comes back with any other.
void NabtsStreamEditor::chooseMode(std::string_view id, int code) {
    ui::Form& editor = form();
    if (code == kMode33Byte && mode_ != kMode33Byte) {
        setAsidePacketAddress_ = editor.text(kPacketAddressId).substr(0, kSetAsideLength);
        editor.setText(kPacketAddressId, kNoPacketAddress);
        packetAddressWritten();
    } else if (code != kMode33Byte && mode_ == kMode33Byte) {
        editor.setText(kPacketAddressId, setAsidePacketAddress_);
        packetAddressWritten();
    }
    editor.checkRadio(id);
    mode_ = code;
}

// The byte sync is not checked in 33-byte transparent mode; the field still shows the last
// number kept when the operator leaves it.
bool NabtsStreamEditor::byteSyncChecked() const {
    return mode_ != kMode33Byte;
}

bool NabtsStreamEditor::confirmModuleWarnings() {
    if ((mode_ != kMode30Byte && mode_ != kMode33Byte) || currentSource() != DataSource::BTEST) {
        return true;
    }
    return host().messageBox(this,
                             "Warning : 30 and 33 byte transparent modes are not compatible\n"
                             "with the BTEST data source.\nDo you wish to continue?",
                             "No Data Source", ui::MessageButtons::YesNo,
                             ui::MessageIcon::Warning) == ui::MessageAnswer::Yes;
}

// The encoder reads the packet address as exactly three characters ("---" in 33-byte
// transparent mode).
bool NabtsStreamEditor::checkModuleFields() {
    return packetAddressHasThreeCharacters();
}

void NabtsStreamEditor::storeModuleFields(StreamSettings& record) {
    record.mode = "0x000" + std::to_string(mode_);
    record.packetAddress = form().text(kPacketAddressId);
    record.byteSync = typedByteSync();
    record.dataPacing = storedPacing();
}

void openNabtsStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    NabtsStreamEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
