#include "dialogs/caption.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "dialogs/constant_data.h"
#include "dialogs/editor_operations.h"
#include "dialogs/insert_line.h"
#include "dialogs/serial_port.h"
#include "dialogs/transmit.h"
#include "dialogs/waveform_module.h"
#include "protocol/conversions.h"
#include "protocol/waveform_editor_writer.h"
#include "resources/caption_templates.h"
#include "resources/editor_parts.h"

namespace kvx {

namespace {

using resources::kWindowLines;

constexpr std::string_view kGeneralTitle = kCaptionWaveform.title;

constexpr std::uint32_t kCaptionBit = moduleBit(ModuleKind::CAP);

// Lines below this one carry the encoder's own signals: no data is inserted there.
constexpr int kFirstInsertableLine = 6;
// The module's insert line when the streams have none: window line 13 (index 11).
constexpr int kDefaultInsertBit = 13;
// The CAP module keeps the insert line as the window bit less two; bits 0 and 1 count as 0.
constexpr int kInsertIndexOffset = 2;
constexpr int kHighestInsertIndex = 15;
// In 525-line mode the window's first two lines carry no captions.
constexpr std::uint32_t kWindowMask525 = 0x3FFFC;
// The sample-data warnings name the lines of the 525-line window at block 0, whatever the
// buttons show: "line 10" for the window's bit 2.
constexpr int kSampleWarningLineOffset = 8;

int encoderPort(int source) {
    if (source < DataSource::None || source >= DataSource::kCount) {
        return 0;
    }
    return dataSources[static_cast<std::size_t>(source)].encoderPort;
}

// The data source an output port code reserves; 0 for "-1" and every code without a port.
int outputSource(int code) {
    if (code == 0) {
        return DataSource::None;
    }
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        if (encoderPort(source) == code) {
            return source;
        }
    }
    return DataSource::None;
}

// The CAP record's output port as a code of the table: "-1" and any value without a port give -1.
int storedOutputCode(const ModuleSettings& caption) {
    const int code = parseDecimal(caption.outPort.view());
    return outputSource(code) == DataSource::None ? -1 : code;
}

// Encoder software 981 before revision E has no XDS stream.
bool xdsUnsupported(const EncoderSettings& encoder) {
    return encoder.Rev < 'E' && encoder.software.contains("981");
}

std::string onOff(bool on) {
    return on ? "ON" : "OFF";
}

// "0x%04X". The record holds 7 characters: a mode of more than five hex digits (only a stored
// text without its "0x" has one) is cut to that width.
std::string modeText(std::uint32_t mode) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%04X", static_cast<unsigned>(mode));
    return std::string(text.data());
}

std::string hexText(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

// A hex text without its "0x" or "0X".
std::string_view hexDigits(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    return text;
}

// One field's owners in the encoder's order.
std::optional<std::string_view> fieldConflict(const Parameters& params, VideoField field,
                                              std::uint32_t mask, int captionSource) {
    const bool one = field == VideoField::One;
    for (int source = DataSource::None; source < DataSource::kCount; ++source) {
        const StreamSettings& record = streamSettingsFor(params, source);
        if (source == captionSource || record.streamType == 0 ||
            (record.streamType & kCaptionBit) != 0) {
            continue;
        }
        const LineMask lines =
            LineMask::fromText(one ? record.field1Lines.view() : record.field2Lines.view());
        if ((lines.bits() & mask) != 0) {
            return "Line number currently in use by an encoder stream";
        }
    }
    const EncoderSettings& encoder = params.encoder;
    const LineMask aux =
        LineMask::fromText(one ? encoder.auxLinesField1.view() : encoder.auxLinesField2.view());
    if ((aux.bits() & mask) != 0) {
        return "Line number currently used for an auxillary line";
    }
    const struct {
        ModuleKind kind;
        std::string_view message;
    } bertOwners[] = {
        {ModuleKind::NDBS, "Line number currently used for NDBS BERT data"},
        {ModuleKind::WDBS, "Line number currently used for WDBS BERT data"},
        {ModuleKind::WDBS2, "Line number currently used for WST X31 / IETF BERT data"},
    };
    for (const auto& owner : bertOwners) {
        const ModuleSettings* module = moduleSettingsFor(params, owner.kind);
        const LineMask bert = LineMask::fromText(one ? module->BERTLinesField1.view()
                                                     : module->BERTLinesField2.view());
        if ((bert.bits() & mask) != 0) {
            return owner.message;
        }
    }
    const ModuleSettings* vitc = moduleSettingsFor(params, ModuleKind::VITC);
    const int line = one ? vitc->line1 : vitc->line2;
    if (vitc->vitc_enabled == 1 && line >= 0 && line < kWindowLines && ((mask >> line) & 1u) != 0) {
        return "Line number currently used for VITC data";
    }
    return std::nullopt;
}

// The general dialog's live lines in the protocol the session's encoder speaks.
const WaveformEditorLines& captionLines(const Session& session) {
    return waveformEditorLines(session, kCaptionWaveform);
}

}  // namespace

