#include "dialogs/bert_module.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "dialogs/editor_operations.h"
#include "dialogs/transmit.h"
#include "protocol/conversions.h"
#include "resources/bert_module_template.h"
#include "resources/editor_parts.h"

namespace kvx {

namespace {

using resources::kAmplitudeListId;
using resources::kBertFramesGroup;
using resources::kBertLinesGroup;
using resources::kNetworkIdId;
using resources::kStartTimeListId;

// In 525-line mode no module puts a test line on the window's first two lines.
constexpr std::uint32_t kWindowMask525 = 0x3FFFC;

// A hex text without its "0x" or "0X".
std::string_view hexDigits(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    return text;
}

// The record keeps "0x" and the field's four digits whole.
static_assert(decltype(ModuleSettings::networkID)::capacity >= 2 + resources::kNetworkIdLength);

// The digits of a network ID the record holds as "0x" and its digits; nothing for one without
// "0x".
std::string_view networkIdDigits(std::string_view stored) {
    const std::size_t prefix = stored.find("0x");
    return prefix == std::string_view::npos ? std::string_view() : stored.substr(prefix + 2);
}

// The encoder reads the network ID as a hexadecimal number: digits 0-9, A-F or a-f only.
bool hexDigitsOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string lowerHex(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

}  // namespace

BertModuleEditor::BertModuleEditor(Session& session, const BertModule& module)
    : ui::Dialog(resources::bertModuleTemplate(module, session.params.encoder.line625 == 1)),
      session_(session),
      module_(module) {}

ModuleSettings& BertModuleEditor::record() {
    return *moduleSettingsFor(session_.params, module_.kind);
}

bool BertModuleEditor::line625() const {
    return session_.params.encoder.line625 == 1;
}

void BertModuleEditor::send(const Transmission& transmission) {
    transmit(host(), this, session_.sender, module_.title, {transmission});
}

void BertModuleEditor::onInit() {
    const EncoderSettings& encoder = session_.params.encoder;
    auxLinesField1_ = parseBase0(encoder.auxLinesField1.view());
    auxLinesField2_ = parseBase0(encoder.auxLinesField2.view());
    ui::Form& editor = form();
    labelLineBoxes(editor, kBertLinesGroup, line625(), insertionBlock(encoder));

    ModuleSettings& module = record();
    send(bertModuleOpening(module_, module.BERTLinesField1.view(), module.BERTLinesField2.view()));
    FillAmplitudeList(editor, kAmplitudeListId);
    FillStartTimeList(editor, kStartTimeListId, module);
    if (module_.frameBoxes) {
        showFrameMask(editor, kBertFramesGroup, parseHex(module.BERTFrames.view()));
    }
    // The boxes show the lines "Apply" keeps.
    for (const VideoField field : {VideoField::One, VideoField::Two}) {
        const std::uint32_t stored =
            parseHex(field == VideoField::One ? module.BERTLinesField1.view()
                                              : module.BERTLinesField2.view());
        showLineMask(editor, kBertLinesGroup, field, keptBits(field, stored));
    }
    selectAmplitude(editor, kAmplitudeListId, parseHex(module.amplitude.view()));
    selectStartTime(editor, kStartTimeListId, module,
                    static_cast<int>(parseBase0(module.startTime.view())));
    if (module_.networkId) {
        editor.setText(kNetworkIdId, networkIdDigits(module.networkID.view()));
    }
}

void BertModuleEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (const VideoField field : {VideoField::One, VideoField::Two}) {
        for (int bit = 0; bit < resources::kWindowLines; ++bit) {
            if (id == resources::lineBoxId(kBertLinesGroup, field, bit)) {
                clickBertLine(field, bit);
                return;
            }
        }
    }
    if (module_.frameBoxes && id == resources::setAllId(kBertFramesGroup)) {
        showFrameMask(form(), kBertFramesGroup, kAllFrames);
    } else if (module_.frameBoxes && id == resources::clearAllId(kBertFramesGroup)) {
        showFrameMask(form(), kBertFramesGroup, 0);
    } else if (id == resources::kNominalId) {
        selectNominal(form(), kAmplitudeListId, kStartTimeListId, record());
    } else if (id == resources::kModuleApplyId) {
        apply();
    } else if (id == resources::kModuleExitId) {
        exit();
    }
}

// The close box leaves the encoder's block without handing the waveform to the streams.
void BertModuleEditor::onClose() {
    send(bertModuleClose(module_));
    end(kClosed);
}

std::uint32_t BertModuleEditor::keptBits(VideoField field, std::uint32_t mask) const {
    if (!line625()) {
        return mask & kWindowMask525;
    }
    return mask & (field == VideoField::One ? module_.field1Lines625 : kWindowMask);
}

// Checking and unchecking alike: a line of the auxiliary input is never shown as a BERT line.
void BertModuleEditor::clickBertLine(VideoField field, int bit) {
    const std::uint32_t aux = field == VideoField::One ? auxLinesField1_ : auxLinesField2_;
    if (((aux >> bit) & 1u) == 0) {
        return;
    }
    host().messageBox(this, "Auxillary line conflict", "Line Conflict", ui::MessageButtons::Ok,
                      ui::MessageIcon::Error);
    form().setChecked(resources::lineBoxId(kBertLinesGroup, field, bit), false);
}

// The lines, frames and waveform go to the encoder at once; the dialog stays open. A list
// without a selection (a stored value the list does not offer) keeps the stored value. A module
// without frame boxes sends on every frame and keeps no frame mask. The network ID is only kept:
// a field that is not a hex number refuses the whole "Apply" before anything is sent, and an
// empty one keeps the ID the record has.
void BertModuleEditor::apply() {
    const ui::Form& editor = form();
    ModuleSettings& module = record();
    const std::string networkId = module_.networkId ? editor.text(kNetworkIdId) : std::string();
    if (!hexDigitsOnly(networkId)) {
        host().messageBox(this, "Network ID must be up to 4 hex digits (0-9, A-F).",
                          "Invalid Network ID", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return;
    }
    BertModuleValues values;
    values.bertLinesField1 =
        keptBits(VideoField::One, lineBoxMask(editor, kBertLinesGroup, VideoField::One));
    values.bertLinesField2 =
        keptBits(VideoField::Two, lineBoxMask(editor, kBertLinesGroup, VideoField::Two));
    module.BERTLinesField1 = maskText(values.bertLinesField1);
    module.BERTLinesField2 = maskText(values.bertLinesField2);
    if (module_.frameBoxes) {
        values.bertFrames = frameBoxMask(editor, kBertFramesGroup);
        module.BERTFrames = maskText(values.bertFrames);
    }

    const int amplitude = editor.selection(kAmplitudeListId);
    values.amplitude =
        amplitude >= 0 ? static_cast<std::uint32_t>(amplitude) : parseHex(module.amplitude.view());
    const int start = editor.selection(kStartTimeListId);
    values.startTime = start >= 0 ? startCount(module, start)
                                  : static_cast<int>(parseBase0(module.startTime.view()));
    send(bertModuleApply(module_, values));
    module.amplitude = lowerHex(values.amplitude);
    module.startTime = std::to_string(values.startTime);
    if (!networkId.empty()) {
        module.networkID = "0x" + networkId;
    }
}

// The WST and IDL modules take their exit wait before the streams get the waveform.
void BertModuleEditor::exit() {
    if (!module_.endBeforeCopy) {
        copyWaveformIntoStreams();
    }
    send(bertModuleExit(module_));
    if (module_.endBeforeCopy) {
        copyWaveformIntoStreams();
    }
    end(kExited);
}

// The module's streams take its waveform: the amplitude as "0X" and its hex digits, the start
// count as the module holds it or (WST, IDL, WINK) as "0X" and its digits. A stream's fields keep
// what fits them.
void BertModuleEditor::copyWaveformIntoStreams() {
    const ModuleSettings& module = record();
    const std::string amplitude = "0X" + std::string(hexDigits(module.amplitude.view()));
    const std::string startTime = module_.startTimeWithPrefix
                                      ? "0X" + std::string(hexDigits(module.startTime.view()))
                                      : module.startTime.str();
    for (StreamSettings& stream : session_.params.streams) {
        if ((stream.streamType & module_.waveformStreams) != 0) {
            stream.amplitude = amplitude;
            stream.startTime = startTime;
        }
    }
}

void openBertModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                          const BertModule& module) {
    transmit(host, &owner, session.sender, module.title, {bertModuleSetup(module)});
    BertModuleEditor editor(session, module);
    host.runModal(editor, &owner);
    transmit(host, &owner, session.sender, module.title, {bertModuleEndSetup(module)});
}

}  // namespace kvx
