#include "dialogs/wink.h"

#include "protocol/bert_module_writer.h"
#include "resources/wink_templates.h"

namespace kvx {

namespace {

using resources::kPacketAddressId;

constexpr int kModeBundleFec = 2;
constexpr int kMode30Byte = 0;
// A new stream's byte sync and packet address.
constexpr std::string_view kNewByteSync = "E7";
constexpr std::string_view kNewPacketAddress = "242";
// The frames a WINK stream always sends on: all 30.
constexpr std::string_view kEveryFrame = "0x3FFFFFFF";

// Where the encoder's WINK software looks for the Bundle FEC digits, counted from the start of
// the "0x".
constexpr std::size_t kModeDigitsOffset = 4;

}  // namespace

int winkModeCode(std::string_view mode) {
    const std::size_t prefix = mode.find("0x");
    // A text that ends within the first four characters of its "0x" has nothing to search.
    if (prefix == std::string_view::npos || prefix + kModeDigitsOffset > mode.size()) {
        return kMode30Byte;
    }
    return mode.substr(prefix + kModeDigitsOffset).find("02") != std::string_view::npos
               ? kModeBundleFec
               : kMode30Byte;
}

WinkStreamEditor::WinkStreamEditor(Session& session)
    : PacketStreamEditor(
          session,
          resources::winkStreamTemplateFor(session.params.encoder.encType,
                                           session.params.encoder.line625 == 1),
          {.module = ModuleKind::WINK, .frames = false, .fieldsBeforePriority = true},
          kWinkBertModule, {}) {}

void WinkStreamEditor::openModule(bool newStream) {
    showByteSync(newStream, "%X", kNewByteSync);
    mode_ = winkModeCode(working().mode.view());
    for (const resources::NabtsDataMode& mode : resources::kWinkDataModes) {
        if (mode.code == mode_) {
            form().checkRadio(mode.id);
        }
    }
    form().setText(kPacketAddressId,
                   newStream ? kNewPacketAddress : working().packetAddress.view());
    packetAddressWritten();
}

void WinkStreamEditor::onPacketCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (const resources::NabtsDataMode& mode : resources::kWinkDataModes) {
        if (mode.id == id) {
            form().checkRadio(mode.id);
            mode_ = mode.code;
        }
    }
}

bool WinkStreamEditor::checkModuleFields() {
    return packetAddressHasThreeCharacters();
}

void WinkStreamEditor::storeModuleFields(StreamSettings& record) {
    record.frames = kEveryFrame;
    record.mode = mode_ == kModeBundleFec ? "0x0002" : "000000";
    record.packetAddress = form().text(kPacketAddressId);
    record.byteSync = typedByteSync();
}

void openWinkStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    WinkStreamEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
