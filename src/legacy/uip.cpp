#include "legacy/uip.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/editor_operations.h"
#include "dialogs/serial_port.h"
#include "dialogs/transmit.h"
#include "legacy/record_view.h"
#include "protocol/conversions.h"
#include "resources/editor_parts.h"
#include "resources/uip_templates.h"
#include "resources/waveform_module_template.h"

namespace kvx::legacy {

namespace {

using resources::kFramesGroup;
using resources::kLinesGroup;
using resources::kUipLines;
using resources::kWaveformAmplitudeId;
using resources::kWaveformStartTimeId;

// Bits 0-15: lines 10 to 25.
constexpr std::uint32_t kUipLineMask = (1u << kUipLines) - 1;

// The sources of the "Source" group: the serial inputs and "no source".
constexpr std::array<int, 5> kUipSources{DataSource::PORTA, DataSource::PORTB, DataSource::PORTC,
                                         DataSource::MODEM, DataSource::None};

constexpr std::array<VideoField, 2> kFields{VideoField::One, VideoField::Two};

// A UIP line mask as the records hold it: "0X%04X".
std::string lineMaskText(std::uint32_t mask) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0X%04X", static_cast<unsigned>(mask));
    return std::string(text.data());
}

// An amplitude byte or a start count as the UIP records keep them: "0x" and hexadecimal digits,
// read alike by the encoder, which takes the live lines' bare hexadecimal, and by every reader
// of the records that goes by the prefix.
std::string hexText(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

// What a stream takes along when it moves to another port: its data mode, waveform and header.
// The port's own settings (its LAN port, serial settings and network settings) stay.
void moveStream(const PortRecord& from, PortRecord& to) {
    to.mode = from.mode;
    to.amplitude = from.amplitude;
    to.start = from.start;
    to.waveform = from.waveform;
    to.headerSize = from.headerSize;
    to.lineLength = from.lineLength;
    to.header = from.header;
    to.headerBytes = from.headerBytes;
    to.dataChannel = from.dataChannel;
    to.group = from.group;
    to.kelvrafec = from.kelvrafec;
}

}  // namespace

std::optional<int> uipWindowBit(bool line625, std::uint32_t block, VideoField field, int bit) {
    // A block far beyond the encoder's puts the window's first line anywhere in the 32-bit
    // range: the distance is taken in 64 bits.
    const std::int64_t windowBit = static_cast<std::int64_t>(uipLine(line625, field, bit)) -
                                   firstWindowLine(line625, block, field);
    if (windowBit < 0 || windowBit >= resources::kWindowLines) {
        return std::nullopt;
    }
    return static_cast<int>(windowBit);
}

// ---------------------------------------------------------------------------------------------
// UIP Stream Configuration

UipStreamEditor::UipStreamEditor(Session& session, LegacyRecords& records)
    : ui::Dialog(resources::uipStreamTemplate()), session_(session), records_(records) {}

PortRecord* UipStreamEditor::portOf(int source) {
    for (std::size_t port = 0; port < kPortCount; ++port) {
        if (dataSourceOfPort(port) == source) {
            return &records_.ports[port];
        }
    }
    return nullptr;
}

bool UipStreamEditor::line625() const {
    return session_.params.encoder.line625 == 1;
}

std::optional<int> UipStreamEditor::windowBit(VideoField field, int bit) const {
    return uipWindowBit(line625(), insertionBlock(session_.params.encoder), field, bit);
}

void UipStreamEditor::onInit() {
    int& current = session_.editors.currentSource;
    if (current < DataSource::None || current >= DataSource::kCount) {
        current = DataSource::None;
    }
    openingSource_ = current;
    toParameters(records_, view());
    ui::Form& editor = form();
    const PortRecord* opening = portOf(current);
    // A port that runs another module's stream has no UIP lines to show: its masks number the
    // insertion window's lines.
    newStream_ = opening == nullptr || opening->streamType != kUipStreamType;
    showSource(editor, current);
    editor.setText(resources::kPriorityId,
                   std::to_string(newStream_ ? proposedPriority(view()) : opening->priority));
    openingPriority_ = parseDecimal(editor.text(resources::kPriorityId));
    field1_ = newStream_ ? 0 : parseHex(opening->field1Lines.view()) & kUipLineMask;
    field2_ = newStream_ ? 0 : parseHex(opening->field2Lines.view()) & kUipLineMask;
    showLines();
    showFrameMask(editor, kFramesGroup, newStream_ ? kAllFrames : parseHex(opening->frames.view()));
}

void UipStreamEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (const int source : kUipSources) {
        if (id == resources::sourceButtonId(source)) {
            chooseSource(source);
            return;
        }
    }
    if (id == resources::kConfigurePortId) {
        configurePort();
    } else if (id == resources::setAllId(kLinesGroup)) {
        setAllLines();
    } else if (id == resources::clearAllId(kLinesGroup)) {
        clearAllLines();
    } else if (id == resources::setAllId(kFramesGroup)) {
        showFrameMask(form(), kFramesGroup, kAllFrames);
    } else if (id == resources::clearAllId(kFramesGroup)) {
        showFrameMask(form(), kFramesGroup, 0);
    } else if (id == resources::kUipGeneralId) {
        openUipGeneralEditor(host(), *this, session_, records_);
    } else if (id == resources::kApplyId) {
        apply();
    } else if (id == resources::kCancelId) {
        end(kCancelled);
    } else {
        for (const VideoField field : kFields) {
            for (int bit = 0; bit < kUipLines; ++bit) {
                if (id == resources::uipLineBoxId(field, bit)) {
                    clickLine(field, bit);
                    return;
                }
            }
        }
    }
}

