#include "dialogs/nabts.h"

#include <array>
#include <cstdio>
#include <string>

#include "dialogs/editor_operations.h"
#include "dialogs/transmit.h"
#include "protocol/conversions.h"
#include "protocol/nabts_editor_writer.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"

namespace kvx {

namespace {

using resources::kByteSyncId;
using resources::kPacingOffId;
using resources::kPacingOnId;
using resources::kPacketAddressId;

constexpr std::string_view kModuleTitle = "NABTS General Parameters";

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

constexpr std::uint32_t kByteSyncHigh = 0xFF;
constexpr std::uint32_t kPacketAddressHigh = 0xFFF;

// A BERT line never lies on the window's first line of field 1 in 625-line mode, nor on the first
// two lines of either field in 525-line mode.
constexpr std::uint32_t kBertField1Mask625 = 0x3FFFE;
constexpr std::uint32_t kWindowMask525 = 0x3FFFC;

// The streams that carry the NABTS waveform: NABTS streams and the bridge.
constexpr std::uint32_t kNabtsWaveformStreams =
    moduleBit(ModuleKind::NDBS) | moduleBit(ModuleKind::NABRIDGE);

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

std::string hexText(const char* format, unsigned value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return std::string(text.data());
}

// A hex text without its "0x" or "0X".
std::string_view hexDigits(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stream editor

NabtsStreamEditor::NabtsStreamEditor(Session& session)
    : StreamEditor(session,
                   resources::nabtsStreamTemplateFor(session.params.encoder.encType,
                                                     session.params.encoder.line625 == 1),
                   {ModuleKind::NDBS}) {}

void NabtsStreamEditor::openModule(bool newStream) {
    ui::Form& editor = form();
    StreamSettings& stream = working();
    editor.setText(kByteSyncId,
                   newStream ? std::string(kNewByteSync) : hexText("%X", stream.byteSync));
    if (editor.has(kPacingOnId)) {
        // What the buttons show is what the stream keeps.
        const bool on = stream.dataPacing.contains("ON");
        editor.checkRadio(on ? kPacingOnId : kPacingOffId);
        stream.dataPacing = on ? "ON" : "OFF";
    }
    mode_ = storedModeCode(stream.mode.view());
    editor.checkRadio(dataModeOf(mode_)->id);
    if (mode_ == kMode33Byte) {
        setAsidePacketAddress_ = kNewPacketAddress;
        editor.setText(kPacketAddressId, kNoPacketAddress);
    } else {
        editor.setText(kPacketAddressId,
                       newStream ? kNewPacketAddress : stream.packetAddress.view());
    }
    byteSyncEdited_ = false;
    packetAddressEdited_ = false;
}

void NabtsStreamEditor::onModuleCommand(std::string_view id, ui::Notification notification) {
    if (id == kByteSyncId) {
        if (notification == ui::Notification::TextChange) {
            byteSyncChanged();
        } else if (notification == ui::Notification::FocusLoss) {
            showKept(kByteSyncId, byteSyncEdited_, session().editors.lastByteSync, kByteSyncHigh);
        }
        return;
    }
    if (id == kPacketAddressId) {
        if (notification == ui::Notification::TextChange) {
            packetAddressChanged();
        } else if (notification == ui::Notification::FocusLoss) {
            showKept(kPacketAddressId, packetAddressEdited_, session().editors.lastPacketAddress,
                     kPacketAddressHigh);
        }
        return;
    }
    if (notification != ui::Notification::Click) {
        return;
    }
    if (const resources::NabtsDataMode* mode = dataModeNamed(id)) {
        chooseMode(mode->id, mode->code);
    } else if (id == kPacingOnId || id == kPacingOffId) {
        choosePacing(id == kPacingOnId);
    } else if (id == resources::kNabtsGeneralId) {
        openNabtsModuleEditor(host(), *this, session());
    }
}

// 33-byte transparent packets carry no address: the address typed so far is set aside while
// that mode is chosen and comes back with any other.
void NabtsStreamEditor::chooseMode(std::string_view id, int code) {
    ui::Form& editor = form();
    if (code == kMode33Byte && mode_ != kMode33Byte) {
        setAsidePacketAddress_ = editor.text(kPacketAddressId).substr(0, kSetAsideLength);
        editor.setText(kPacketAddressId, kNoPacketAddress);
        packetAddressEdited_ = false;
    } else if (code != kMode33Byte && mode_ == kMode33Byte) {
        editor.setText(kPacketAddressId, setAsidePacketAddress_);
        packetAddressEdited_ = false;
    }
    editor.checkRadio(id);
    mode_ = code;
}

void NabtsStreamEditor::choosePacing(bool on) {
    form().checkRadio(on ? kPacingOnId : kPacingOffId);
    working().dataPacing = on ? "ON" : "OFF";
}

// The byte sync is not checked in 33-byte transparent mode; the field still shows the last
// number kept when the operator leaves it.
void NabtsStreamEditor::byteSyncChanged() {
    byteSyncEdited_ = true;
    if (mode_ == kMode33Byte) {
        return;
    }
    std::uint32_t& kept = session().editors.lastByteSync;
    kept = ReadRangedNumber(*this, kByteSyncId, 0, kByteSyncHigh, kept, 16, "Byte Sync",
                            "Invalid Byte Sync");
}

void NabtsStreamEditor::packetAddressChanged() {
    packetAddressEdited_ = true;
    std::uint32_t& kept = session().editors.lastPacketAddress;
    kept = ReadRangedNumber(*this, kPacketAddressId, 0, kPacketAddressHigh, kept, 16,
                            "Packet Address", "Invalid Packet Address");
}

void NabtsStreamEditor::showKept(std::string_view id, bool& edited, std::uint32_t value,
                                 std::uint32_t high) {
    if (edited) {
        ShowNumber(form(), id, value, high, 16);
        edited = false;
    }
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
    if (form().text(kPacketAddressId).size() ==
        static_cast<std::size_t>(resources::kPacketAddressLength)) {
        return true;
    }
    host().messageBox(this, "Error : Packet Address must be 3 bytes long.",
                      "Invalid Packet Address Length", ui::MessageButtons::Ok,
                      ui::MessageIcon::Error);
    return false;
}

void NabtsStreamEditor::storeModuleFields(StreamSettings& record) {
    const ui::Form& editor = form();
    record.mode = "0x000" + std::to_string(mode_);
    record.packetAddress = editor.text(kPacketAddressId);
    record.byteSync =
        static_cast<std::uint8_t>(parseBase0("0x" + editor.text(kByteSyncId)) & 0xFFu);
    // A LAN encoder and the test source pace nothing.
    const bool noPacing = params().encoder.encType == 1 || currentSource() == DataSource::BTEST;
    record.dataPacing = noPacing ? std::string_view("OFF") : working().dataPacing.view();
}

// ---------------------------------------------------------------------------------------------
// Module-wide editor

NabtsModuleEditor::NabtsModuleEditor(Session& session)
    : ui::Dialog(resources::nabtsModuleTemplate(session.params.encoder.line625 == 1)),
      session_(session) {}

ModuleSettings& NabtsModuleEditor::module() {
    return *moduleSettingsFor(session_.params, ModuleKind::NDBS);
}

bool NabtsModuleEditor::line625() const {
    return session_.params.encoder.line625 == 1;
}

void NabtsModuleEditor::send(const Transmission& transmission) {
    transmit(host(), this, session_.sender, kModuleTitle, {transmission});
}

void NabtsModuleEditor::onInit() {
    const EncoderSettings& encoder = session_.params.encoder;
    auxLinesField1_ = parseBase0(encoder.auxLinesField1.view());
    auxLinesField2_ = parseBase0(encoder.auxLinesField2.view());
    ui::Form& editor = form();
    labelLineBoxes(editor, resources::kBertLinesGroup, line625(), insertionBlock(encoder));

    ModuleSettings& nabts = module();
    send(nabtsModuleOpening(nabts.BERTLinesField1.view(), nabts.BERTLinesField2.view()));
    FillAmplitudeList(editor, resources::kAmplitudeListId);
    FillStartTimeList(editor, resources::kStartTimeListId, nabts);
    showFrameMask(editor, resources::kBertFramesGroup, parseHex(nabts.BERTFrames.view()));
    // The boxes show the lines "Apply" keeps.
    for (const VideoField field : {VideoField::One, VideoField::Two}) {
        const std::uint32_t stored = parseHex(
            field == VideoField::One ? nabts.BERTLinesField1.view() : nabts.BERTLinesField2.view());
        showLineMask(editor, resources::kBertLinesGroup, field, keptBits(field, stored));
    }
    selectAmplitude(editor, resources::kAmplitudeListId, parseHex(nabts.amplitude.view()));
    selectStartTime(editor, resources::kStartTimeListId, nabts,
                    static_cast<int>(parseBase0(nabts.startTime.view())));
}

void NabtsModuleEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (const VideoField field : {VideoField::One, VideoField::Two}) {
        for (int bit = 0; bit < resources::kWindowLines; ++bit) {
            if (id == resources::lineBoxId(resources::kBertLinesGroup, field, bit)) {
                clickBertLine(field, bit);
                return;
            }
        }
    }
    if (id == resources::setAllId(resources::kBertFramesGroup)) {
        showFrameMask(form(), resources::kBertFramesGroup, kAllFrames);
    } else if (id == resources::clearAllId(resources::kBertFramesGroup)) {
        showFrameMask(form(), resources::kBertFramesGroup, 0);
    } else if (id == resources::kNominalId) {
        selectNominal(form(), resources::kAmplitudeListId, resources::kStartTimeListId, module());
    } else if (id == resources::kModuleApplyId) {
        apply();
    } else if (id == resources::kModuleExitId) {
        copyWaveformIntoStreams();
        send(nabtsModuleEnd());
        end(kExited);
    }
}

// The close box leaves the encoder's block without handing the waveform to the streams.
void NabtsModuleEditor::onClose() {
    send(nabtsModuleEnd());
    end(kClosed);
}

std::uint32_t NabtsModuleEditor::keptBits(VideoField field, std::uint32_t mask) const {
    if (!line625()) {
        return mask & kWindowMask525;
    }
    return mask & (field == VideoField::One ? kBertField1Mask625 : kWindowMask);
}

// Checking and unchecking alike: a line of the auxiliary input is never shown as a BERT line.
void NabtsModuleEditor::clickBertLine(VideoField field, int bit) {
    const std::uint32_t aux = field == VideoField::One ? auxLinesField1_ : auxLinesField2_;
    if (((aux >> bit) & 1u) == 0) {
        return;
    }
    host().messageBox(this, "Auxillary line conflict", "Line Conflict", ui::MessageButtons::Ok,
                      ui::MessageIcon::Error);
    form().setChecked(resources::lineBoxId(resources::kBertLinesGroup, field, bit), false);
}

// The lines, frames and waveform go to the encoder at once; the dialog stays open. A list
// without a selection (a stored value the list does not offer) keeps the stored value.
void NabtsModuleEditor::apply() {
    const ui::Form& editor = form();
    ModuleSettings& nabts = module();
    NabtsModuleValues values;
    values.bertLinesField1 =
        keptBits(VideoField::One, lineBoxMask(editor, resources::kBertLinesGroup, VideoField::One));
    values.bertLinesField2 =
        keptBits(VideoField::Two, lineBoxMask(editor, resources::kBertLinesGroup, VideoField::Two));
    values.bertFrames = frameBoxMask(editor, resources::kBertFramesGroup);
    nabts.BERTLinesField1 = maskText(values.bertLinesField1);
    nabts.BERTLinesField2 = maskText(values.bertLinesField2);
    nabts.BERTFrames = maskText(values.bertFrames);

    const int amplitude = editor.selection(resources::kAmplitudeListId);
    values.amplitude =
        amplitude >= 0 ? static_cast<std::uint32_t>(amplitude) : parseHex(nabts.amplitude.view());
    const int start = editor.selection(resources::kStartTimeListId);
    values.startTime = start >= 0 ? startCount(nabts, start)
                                  : static_cast<int>(parseBase0(nabts.startTime.view()));
    send(nabtsModuleApply(values));
    nabts.amplitude = hexText("0x%x", values.amplitude);
    nabts.startTime = std::to_string(values.startTime);
}

// Every NABTS and bridge stream takes the module's waveform, the amplitude as "0X" and its hex
// digits.
void NabtsModuleEditor::copyWaveformIntoStreams() {
    const ModuleSettings& nabts = module();
    const std::string amplitude = "0X" + std::string(hexDigits(nabts.amplitude.view()));
    for (StreamSettings& stream : session_.params.streams) {
        if ((stream.streamType & kNabtsWaveformStreams) != 0) {
            stream.amplitude = amplitude;
            stream.startTime = nabts.startTime.view();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Openers

void openNabtsStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    NabtsStreamEditor editor(session);
    host.runModal(editor, &owner);
}

void openNabtsModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    transmit(host, &owner, session.sender, kModuleTitle, {nabtsModuleSetup()});
    NabtsModuleEditor editor(session);
    host.runModal(editor, &owner);
    transmit(host, &owner, session.sender, kModuleTitle, {nabtsModuleEndSetup()});
}

}  // namespace kvx
