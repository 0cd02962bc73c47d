#include "dialogs/waveform_module.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogs/editor_operations.h"
#include "dialogs/general_encoder.h"
#include "dialogs/transmit.h"
#include "protocol/command_editor_writer.h"
#include "protocol/conversions.h"
#include "resources/editor_parts.h"
#include "resources/waveform_module_template.h"

namespace kvx {

namespace {

using resources::kWaveformAmplitudeId;
using resources::kWaveformStartTimeId;
using resources::kWindowLines;

// Lines below this one carry the encoder's own signals: no data is inserted there.
constexpr int kFirstInsertableLine = 6;

// A hex text without its "0x" or "0X".
std::string_view hexDigits(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    return text;
}

std::string lowerHex(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

// The record keeps the 625-line nominal start time in two characters more than the field the
// start-time list reads. A text that does not fit is written again with as many significant
// digits as fit, so that the list keeps its value instead of a cut text ("000010.65" would read
// as 10).
std::string fittedStartTime(std::string_view text, std::size_t room) {
    if (text.size() <= room) {
        return std::string(text);
    }
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    constexpr int kMostDigits = 15;
    for (int digits = kMostDigits; digits > 0; --digits) {
        std::array<char, 32> fitted{};
        std::snprintf(fitted.data(), fitted.size(), "%.*g", digits, value);
        const std::string_view shown(fitted.data());
        if (shown.size() <= room) {
            return std::string(shown);
        }
    }
    return std::string(text.substr(0, room));
}

constexpr WaveformEditorLines kBlockLines{
    .setup = [](const WaveformModule& module) -> std::optional<Transmission> {
        return waveformEditorSetup(module);
    },
    .endSetup = [](const WaveformModule& module) -> std::optional<Transmission> {
        return waveformEditorEndSetup(module);
    },
    .opening = [](const Session&,
                  const WaveformModule& module) { return waveformEditorOpening(module); },
    .apply = [](const Session&, const WaveformModule& module,
                const WaveformEditorValues& values) { return waveformEditorApply(module, values); },
    .exit = [](const Session&, const WaveformModule& module,
               const CommandPortWaveform&) { return waveformEditorExit(module); },
    .close = [](const Session&,
                const WaveformModule& module) { return waveformEditorClose(module); },
};

// The sample-data generator is switched off when the record opens; "Apply" puts it on its line
// in both fields.
constexpr WaveformEditorLines kCommandLines{
    .setup = [](const WaveformModule&) -> std::optional<Transmission> { return std::nullopt; },
    .endSetup = [](const WaveformModule&) -> std::optional<Transmission> { return std::nullopt; },
    .opening =
        [](const Session& session, const WaveformModule& module) {
            return commandModuleOpening(*commandModuleFor(module.kind), commandEditorLink(session),
                                        0, 0);
        },
    .apply =
        [](const Session& session, const WaveformModule& module,
           const WaveformEditorValues& values) {
            CommandModuleValues command;
            command.linesField1 = values.sampleLines;
            command.linesField2 = values.sampleLines;
            command.amplitude = values.amplitude;
            command.startTime = values.startTime;
            return commandModuleApply(*commandModuleFor(module.kind), commandEditorLink(session),
                                      command);
        },
    .exit =
        [](const Session& session, const WaveformModule& module,
           const CommandPortWaveform& streams) {
            return commandModuleExit(*commandModuleFor(module.kind), commandEditorLink(session),
                                     streams);
        },
    .close =
        [](const Session& session, const WaveformModule& module) {
            return commandModuleClose(*commandModuleFor(module.kind), commandEditorLink(session));
        },
};

}  // namespace

const WaveformEditorLines& waveformEditorLines(const Session& session,
                                               const WaveformModule& module) {
    const bool commands =
        session.protocol == WireProtocol::Commands && commandModuleFor(module.kind) != nullptr;
    return commands ? kCommandLines : kBlockLines;
}

WaveformModuleEditor::WaveformModuleEditor(Session& session, const WaveformModule& module)
    : ui::Dialog(resources::waveformModuleTemplate(module, session.params.encoder.line625 == 1)),
      session_(session),
      module_(module) {}

ModuleSettings& WaveformModuleEditor::record() {
    return *moduleSettingsFor(session_.params, module_.kind);
}

bool WaveformModuleEditor::line625() const {
    return session_.params.encoder.line625 == 1;
}

// The limits the lists are built from: the record's own, or in 625-line mode its 625-line forms
// for a module that keeps both.
ModuleSettings WaveformModuleEditor::waveformLimits() {
    ModuleSettings limits = record();
    if (!module_.waveform625 || !line625()) {
        return limits;
    }
    limits.nominalAmplitude = limits.nominalAmplitude625.view();
    limits.nominalStart = limits.nominalStart625.view();
    limits.minStart = limits.minStart625.view();
    limits.maxStart = limits.maxStart625.view();
    limits.actualNominalStart = fittedStartTime(limits.actualNominalStart625.view(),
                                                decltype(limits.actualNominalStart)::capacity);
    return limits;
}

void WaveformModuleEditor::send(const Transmission& transmission) {
    transmit(host(), this, session_.sender, module_.title, {transmission});
}

void WaveformModuleEditor::onInit() {
    labelSampleButtons();
    sampleMask_ = 0;
    send(waveformEditorLines(session_, module_).opening(session_, module_));
    ui::Form& editor = form();
    const ModuleSettings& module = record();
    const ModuleSettings limits = waveformLimits();
    FillAmplitudeList(editor, kWaveformAmplitudeId);
    FillStartTimeList(editor, kWaveformStartTimeId, limits);
    selectAmplitude(editor, kWaveformAmplitudeId, parseHex(module.amplitude.view()));
    selectStartTime(editor, kWaveformStartTimeId, limits,
                    static_cast<int>(parseBase0(module.startTime.view())));
}

// The buttons read the lines of the encoder's window; the sample-data generator can be driven
// only over the serial line or the modem.
void WaveformModuleEditor::labelSampleButtons() {
    ui::Form& editor = form();
    const std::uint32_t block = insertionBlock(session_.params.encoder);
    const bool serialLink = session_.link.transport() == TransportKind::Serial;
    for (int bit = 0; bit < kWindowLines; ++bit) {
        const std::string id = resources::waveformSampleId(bit);
        if (!editor.has(id)) {
            continue;
        }
        const int line = windowLine(line625(), block, VideoField::One, bit);
        editor.setLabel(id, "Line " + std::to_string(line));
        editor.setEnabled(id, serialLink && line >= kFirstInsertableLine);
    }
}

void WaveformModuleEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (int bit = 0; bit < kWindowLines; ++bit) {
        if (id == resources::waveformSampleId(bit)) {
            form().checkRadio(id);
            sampleMask_ = 1u << bit;
            return;
        }
    }
    if (id == resources::kWaveformNominalId) {
        selectNominal(form(), kWaveformAmplitudeId, kWaveformStartTimeId, waveformLimits());
    } else if (id == resources::kWaveformApplyId) {
        apply();
    } else if (id == resources::kWaveformExitId) {
        exit();
    }
}

// The close box leaves the encoder's block without handing the waveform to the streams.
void WaveformModuleEditor::onClose() {
    send(waveformEditorLines(session_, module_).close(session_, module_));
    end(kClosed);
}

// The waveform (and the sample line) go to the encoder at once and are kept in the module's
// record, which the module block sends when the operator saves. The dialog stays open. A list
// without a selection (a stored value the list does not offer) sends the stored value and keeps
// its text as it is.
void WaveformModuleEditor::apply() {
    const ui::Form& editor = form();
    ModuleSettings& module = record();
    WaveformEditorValues values;
    const int amplitude = editor.selection(kWaveformAmplitudeId);
    values.amplitude =
        amplitude >= 0 ? static_cast<std::uint32_t>(amplitude) : parseHex(module.amplitude.view());
    const int start = editor.selection(kWaveformStartTimeId);
    values.startTime = start >= 0 ? startCount(waveformLimits(), start)
                                  : static_cast<int>(parseBase0(module.startTime.view()));
    values.sampleLines = sampleMask_;
    send(waveformEditorLines(session_, module_).apply(session_, module_, values));
    if (amplitude >= 0) {
        module.amplitude = lowerHex(values.amplitude);
    }
    if (start >= 0) {
        // The record holds 7 characters: a start count beyond them (only a start range far
        // outside the encoder's gives one) is cut to that width.
        module.startTime = std::to_string(values.startTime);
    }
}

// The teletext module ends its block before its streams get the waveform; VITC hands it over
// first.
// In the command protocol the ports of the module's streams get the waveform on the encoder too.
void WaveformModuleEditor::exit() {
    const std::string amplitude = streamAmplitude();
    if (!module_.endBeforeCopy) {
        copyWaveformIntoStreams(amplitude);
    }
    send(waveformEditorLines(session_, module_)
             .exit(session_, module_,
                   {commandWaveformPorts(session_.params, moduleBit(module_.kind)), amplitude,
                    record().startTime.view()}));
    if (module_.endBeforeCopy) {
        copyWaveformIntoStreams(amplitude);
    }
    end(kExited);
}

// The amplitude as "0X" and its hex digits.
std::string WaveformModuleEditor::streamAmplitude() {
    return "0X" + std::string(hexDigits(record().amplitude.view()));
}

// The module's streams take its waveform. The stream record holds 7 characters: an amplitude
// stored without its "0x" and of six or seven digits is cut to them.
void WaveformModuleEditor::copyWaveformIntoStreams(const std::string& amplitude) {
    const ModuleSettings& module = record();
    for (StreamSettings& stream : session_.params.streams) {
        if ((stream.streamType & moduleBit(module_.kind)) != 0) {
            stream.amplitude = amplitude;
            stream.startTime = module.startTime.view();
        }
    }
}

void openWaveformModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                              const WaveformModule& module) {
    const WaveformEditorLines& lines = waveformEditorLines(session, module);
    if (const std::optional<Transmission> setup = lines.setup(module)) {
        transmit(host, &owner, session.sender, module.title, {*setup});
    }
    WaveformModuleEditor editor(session, module);
    host.runModal(editor, &owner);
    if (const std::optional<Transmission> endSetup = lines.endSetup(module)) {
        transmit(host, &owner, session.sender, module.title, {*endSetup});
    }
}

}  // namespace kvx