void UipStreamEditor::showLines() {
    for (const VideoField field : kFields) {
        for (int bit = 0; bit < kUipLines; ++bit) {
            form().setChecked(resources::uipLineBoxId(field, bit),
                              ((mask(field) >> bit) & 1u) != 0);
        }
    }
}

// A source the shared rules offer a stream editor without a test source: a free serial input of a
// serial encoder that is not the caption output port, the stream's own, or "no source".
void UipStreamEditor::chooseSource(int source) {
    if (sourceOffered(view(), source, openingSource_, false)) {
        session_.editors.currentSource = source;
    }
    showSource(form(), currentSource());
}

// The shared dialog works on the parameters: the records go in before and come back after it.
void UipStreamEditor::configurePort() {
    toParameters(records_, view());
    SerialPortConfigurationDialog port(view(), currentSource(), kUipStreamType);
    host().runModal(port, this);
    fromParameters(view(), records_);
}

// Whether a caption stream or the auxiliary input holds UIP line `bit` of `field`: the shared
// test on the window bit of that line, with its message when `show` is set.
bool UipStreamEditor::lineHeld(VideoField field, int bit, bool show) {
    const std::optional<int> windowed = windowBit(field, bit);
    return windowed && CheckStreamLineConflict(host(), this, view(), field, *windowed, show) != 0;
}

void UipStreamEditor::clickLine(VideoField field, int bit) {
    const std::uint32_t line = 1u << bit;
    const std::string box = resources::uipLineBoxId(field, bit);
    if ((mask(field) & line) != 0) {
        mask(field) &= ~line;
        form().setChecked(box, false);
        return;
    }
    if (lineHeld(field, bit, true)) {
        form().setChecked(box, false);
        return;
    }
    mask(field) |= line;
    form().setChecked(box, true);
}

// Every line of both fields that no other use holds; the boxes then show exactly those.
void UipStreamEditor::setAllLines() {
    for (const VideoField field : kFields) {
        mask(field) = 0;
        for (int bit = 0; bit < kUipLines; ++bit) {
            if (!lineHeld(field, bit, false)) {
                mask(field) |= 1u << bit;
            }
        }
    }
    showLines();
}

void UipStreamEditor::clearAllLines() {
    field1_ = 0;
    field2_ = 0;
    showLines();
}

// The first line of the stream that another use holds (a record the encoder reported, or a
// caption stream set up since the box was checked) is refused: its message is shown and its box
// cleared, and the operator decides again.
bool UipStreamEditor::refuseHeldLine() {
    for (const VideoField field : kFields) {
        for (int bit = 0; bit < kUipLines; ++bit) {
            if (((mask(field) >> bit) & 1u) != 0 && lineHeld(field, bit, true)) {
                mask(field) &= ~(1u << bit);
                form().setChecked(resources::uipLineBoxId(field, bit), false);
                return true;
            }
        }
    }
    return false;
}

