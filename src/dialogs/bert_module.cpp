#include "dialogs/bert_module.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "dialogs/editor_operations.h"
#include "dialogs/general_encoder.h"
#include "dialogs/transmit.h"
#include "protocol/command_editor_writer.h"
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

// The editor's live lines in one protocol. The block protocol brackets the editor with "Setup"
// and "EndSetup" and holds the module's block open inside; the command protocol opens the
// module's record with its "^" line alone, sends the network ID with the values, and on "Exit"
// also writes the waveform into the port records of the module's streams.
struct BertModuleLines {
    // Before the editor opens and after it has closed.
    std::optional<Transmission> (*setup)(const BertModule& module);
    std::optional<Transmission> (*endSetup)(const BertModule& module);
    Transmission (*opening)(const Session& session, const BertModule& module,
                            const ModuleSettings& record);
    Transmission (*apply)(const Session& session, const BertModule& module,
                          const ModuleSettings& record, const BertModuleValues& values);
    Transmission (*exit)(const Session& session, const BertModule& module,
                         const CommandPortWaveform& streams);
    Transmission (*close)(const Session& session, const BertModule& module);
};

constexpr BertModuleLines kBlockLines{
    .setup = [](const BertModule& module) -> std::optional<Transmission> {
        return bertModuleSetup(module);
    },
    .endSetup = [](const BertModule& module) -> std::optional<Transmission> {
        return bertModuleEndSetup(module);
    },
    .opening =
        [](const Session&, const BertModule& module, const ModuleSettings& record) {
            return bertModuleOpening(module, record.BERTLinesField1.view(),
                                     record.BERTLinesField2.view());
        },
    .apply = [](const Session&, const BertModule& module, const ModuleSettings&,
                const BertModuleValues& values) { return bertModuleApply(module, values); },
    .exit = [](const Session&, const BertModule& module,
               const CommandPortWaveform&) { return bertModuleExit(module); },
    .close = [](const Session&, const BertModule& module) { return bertModuleClose(module); },
};

constexpr BertModuleLines kCommandLines{
    .setup = [](const BertModule&) -> std::optional<Transmission> { return std::nullopt; },
    .endSetup = [](const BertModule&) -> std::optional<Transmission> { return std::nullopt; },
    .opening =
        [](const Session& session, const BertModule& module, const ModuleSettings& record) {
            return commandModuleOpening(*commandModuleFor(module.kind), commandEditorLink(session),
                                        parseHex(record.BERTLinesField1.view()),
                                        parseHex(record.BERTLinesField2.view()));
        },
    .apply =
        [](const Session& session, const BertModule& module, const ModuleSettings& record,
           const BertModuleValues& values) {
            CommandModuleValues command;
            command.linesField1 = values.bertLinesField1;
            command.linesField2 = values.bertLinesField2;
            command.frames = values.bertFrames;
            command.amplitude = values.amplitude;
            command.startTime = values.startTime;
            command.networkId = record.networkID.view();
            return commandModuleApply(*commandModuleFor(module.kind), commandEditorLink(session),
                                      command);
        },
    .exit =
        [](const Session& session, const BertModule& module, const CommandPortWaveform& streams) {
            return commandModuleExit(*commandModuleFor(module.kind), commandEditorLink(session),
                                     streams);
        },
    .close =
        [](const Session& session, const BertModule& module) {
            return commandModuleClose(*commandModuleFor(module.kind), commandEditorLink(session));
        },
};

// Every module with BERT lines has its record in both protocols.
const BertModuleLines& linesFor(const Session& session) {
    return session.protocol == WireProtocol::Commands ? kCommandLines : kBlockLines;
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
    send(linesFor(session_).opening(session_, module_, module));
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
    send(linesFor(session_).close(session_, module_));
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
    if (!networkId.empty()) {
        module.networkID = "0x" + networkId;
    }
    send(linesFor(session_).apply(session_, module_, module, values));
    module.amplitude = lowerHex(values.amplitude);
    module.startTime = std::to_string(values.startTime);
}

// The WST and IDL modules take their exit wait before the streams get the waveform.
// In the command protocol the ports of the module's streams get the waveform on the encoder too.
void BertModuleEditor::exit() {
    const StreamWaveform waveform = streamWaveform();
    if (!module_.endBeforeCopy) {
        copyWaveformIntoStreams(waveform);
    }
    send(linesFor(session_).exit(session_, module_,
                                 {commandWaveformPorts(session_.params, module_.waveformStreams),
                                  waveform.amplitude, waveform.startTime}));
    if (module_.endBeforeCopy) {
        copyWaveformIntoStreams(waveform);
    }
    end(kExited);
}

// What the module's streams take: the amplitude as "0X" and its hex digits, the start count as
// the module holds it or (WST, IDL, WINK) as "0X" and its digits.
BertModuleEditor::StreamWaveform BertModuleEditor::streamWaveform() {
    const ModuleSettings& module = record();
    return {"0X" + std::string(hexDigits(module.amplitude.view())),
            module_.startTimeWithPrefix ? "0X" + std::string(hexDigits(module.startTime.view()))
                                        : module.startTime.str()};
}

// A stream's fields keep what fits them.
void BertModuleEditor::copyWaveformIntoStreams(const StreamWaveform& waveform) {
    for (StreamSettings& stream : session_.params.streams) {
        if ((stream.streamType & module_.waveformStreams) != 0) {
            stream.amplitude = waveform.amplitude;
            stream.startTime = waveform.startTime;
        }
    }
}

void openBertModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                          const BertModule& module) {
    if (const std::optional<Transmission> setup = linesFor(session).setup(module)) {
        transmit(host, &owner, session.sender, module.title, {*setup});
    }
    BertModuleEditor editor(session, module);
    host.runModal(editor, &owner);
    if (const std::optional<Transmission> endSetup = linesFor(session).endSetup(module)) {
        transmit(host, &owner, session.sender, module.title, {*endSetup});
    }
}

}  // namespace kvx
