#include "dialogs/teletext.h"

#include <string>

#include "protocol/bert_module_writer.h"
#include "protocol/conversions.h"
#include "resources/editor_parts.h"
#include "resources/teletext_templates.h"

namespace kvx {

namespace {

using resources::kAuxAddressId;
using resources::kByteSyncId;
using resources::kDataChannelId;
using resources::kGroupId;
using resources::kKelvraFecId;
using resources::kPacketAddressId;
using resources::kPaddingId;
using resources::kPmagId;

// Both modules live in the 625-line window whatever the line mode, and keep every line of it.
constexpr StreamEditor::Shape teletextShape(ModuleKind module) {
    return {.module = module, .frames = true, .allLinesInEitherMode = true, .numbered625 = true};
}

// A new stream's framing code and packet address.
constexpr std::string_view kNewFramingCode = "27";
constexpr std::string_view kNewPacketAddress = "242";

std::string modeText(int code) {
    return "0x000" + std::to_string(code);
}

// ---------------------------------------------------------------------------------------------
// WST

constexpr int kWst30Byte = 0;
// The 33-byte transparent code of the NABTS family, which the WST module does not offer: a stream
// stored with it opens with no mode chosen and the packet address "---", and is stored as 30-byte
// transparent.
constexpr int kWst33Byte = 5;
constexpr std::string_view kNoPacketAddress = "---";

// The data channels of a WST stream.
constexpr std::uint32_t kLowestDataChannel = 8;
constexpr std::uint32_t kHighestDataChannel = 11;

const resources::NabtsDataMode* wstMode(int code) {
    for (const resources::NabtsDataMode& mode : resources::kWstDataModes) {
        if (mode.code == code) {
            return &mode;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// IDL

constexpr int kIdlFormatAWithFec = 7;
constexpr int kIdlFormatA = 8;
constexpr int kIdlFormatB = 9;
constexpr int kIdl45Byte = 6;
constexpr std::string_view kFormatAId = resources::kIdlDataModes[0].id;
constexpr std::string_view kFormatBId = resources::kIdlDataModes[1].id;
constexpr std::string_view k45ByteId = resources::kIdlDataModes[2].id;

// What choosing format B proposes.
constexpr std::string_view kFormatBPmag = "P31 / MAG7";
constexpr std::string_view kFormatBGroup = "1";
constexpr std::string_view kFormatBAuxAddress = "0";
// What choosing format A proposes.
constexpr std::string_view kFormatADataChannel = "8";

// The packet address field takes six characters; the record's field has room for nine. The
// address is cut to that room on purpose, so a longer text can never reach past it.
constexpr std::size_t kPacketAddressRoom = decltype(StreamSettings::packetAddress)::capacity;

}  // namespace

// ---------------------------------------------------------------------------------------------
// WST stream editor

WstStreamEditor::WstStreamEditor(Session& session)
    : PacketStreamEditor(session, resources::wstStreamTemplateFor(session.params.encoder.encType),
                         teletextShape(ModuleKind::WDBS), kWstBertModule,
                         {.packetAddressHigh = 0xFFF, .swappedMemory = true}) {}

// "Modem" chooses the source and leaves "Configure" as it was.
void WstStreamEditor::onCommand(std::string_view id, ui::Notification notification) {
    const std::string_view configure = resources::kConfigurePortId;
    const bool configureEnabled = form().has(configure) && form().enabled(configure);
    StreamEditor::onCommand(id, notification);
    if (notification == ui::Notification::Click &&
        id == resources::sourceButtonId(DataSource::MODEM) &&
        currentSource() == DataSource::MODEM && form().has(configure)) {
        form().setEnabled(configure, configureEnabled);
    }
}

void WstStreamEditor::openModule(bool newStream) {
    ui::Form& editor = form();
    StreamSettings& stream = working();
    showByteSync(newStream, "%x", kNewFramingCode);
    showPacing();
    const int code = static_cast<int>(parseBase0(stream.mode.view()) & 0xFFu);
    if (code == kWst33Byte) {
        mode_ = kWst30Byte;
        editor.setText(kPacketAddressId, kNoPacketAddress);
    } else {
        mode_ = wstMode(code) != nullptr ? code : kWst30Byte;
        editor.checkRadio(wstMode(mode_)->id);
        editor.setText(kPacketAddressId,
                       newStream ? kNewPacketAddress : stream.packetAddress.view());
    }
    packetAddressWritten();
    editor.setText(kDataChannelId, stream.dataChannel.view());
}

void WstStreamEditor::onPacketCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (const resources::NabtsDataMode& mode : resources::kWstDataModes) {
        if (mode.id == id) {
            form().checkRadio(mode.id);
            mode_ = mode.code;
        }
    }
}

bool WstStreamEditor::confirmModuleWarnings() {
    if (mode_ != kWst30Byte || currentSource() != DataSource::BTEST) {
        return true;
    }
    return host().messageBox(this,
                             "Warning : 30 byte transparent mode is not compatible\n"
                             "with the BTEST data source.\nDo you wish to continue?",
                             "No Data Source", ui::MessageButtons::YesNo,
                             ui::MessageIcon::Warning) == ui::MessageAnswer::Yes;
}

// The packet address first, then the data channel, which must be a whole number from 8 to 11.
bool WstStreamEditor::checkModuleFields() {
    if (!packetAddressHasThreeCharacters()) {
        return false;
    }
    const std::string& text = form().text(kDataChannelId);
    const TypedNumber channel = parseTypedNumber(text, 10);
    if (!text.empty() && channel.stop == text.size() && channel.value >= kLowestDataChannel &&
        channel.value <= kHighestDataChannel) {
        dataChannel_ = static_cast<int>(channel.value);
        return true;
    }
    host().messageBox(this, "Error : Data Channel must be in the range 8 - 11.",
                      "Invalid Data Channel", ui::MessageButtons::Ok, ui::MessageIcon::Error);
    return false;
}

// The channel is stored as the number that was checked. The data pacing stays as stored.
void WstStreamEditor::storeModuleFields(StreamSettings& record) {
    record.dataChannel = std::to_string(dataChannel_);
    record.mode = modeText(mode_);
    record.packetAddress = form().text(kPacketAddressId);
    record.byteSync = typedByteSync();
}

// ---------------------------------------------------------------------------------------------
// IDL stream editor

IdlStreamEditor::IdlStreamEditor(Session& session)
    : PacketStreamEditor(session, resources::idlStreamTemplateFor(session.params.encoder.encType),
                         teletextShape(ModuleKind::WDBS2), kIdlBertModule,
                         {.packetAddressHigh = 0xFFFFFF, .digitsAsTyped = true}) {}

void IdlStreamEditor::enable(std::initializer_list<std::string_view> ids, bool enabled) {
    for (const std::string_view id : ids) {
        form().setEnabled(id, enabled);
    }
}

void IdlStreamEditor::openModule(bool newStream) {
    ui::Form& editor = form();
    const StreamSettings& stream = working();
    resources::fillIdlLists(editor);
    showByteSync(newStream, "%X", kNewFramingCode);
    showPacing();
    // The box shows the stream's padding in every mode, so that storing keeps it.
    editor.setChecked(kPaddingId, stream.padding == 1);
    const int code = static_cast<int>(parseBase0(stream.mode.view()) & 0xFFu);
    if (code == kIdl45Byte) {
        format_ = Format::Transparent45;
        editor.checkRadio(k45ByteId);
        enable({kByteSyncId, kDataChannelId, kPacketAddressId, kPmagId, kGroupId, kAuxAddressId,
                kKelvraFecId},
               false);
    } else if (code == kIdlFormatB) {
        format_ = Format::B;
        editor.checkRadio(kFormatBId);
        enable({kDataChannelId, kPacketAddressId, kKelvraFecId}, false);
        editor.selectItem(kAuxAddressId, std::to_string(stream.auxAddress));
        editor.selectItem(kGroupId, std::to_string(stream.group));
        editor.selectItem(kPmagId, stream.pmag.view());
    } else {
        format_ = Format::A;
        editor.checkRadio(kFormatAId);
        editor.setChecked(kKelvraFecId, code == kIdlFormatAWithFec);
        switchToFormatA();
        editor.setText(kPacketAddressId,
                       newStream ? kNewPacketAddress : stream.packetAddress.view());
        packetAddressWritten();
        editor.selectItem(kDataChannelId, stream.dataChannel.view());
    }
}

// Format A: the address and data channel it proposes, the framing code of teletext.
void IdlStreamEditor::switchToFormatA() {
    ui::Form& editor = form();
    enable({kByteSyncId, kDataChannelId, kPacketAddressId, kKelvraFecId}, true);
    editor.setText(kByteSyncId, kNewFramingCode);
    editor.setText(kPacketAddressId, kNewPacketAddress);
    editor.selectItem(kDataChannelId, kFormatADataChannel);
    byteSyncWritten();
    packetAddressWritten();
    enable({kPmagId, kGroupId, kAuxAddressId, kPaddingId}, false);
}

void IdlStreamEditor::switchToFormatB() {
    ui::Form& editor = form();
    enable({kByteSyncId, kPmagId, kGroupId, kAuxAddressId, kPaddingId}, true);
    editor.setText(kByteSyncId, kNewFramingCode);
    byteSyncWritten();
    editor.selectItem(kPmagId, kFormatBPmag);
    editor.selectItem(kGroupId, kFormatBGroup);
    editor.selectItem(kAuxAddressId, kFormatBAuxAddress);
    enable({kDataChannelId, kKelvraFecId, kPacketAddressId}, false);
}

void IdlStreamEditor::switchToTransparent45() {
    enable({kByteSyncId, kDataChannelId, kPacketAddressId, kPmagId, kGroupId, kAuxAddressId,
            kKelvraFecId, kPaddingId},
           false);
}

// Format A is set up anew each time it is chosen; format B and 45-byte transparent only when
// they were not chosen already.
void IdlStreamEditor::onPacketCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == kFormatAId) {
        switchToFormatA();
        format_ = Format::A;
    } else if (id == kFormatBId && format_ != Format::B) {
        switchToFormatB();
        format_ = Format::B;
    } else if (id == k45ByteId && format_ != Format::Transparent45) {
        switchToTransparent45();
        format_ = Format::Transparent45;
    } else {
        return;
    }
    form().checkRadio(id);
}

bool IdlStreamEditor::confirmModuleWarnings() {
    if (format_ != Format::Transparent45 || currentSource() != DataSource::BTEST) {
        return true;
    }
    return host().messageBox(this,
                             "Warning : 45 byte transparent mode is not compatible\n"
                             "with the BTEST data source.\nDo you wish to continue?",
                             "No Data Source", ui::MessageButtons::YesNo,
                             ui::MessageIcon::Warning) == ui::MessageAnswer::Yes;
}

// A list without a selection keeps the stream's value.
std::string IdlStreamEditor::listText(std::string_view listId, std::string_view kept) const {
    const std::string chosen = form().selectedText(listId);
    return chosen.empty() ? std::string(kept) : chosen;
}

// Each mode stores what it uses; everything else keeps the stream's value. The FEC choice
// travels in the mode, so `kelvraFEC` is always 0.
void IdlStreamEditor::storeModuleFields(StreamSettings& record) {
    const ui::Form& editor = form();
    const StreamSettings& stream = working();
    int code = kIdl45Byte;
    std::string packetAddress(stream.packetAddress.view());
    std::string dataChannel(stream.dataChannel.view());
    std::string pmag(stream.pmag.view());
    int group = stream.group;
    int auxAddress = stream.auxAddress;
    std::uint8_t byteSync = stream.byteSync;
    if (format_ == Format::A) {
        code = editor.checked(kKelvraFecId) ? kIdlFormatAWithFec : kIdlFormatA;
        dataChannel = listText(kDataChannelId, dataChannel);
        byteSync = typedByteSync();
        packetAddress = editor.text(kPacketAddressId).substr(0, kPacketAddressRoom);
    } else if (format_ == Format::B) {
        code = kIdlFormatB;
        byteSync = typedByteSync();
        pmag = listText(kPmagId, pmag);
        auxAddress = parseDecimal(listText(kAuxAddressId, std::to_string(auxAddress)));
        group = parseDecimal(listText(kGroupId, std::to_string(group)));
    }
    record.dataChannel = dataChannel;
    record.auxAddress = auxAddress;
    record.kelvraFEC = 0;
    record.mode = modeText(code);
    record.packetAddress = packetAddress;
    record.pmag = pmag;
    record.group = group;
    record.padding = editor.checked(kPaddingId) ? 1 : 0;
    record.dataPacing = storedPacing();
    record.byteSync = byteSync;
}

// ---------------------------------------------------------------------------------------------
// Openers

void openWstStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    WstStreamEditor editor(session);
    host.runModal(editor, &owner);
}

void openIdlStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    IdlStreamEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