bool UipStreamEditor::confirm(std::string_view text, std::string_view caption) {
    return host().messageBox(this, text, caption, ui::MessageButtons::YesNo,
                             ui::MessageIcon::Warning) == ui::MessageAnswer::Yes;
}

// The shared stream editors' order of checks; a "No" or a refusal leaves the dialog open and every
// record as it was.
void UipStreamEditor::apply() {
    const std::uint32_t frames = frameBoxMask(form(), kFramesGroup);
    const int source = currentSource();
    if (source == DataSource::None &&
        !confirm("Warning : No Data Source Selected\nDo you wish to continue?", "No Data Source")) {
        return;
    }
    const std::string priorityText = form().text(resources::kPriorityId);
    if (priorityText.empty() || priorityText[0] < '0' || priorityText[0] > '9') {
        host().messageBox(this, "Error : Priority is not in the 0-9 range.", "Invalid Priority",
                          ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return;
    }
    if (source != DataSource::None) {
        if (refuseHeldLine()) {
            return;
        }
        if (frames == 0 &&
            !confirm("Warning : No Frames Enabled\nDo you wish to continue?", "No Frames")) {
            return;
        }
        if (field1_ == 0 && field2_ == 0 &&
            !confirm("Warning : No Lines Enabled\nDo you wish to continue?", "No Lines")) {
            return;
        }
    }
    store(parseDecimal(priorityText), frames);
    end(kStored);
}

// The stream leaves its opening port when its source changed, the priorities of the other streams
// make room for its new one, and the port of its source takes it; with no source it is gone.
void UipStreamEditor::store(int priority, std::uint32_t frames) {
    const int source = currentSource();
    toParameters(records_, view());
    PortRecord* opening = portOf(openingSource_);
    if (openingSource_ != source && opening != nullptr) {
        opening->streamType = 0;
        streamSettingsFor(view(), openingSource_).streamType = 0;
    }
    if (priority != openingPriority_) {
        RenumberPriorities(view(), source, priority, openingPriority_);
        for (std::size_t port = 0; port < kPortCount; ++port) {
            if (records_.ports[port].streamType != 0) {
                records_.ports[port].priority =
                    streamSettingsFor(view(), dataSourceOfPort(port)).priority;
            }
        }
    }
    PortRecord* target = portOf(source);
    if (target == nullptr) {
        return;
    }
    if (newStream_) {
        const ModuleGeneral& uip = records_.module(LegacyModule::UIP);
        target->amplitude = uip.amplitude;
        target->start = uip.startTime;
        target->waveform = uip.waveform;
    } else if (target != opening) {
        moveStream(*opening, *target);
    }
    target->priority = priority;
    target->field1Lines = lineMaskText(field1_);
    target->field2Lines = lineMaskText(field2_);
    target->frames = maskText(frames);
    target->streamType = kUipStreamType;
}

void openUipStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                         LegacyRecords& records, std::size_t port) {
    session.editors.currentSource = port < kPortCount ? dataSourceOfPort(port) : DataSource::None;
    UipStreamEditor editor(session, records);
    host.runModal(editor, &owner);
}

// ---------------------------------------------------------------------------------------------
// UIP General Configuration

UipGeneralEditor::UipGeneralEditor(Session& session, LegacyRecords& records)
    : ui::Dialog(resources::uipGeneralTemplate()), session_(session), records_(records) {}

// The UIP record's start range and nominal values in the shape the shared lists read.
ModuleSettings UipGeneralEditor::waveformLimits() const {
    const ModuleGeneral& uip = records_.module(LegacyModule::UIP);
    ModuleSettings limits;
    limits.nominalAmplitude = uip.nominalAmplitude;
    limits.nominalStart = uip.nominalStart;
    limits.minStart = uip.minStart;
    limits.maxStart = uip.maxStart;
    limits.actualNominalStart = uip.actualNominalStart;
    return limits;
}