std::optional<std::string_view> captionLineConflict(const Parameters& params, std::uint32_t mask,
                                                    int captionSource) {
    if (const auto conflict = fieldConflict(params, VideoField::One, mask, captionSource)) {
        return conflict;
    }
    return fieldConflict(params, VideoField::Two, mask, captionSource);
}

// ---------------------------------------------------------------------------------------------
// Stream dialog

CaptionStreamEditor::CaptionStreamEditor(Session& session)
    : ui::Dialog(resources::captionStreamTemplateFor(session.params.encoder.encType,
                                                     session.params.encoder.line625 == 1)),
      session_(session) {}

void CaptionStreamEditor::onInit() {
    int& current = session_.editors.currentSource;
    if (current < DataSource::None || current >= DataSource::kCount) {
        current = DataSource::None;
    }
    formPair(current);
    for (Member* member : {&caption_, &xds_}) {
        if (member->working.streamType == 0) {
            ApplyNewStreamDefaults(params(), member->working, ModuleKind::CAP);
        }
        member->openingSource = member->source;
    }
    xdsUnsupported_ = xdsUnsupported(params().encoder);
    labelButtons();

    ui::Form& editor = form();
    editor.checkRadio(caption_.working.echo.contains("ON") ? resources::kEchoOnId
                                                           : resources::kEchoOffId);
    editor.checkRadio(caption_.working.field_marked.contains("ON") ? resources::kFieldMarkedInputId
                                                                   : resources::kNormalInputId);
    editor.checkRadio(xds_.working.echo.contains("ON") ? resources::kEchoCommandsOnId
                                                       : resources::kEchoCommandsOffId);
    showSources();
    openInsertLine();
}

// The opened source is the XDS member when its mode says so, else the caption member; every
// other caption stream is its partner. Opened without a stream, each partner takes the role its
// mode gives it.
void CaptionStreamEditor::formPair(int opened) {
    const auto isXds = [this](int source) {
        return (parseHex(streamSettingsFor(params(), source).mode.view()) & kCaptionXdsModeBit) !=
               0;
    };
    const bool openedXds = isXds(opened);
    Member& openedMember = openedXds ? xds_ : caption_;
    openedMember.source = opened;
    openedMember.working = streamSettingsFor(params(), opened);
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        if (source == opened || streamSettingsFor(params(), source).streamType != kCaptionBit) {
            continue;
        }
        const bool partnerXds = opened == DataSource::None ? isXds(source) : !openedXds;
        Member& partner = partnerXds ? xds_ : caption_;
        partner.source = source;
        partner.working = streamSettingsFor(params(), source);
    }
}

// The caption member's line, else the XDS member's, else the module's insert line. Only the
// lines the dialog offers count: the window's, less its first two in 525-line mode.
void CaptionStreamEditor::openInsertLine() {
    const ModuleSettings& caption = *moduleSettingsFor(params(), ModuleKind::CAP);
    const int stored = parseDecimal(caption.insertLine.view());
    std::uint32_t lines = parseHex(caption_.working.field1Lines.view());
    if (lines == 0) {
        lines = parseHex(xds_.working.field1Lines.view());
    }
    if (lines == 0) {
        const bool known = stored >= 1 && stored <= kHighestInsertIndex;
        lines = 1u << (known ? stored + kInsertIndexOffset : kDefaultInsertBit);
    }
    lines &= params().encoder.line625 == 1 ? kWindowMask : kWindowMask525;
    if (lines == 0) {
        // No line of the window: the module keeps the line it has.
        insertIndex_ = stored;
    } else {
        int highest = kWindowLines - 1;
        while (((lines >> highest) & 1u) == 0) {
            --highest;
        }
        insertIndex_ = std::max(highest - kInsertIndexOffset, 0);
    }
    insertLine_.open(form(), lines);
}