void UipGeneralEditor::send(const Transmission& transmission) {
    transmit(host(), this, session_.sender, dialogTemplate().title, {transmission});
}

void UipGeneralEditor::onInit() {
    const ModuleGeneral& uip = record();
    const std::uint32_t heldField1 = parseHex(uip.BERTLinesField1.view());
    send(commandModuleOpening(kUipCommands, commandEditorLink(session_), heldField1,
                              parseHex(uip.BERTLinesField2.view())));
    ui::Form& editor = form();
    const ModuleSettings limits = waveformLimits();
    FillAmplitudeList(editor, kWaveformAmplitudeId);
    FillStartTimeList(editor, kWaveformStartTimeId, limits);
    selectAmplitude(editor, kWaveformAmplitudeId, parseHex(uip.amplitude.view()));
    selectStartTime(editor, kWaveformStartTimeId, limits,
                    static_cast<int>(parseBase0(uip.startTime.view())));
    sample_.reset();
    for (int bit = 0; bit < kUipLines; ++bit) {
        if (heldField1 == 1u << bit) {
            editor.checkRadio(resources::uipSampleId(bit));
        }
    }
}

void UipGeneralEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    for (int bit = 0; bit < kUipLines; ++bit) {
        if (id == resources::uipSampleId(bit)) {
            form().checkRadio(id);
            sample_ = 1u << bit;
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

// The close box leaves the record without handing the waveform to the streams.
void UipGeneralEditor::onClose() {
    send(commandModuleClose(kUipCommands, commandEditorLink(session_)));
    end(kClosed);
}

// The sample line (or, while none was chosen, the lines held), the waveform's name and the
// waveform go to the encoder at once; the dialog stays open. A list without a selection (a stored
// value the list does not offer) sends the stored value and keeps its text as it is.
void UipGeneralEditor::apply() {
    const ui::Form& editor = form();
    ModuleGeneral& uip = record();
    CommandModuleValues values;
    values.linesField1 = sample_.value_or(parseHex(uip.BERTLinesField1.view()));
    values.linesField2 = sample_.value_or(parseHex(uip.BERTLinesField2.view()));
    const int amplitude = editor.selection(kWaveformAmplitudeId);
    values.amplitude =
        amplitude >= 0 ? static_cast<std::uint32_t>(amplitude) : parseHex(uip.amplitude.view());
    const int start = editor.selection(kWaveformStartTimeId);
    values.startTime = start >= 0 ? startCount(waveformLimits(), start)
                                  : static_cast<int>(parseBase0(uip.startTime.view()));
    values.waveName = uip.waveform.view();
    send(commandModuleApply(kUipCommands, commandEditorLink(session_), values));
    if (sample_) {
        uip.BERTLinesField1 = lineMaskText(values.linesField1);
        uip.BERTLinesField2 = lineMaskText(values.linesField2);
    }
    if (amplitude >= 0) {
        uip.amplitude = hexText(values.amplitude);
    }
    if (start >= 0) {
        uip.startTime = hexText(static_cast<std::uint32_t>(values.startTime));
    }
}

// Every UIP stream takes the module's waveform, in the records and on the encoder. A record that
// holds no waveform (the encoder never reported one and none was applied) gives the streams
// nothing, so that no stream loses its own.
void UipGeneralEditor::exit() {
    const ModuleGeneral& uip = record();
    CommandPortWaveform waveform{{}, uip.amplitude.view(), uip.startTime.view()};
    if (!uip.amplitude.empty() && !uip.startTime.empty()) {
        for (std::size_t port = 0; port < kPortCount; ++port) {
            PortRecord& record = records_.ports[port];
            if (record.streamType == kUipStreamType) {
                record.amplitude = uip.amplitude;
                record.start = uip.startTime;
                waveform.ports.push_back(portNames[port]);
            }
        }
    }
    send(commandModuleExit(kUipCommands, commandEditorLink(session_), waveform));
    end(kExited);
}

void openUipGeneralEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                          LegacyRecords& records) {
    UipGeneralEditor editor(session, records);
    host.runModal(editor, &owner);
}

}  // namespace kvx::legacy