// "Port N" with the LAN sources' port numbers on both members' buttons; "Line N" on the line
// buttons for the encoder's insertion block. A line below 6 cannot carry captions, and the
// window's first line is never offered on its own: their buttons are disabled.
void CaptionStreamEditor::labelButtons() {
    ui::Form& editor = form();
    ShowLanPortLabels(editor, params());
    for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
        const std::string xds = resources::xdsSourceButtonId(source);
        if (editor.has(xds)) {
            editor.setLabel(xds, editor.control(resources::sourceButtonId(source)).label);
        }
    }
    labelInsertLines(editor, params().encoder);
}

void CaptionStreamEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (int source = DataSource::None; source < DataSource::kCount; ++source) {
        if (id == resources::sourceButtonId(source)) {
            chooseCaption(source);
            return;
        }
        if (id == resources::xdsSourceButtonId(source)) {
            chooseXds(source);
            return;
        }
    }
    for (int bit = 0; bit < kWindowLines; ++bit) {
        if (id == resources::insertLineId(bit)) {
            clickInsertLine(bit);
            return;
        }
    }
    if (id == resources::kCaptionConfigureId) {
        configureCaption();
    } else if (id == resources::kXdsConfigureId) {
        configureXds();
    } else if (id == resources::kCaptionGeneralId) {
        openCaptionGeneralEditor(host(), *this, session_, caption_.source, xds_.source);
    } else if (id == resources::kApplyId) {
        apply();
    } else if (id == resources::kCancelId) {
        end(kCancelled);
    }
}

// ---------------------------------------------------------------------------------------------
// Sources

// A member may move to a free source of the encoder's kind, or back to either member's opening
// source, but never onto the other member's source nor onto the caption output port.
bool CaptionStreamEditor::sourceAccepted(int source, int otherMemberSource) const {
    const Parameters& records = session_.params;
    const bool opening = source == caption_.openingSource || source == xds_.openingSource;
    if (streamSettingsFor(records, source).streamType != 0 && !opening) {
        return false;
    }
    if (DataSource::isLanSource(source)
            ? records.programEncType != 1
            : !DataSource::isSerialInput(source) || records.programEncType != 0) {
        return false;
    }
    if (source == otherMemberSource) {
        return false;
    }
    const int port = encoderPort(source);
    const ModuleSettings& caption = *moduleSettingsFor(records, ModuleKind::CAP);
    return port == 0 || port != parseDecimal(caption.outPort.view());
}

// "no source" for the captions ends the pair: the XDS member loses its source too.
void CaptionStreamEditor::chooseCaption(int source) {
    if (source == DataSource::None) {
        caption_.source = DataSource::None;
        xds_.source = DataSource::None;
    } else if (sourceAccepted(source, xds_.source)) {
        caption_.source = source;
    }
    showSources();
}

void CaptionStreamEditor::chooseXds(int source) {
    if (source == DataSource::None || sourceAccepted(source, caption_.source)) {
        xds_.source = source;
    }
    showSources();
}

// Each member's button of its source alone is checked. The XDS member needs a caption member;
// each "Configure" sets up a serial input the member has (the XDS one also tells an encoder
// without XDS streams that it has none).
void CaptionStreamEditor::showSources() {
    ui::Form& editor = form();
    for (int source = DataSource::None; source < DataSource::kCount; ++source) {
        for (const auto& [id, chosen] :
             {std::pair{resources::sourceButtonId(source), caption_.source == source},
              std::pair{resources::xdsSourceButtonId(source), xds_.source == source}}) {
            if (editor.has(id)) {
                editor.setChecked(id, chosen);
            }
        }
    }
    const bool xdsUsable = caption_.source != DataSource::None && !xdsUnsupported_;
    editor.setEnabled(resources::kXdsGroupId, xdsUsable);
    for (int source = DataSource::None; source < DataSource::kCount; ++source) {
        const std::string id = resources::xdsSourceButtonId(source);
        if (editor.has(id)) {
            editor.setEnabled(id, xdsUsable);
        }
    }
    if (editor.has(resources::kCaptionConfigureId)) {
        editor.setEnabled(resources::kCaptionConfigureId,
                          DataSource::isSerialInput(caption_.source));
        editor.setEnabled(resources::kXdsConfigureId,
                          xdsUnsupported_ || (xdsUsable && DataSource::isSerialInput(xds_.source)));
    }
}

void CaptionStreamEditor::configureCaption() {
    if (!DataSource::isSerialInput(caption_.source)) {
        return;
    }
    SerialPortConfigurationDialog port(params(), caption_.source, kCaptionBit);
    host().runModal(port, this);
}

void CaptionStreamEditor::configureXds() {
    if (xdsUnsupported_) {
        host().messageBox(this,
                          "The encoder being configured does not support the XDS stream feature.\r"
                          " An upgrade is needed to be able to make use of this feature.",
                          "Warning", ui::MessageButtons::Ok, ui::MessageIcon::Information);
        return;
    }
    if (caption_.source == DataSource::None || !DataSource::isSerialInput(xds_.source)) {
        return;
    }
    SerialPortConfigurationDialog port(params(), xds_.source, kCaptionBit);
    host().runModal(port, this);
}

// ---------------------------------------------------------------------------------------------
// Insert line

// A line is tested once: refused, it stays refused until the dialog is opened again.
void CaptionStreamEditor::clickInsertLine(int bit) {
    const auto conflict = [this, bit] {
        return captionLineConflict(params(), 1u << bit, caption_.source);
    };
    if (insertLine_.click(*this, bit, conflict)) {
        insertIndex_ = std::max(bit - kInsertIndexOffset, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Apply

bool CaptionStreamEditor::confirm(std::string_view text, std::string_view caption) {
    return host().messageBox(this, text, caption, ui::MessageButtons::YesNo,
                             ui::MessageIcon::Warning) == ui::MessageAnswer::Yes;
}

// The questions first: a "No" leaves the dialog open and every record as it was. Then a member
// that moved leaves its opening source, and both members take the line.
void CaptionStreamEditor::apply() {
    const bool anySource = caption_.source != DataSource::None || xds_.source != DataSource::None;
    if (anySource && insertLine_.lines() == 0 &&
        !confirm("Warning : No Lines Enabled\nDo you wish to continue?", "No Lines")) {
        return;
    }
    ModuleSettings& module = *moduleSettingsFor(params(), ModuleKind::CAP);
    if (!anySource) {
        const bool constantData =
            module.tsid_on.contains("ON") || module.station_on.contains("ON") ||
            module.vchip_on.contains("ON") || module.network_on.contains("ON") ||
            !module.text_channel.contains("0");
        const bool bridging = module.mode.contains("bridge");
        std::string question = "Warning : No Data Source Selected\n";
        if (constantData && bridging) {
            question +=
                "Constant Data Insertion and Bridging are still active and will continue to "
                "insert data.\n";
        } else if (constantData) {
            question +=
                "Constant Data Insertion is still active and will continue to insert data.\n";
        } else if (bridging) {
            question += "Bridging is still active and will continue to insert data.\n";
        }
        if (!confirm(question + "Do you wish to continue?", "No Data Source")) {
            return;
        }
    }
    for (const Member* member : {&caption_, &xds_}) {
        if (member->source != member->openingSource) {
            streamSettingsFor(params(), member->openingSource).streamType = 0;
        }
    }
    const std::string lines = maskText(insertLine_.lines());
    const ui::Form& editor = form();
    if (caption_.source != DataSource::None) {
        StreamSettings& record = streamSettingsFor(params(), caption_.source);
        record.field_marked = onOff(editor.checked(resources::kFieldMarkedInputId));
        record.echo = onOff(editor.checked(resources::kEchoOnId));
        record.streamType = kCaptionBit;
        record.group = 1;
        record.mode = modeText(parseHex(caption_.working.mode.view()) & ~kCaptionXdsModeBit);
        record.field1Lines = lines;
        record.field2Lines = lines;
    }
    if (xds_.source != DataSource::None) {
        StreamSettings& record = streamSettingsFor(params(), xds_.source);
        record.echo = onOff(editor.checked(resources::kEchoCommandsOnId));
        record.streamType = caption_.source != DataSource::None ? kCaptionBit : 0;
        record.mode = modeText(parseHex(xds_.working.mode.view()) | kCaptionXdsModeBit);
        record.group = 1;
        record.field1Lines = lines;
        record.field2Lines = lines;
    }
    module.insertLine = std::to_string(insertIndex_);
    end(kStored);
}

// ---------------------------------------------------------------------------------------------
// General dialog

CaptionGeneralEditor::CaptionGeneralEditor(Session& session, int captionSource, int xdsSource)
    : ui::Dialog(resources::captionGeneralTemplate(session.params.encoder.encType != 0)),
      session_(session),
      captionSource_(captionSource),
      xdsSource_(xdsSource) {}

ModuleSettings& CaptionGeneralEditor::module() {
    return *moduleSettingsFor(session_.params, ModuleKind::CAP);
}

void CaptionGeneralEditor::send(const Transmission& transmission) {
    transmit(host(), this, session_.sender, kGeneralTitle, {transmission});
}

void CaptionGeneralEditor::onInit() {
    labelButtons();
    ui::Form& editor = form();
    ModuleSettings& caption = module();

    upstreamIndex_ = parseDecimal(caption.decodeLine.view());
    if (upstreamIndex_ >= 0 && upstreamIndex_ < resources::kUpstreamLines) {
        editor.checkRadio(resources::upstreamLineId(upstreamIndex_));
    }
    outputCode_ = storedOutputCode(caption);
    reservedSource_ = outputSource(outputCode_);
    showOutput();
    editor.checkRadio(caption.mode.contains("bridge") ? resources::kBridgingId
                                                      : resources::kTransparentId);
    const int field = parseDecimal(caption.outField.view());
    outputField_ = field == 3 || field == 2 ? field : 1;
    editor.checkRadio(outputField_ == 3   ? resources::kOutBothFieldsId
                      : outputField_ == 2 ? resources::kOutField2Id
                                          : resources::kOutField1Id);
    editor.checkRadio(caption.marked.contains("ON") ? resources::kMarkedOutputId
                                                    : resources::kRawOutputId);
    if (editor.has(resources::kParityCheckId)) {
        editor.setChecked(resources::kParityCheckId, caption.parity_check.contains("ON"));
        editor.setEnabled(resources::kParityCheckId, session_.params.encoder.Rev > 'F');
    }

    send(captionLines(session_).opening(session_, kCaptionWaveform));
    sampleMask_ = 0;
    sampleShown_ = -1;
    showSampleLine();
    FillAmplitudeList(editor, resources::kCaptionAmplitudeListId);
    FillStartTimeList(editor, resources::kCaptionStartTimeListId, caption);
    selectAmplitude(editor, resources::kCaptionAmplitudeListId, parseHex(caption.amplitude.view()));
    selectStartTime(editor, resources::kCaptionStartTimeListId, caption,
                    static_cast<int>(parseBase0(caption.startTime.view())));
}

// The line buttons read the lines of the encoder's window; the sample-data generator can be
// driven only over the serial line or the modem. The LAN output buttons read their ports.
void CaptionGeneralEditor::labelButtons() {
    ui::Form& editor = form();
    const EncoderSettings& encoder = session_.params.encoder;
    const bool line625 = encoder.line625 == 1;
    const std::uint32_t block = insertionBlock(encoder);
    const bool serialLink = session_.link.transport() == TransportKind::Serial;
    for (int index = 0; index < resources::kUpstreamLines; ++index) {
        const int bit = index + resources::kFirstSampleBit;
        const int line = windowLine(line625, block, VideoField::One, bit);
        const std::string label = "Line " + std::to_string(line);
        const std::string sample = resources::sampleLineId(bit);
        const std::string upstream = resources::upstreamLineId(index);
        editor.setLabel(sample, label);
        editor.setLabel(upstream, label);
        editor.setEnabled(sample, serialLink && line >= kFirstInsertableLine);
        editor.setEnabled(upstream, line >= kFirstInsertableLine);
    }
    ShowLanPortLabels(editor, session_.params);
}

void CaptionGeneralEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (int index = 0; index < resources::kUpstreamLines; ++index) {
        if (id == resources::sampleLineId(index + resources::kFirstSampleBit)) {
            clickSampleLine(index + resources::kFirstSampleBit);
            return;
        }
        if (id == resources::upstreamLineId(index)) {
            upstreamIndex_ = index;
            return;
        }
    }
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        if (id == resources::sourceButtonId(source)) {
            chooseOutput(source);
            return;
        }
    }
    if (id == resources::kNoOutputId) {
        chooseOutput(DataSource::None);
    } else if (id == resources::kOutField1Id) {
        chooseField(1);
    } else if (id == resources::kOutField2Id) {
        chooseField(2);
    } else if (id == resources::kOutBothFieldsId) {
        chooseField(3);
    } else if (id == resources::kCaptionNominalId) {
        selectNominal(form(), resources::kCaptionAmplitudeListId,
                      resources::kCaptionStartTimeListId, module());
    } else if (id == resources::kConstantXdsId) {
        ConstantDataDialog constantData(session_);
        host().runModal(constantData, this);
    } else if (id == resources::kCaptionGeneralApplyId) {
        apply();
    } else if (id == resources::kCaptionGeneralExitId) {
        exit();
    }
}

// The close box leaves the encoder's block without handing the waveform to the streams.
void CaptionGeneralEditor::onClose() {
    restoreReservation();
    send(captionLines(session_).close(session_, kCaptionWaveform));
    end(kClosed);
}

// A line of the auxiliary input is warned about, and the click after the warning is swallowed;
// the line is still taken for the sample data, but its button is not shown checked.
void CaptionGeneralEditor::clickSampleLine(int bit) {
    if (swallowSampleClick_) {
        swallowSampleClick_ = false;
        showSampleLine();
        return;
    }
    const EncoderSettings& encoder = session_.params.encoder;
    const std::uint32_t aux = LineMask::fromText(encoder.auxLinesField1.view()).bits() |
                              LineMask::fromText(encoder.auxLinesField2.view()).bits();
    sampleMask_ = 1u << bit;
    if (((aux >> bit) & 1u) == 0) {
        sampleShown_ = bit;
        showSampleLine();
        return;
    }
    swallowSampleClick_ = true;
    sampleShown_ = -1;
    showSampleLine();
    host().messageBox(
        this,
        "Conflicting auxillary input on line " + std::to_string(bit + kSampleWarningLineOffset),
        "Auxillary line conflict", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
}

void CaptionGeneralEditor::showSampleLine() {
    for (int bit = resources::kFirstSampleBit; bit < kWindowLines; ++bit) {
        form().setChecked(resources::sampleLineId(bit), bit == sampleShown_);
    }
}

// The port is reserved at once: the one reserved before is freed and the new one marked as the
// output port, so that no stream is offered it. A port that carries a stream, or is a source
// of the stream dialog's pair, is not taken.
void CaptionGeneralEditor::chooseOutput(int source) {
    Parameters& params = session_.params;
    if (source != DataSource::None) {
        const StreamSettings& record = streamSettingsFor(params, source);
        if (record.streamType != 0 || source == captionSource_ || source == xdsSource_) {
            showOutput();
            return;
        }
    }
    StreamSettings& reserved = streamSettingsFor(params, reservedSource_);
    if (reservedSource_ != DataSource::None && reserved.streamType == kCaptionOutputStreamType) {
        reserved.streamType = 0;
    }
    if (source != DataSource::None) {
        streamSettingsFor(params, source).streamType = kCaptionOutputStreamType;
    }
    reservedSource_ = source;
    outputCode_ = source == DataSource::None ? -1 : encoderPort(source);
    showOutput();
}

void CaptionGeneralEditor::showOutput() {
    ui::Form& editor = form();
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        const std::string id = resources::sourceButtonId(source);
        if (editor.has(id)) {
            editor.setChecked(id, source == reservedSource_);
        }
    }
    editor.setChecked(resources::kNoOutputId, reservedSource_ == DataSource::None);
}

// Both fields are sent field marked.
void CaptionGeneralEditor::chooseField(int field) {
    outputField_ = field;
    if (field == 3) {
        form().checkRadio(resources::kMarkedOutputId);
    }
}

// The waveform and the sample line go to the encoder at once; everything is kept in the CAP
// record, which the module block sends when the operator saves. The dialog stays open. A list
// without a selection (a stored value the list does not offer) sends the stored value and keeps
// its text as it is.
void CaptionGeneralEditor::apply() {
    const ui::Form& editor = form();
    ModuleSettings& caption = module();
    WaveformEditorValues values;
    const int amplitude = editor.selection(resources::kCaptionAmplitudeListId);
    values.amplitude =
        amplitude >= 0 ? static_cast<std::uint32_t>(amplitude) : parseHex(caption.amplitude.view());
    const int start = editor.selection(resources::kCaptionStartTimeListId);
    values.startTime = start >= 0 ? startCount(caption, start)
                                  : static_cast<int>(parseBase0(caption.startTime.view()));
    values.sampleLines = sampleMask_;
    send(captionLines(session_).apply(session_, kCaptionWaveform, values));

    if (amplitude >= 0) {
        caption.amplitude = hexText(values.amplitude);
    }
    if (start >= 0) {
        // The record holds 7 characters: a start count beyond them (only a start range far
        // outside the encoder's gives one) is cut to that width.
        caption.startTime = std::to_string(values.startTime);
    }
    caption.outPort = std::to_string(outputCode_);
    caption.outField = std::to_string(outputField_);
    if (editor.has(resources::kParityCheckId)) {
        caption.parity_check = onOff(editor.checked(resources::kParityCheckId));
    }
    caption.marked = onOff(editor.checked(resources::kMarkedOutputId));
    caption.decodeLine = std::to_string(upstreamIndex_);
    caption.mode = editor.checked(resources::kBridgingId) ? "bridge" : "transparent";
}

// In the command protocol the ports of the caption streams get the waveform on the encoder too.
void CaptionGeneralEditor::exit() {
    const std::string amplitude = "0X" + std::string(hexDigits(module().amplitude.view()));
    copyWaveformIntoStreams(amplitude);
    restoreReservation();
    send(captionLines(session_).exit(session_, kCaptionWaveform,
                                     {commandWaveformPorts(session_.params, kCaptionBit), amplitude,
                                      module().startTime.view()}));
    end(kExited);
}

// Every caption stream (and the output port, whose marker has the caption bit) takes the
// module's waveform, the amplitude as "0X" and its hex digits. The stream record holds 7
// characters: an amplitude stored without its "0x" and of six or seven digits is cut to them.
void CaptionGeneralEditor::copyWaveformIntoStreams(const std::string& amplitude) {
    const ModuleSettings& caption = module();
    for (StreamSettings& stream : session_.params.streams) {
        if ((stream.streamType & kCaptionBit) != 0) {
            stream.amplitude = amplitude;
            stream.startTime = caption.startTime.view();
        }
    }
}

// Left without "Apply" after the last choice of output port, the reservation goes back to the
// port the CAP record names: the port chosen since is freed, the stored one marked again.
void CaptionGeneralEditor::restoreReservation() {
    const int storedCode = storedOutputCode(module());
    const int storedSource = outputSource(storedCode);
    if (storedSource == reservedSource_) {
        return;
    }
    Parameters& params = session_.params;
    StreamSettings& chosen = streamSettingsFor(params, reservedSource_);
    if (reservedSource_ != DataSource::None && chosen.streamType == kCaptionOutputStreamType) {
        chosen.streamType = 0;
    }
    StreamSettings& stored = streamSettingsFor(params, storedSource);
    if (storedSource != DataSource::None && stored.streamType == 0) {
        stored.streamType = kCaptionOutputStreamType;
    }
    reservedSource_ = storedSource;
    outputCode_ = storedCode;
}

// ---------------------------------------------------------------------------------------------
// Openers

void openCaptionStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    CaptionStreamEditor editor(session);
    host.runModal(editor, &owner);
}

void openCaptionGeneralEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                              int captionSource, int xdsSource) {
    const WaveformEditorLines& lines = captionLines(session);
    if (const std::optional<Transmission> setup = lines.setup(kCaptionWaveform)) {
        transmit(host, &owner, session.sender, kGeneralTitle, {*setup});
    }
    CaptionGeneralEditor editor(session, captionSource, xdsSource);
    host.runModal(editor, &owner);
    if (const std::optional<Transmission> endSetup = lines.endSetup(kCaptionWaveform)) {
        transmit(host, &owner, session.sender, kGeneralTitle, {*endSetup});
    }
}

}  // namespace kvx
