/*
 * Helpers shared by the parameter editors: they turn insertion blocks into video line numbers,
 * turn line and frame check boxes into bit masks and back, find which owner already holds a line,
 * read and redisplay range-checked number fields, fill the amplitude and start-time lists, and set
 * a stream's defaults, data source and priority. Each function works on a ui::Form through control
 * ids built from a group, field and bit, or on a Parameters passed by reference, and keeps no
 * state between calls. The conflict checks produce a message first, and the Check* wrappers turn
 * it into a message box and -1.
 */
#include "dialogs/editor_operations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocol/conversions.h"
#include "resources/editor_parts.h"

namespace kvx {

namespace {

using resources::kWindowLines;

// Lines below this one carry the encoder's own signals: no data is inserted there.
constexpr int kFirstInsertableLine = 6;

// Adjacent start counts are one sample, 0.07407 µs, apart.
constexpr double kSampleStepUs = 0.07407;
// An encoder line holds fewer samples than this; a start range beyond it is not the encoder's
// and is not listed further.
constexpr int kMaxStartEntries = 2048;

constexpr std::array<VideoField, 2> kFields{VideoField::One, VideoField::Two};

// Always returns -1, so a caller can return its result as the conflict code directly.
int showConflict(ui::Host& host, ui::Dialog* owner, std::string_view message) {
    host.messageBox(owner, message, "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
    return -1;
}

std::string formatted(const char* format, double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return std::string(text.data());
}

// Byte to percent of 255 with one decimal: byte 128 gives 50.196, shown as "50.2".
// FillAmplitudeList and selectAmplitude both use this text, so a selection finds its entry by
// matching text.
std::string amplitudeText(std::uint32_t value) {
    return formatted("%2.1f", static_cast<double>(value) * 100.0 / 255.0);
}

// A module's start settings: counts read with base by prefix, the nominal time as a decimal
// fraction.
struct StartRange {
    int minStart;
    int nominalStart;
    int maxStart;
    // Start time in µs at count nominalStart; startText measures every other count from it.
    double actualNominalStart;
};

// Parsed again on each call, so the list entries, the selection and startCount agree only while
// the module's strings stay unchanged. strtod yields 0 for text that is not a number.
StartRange startRange(const ModuleSettings& module) {
    return {static_cast<int>(parseBase0(module.minStart.view())),
            static_cast<int>(parseBase0(module.nominalStart.view())),
            static_cast<int>(parseBase0(module.maxStart.view())),
            std::strtod(module.actualNominalStart.c_str(), nullptr)};
}

// Time = nominal time + (count - nominalStart) * step. With a nominal time of 10.50 at count 140,
// count 142 gives 10.50 + 2 * 0.07407 = 10.648, shown as "10.65".
std::string startText(const StartRange& range, long long count) {
    return formatted("%5.2f", range.actualNominalStart +
                                  static_cast<double>(count - range.nominalStart) * kSampleStepUs);
}

// A streamType of 0 marks a source record with no stream.
bool carriesStream(const StreamSettings& record) {
    return record.streamType != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Line windows

std::string insertBlockText(bool line625, std::uint32_t block) {
    // In 525-line mode any block above 30 is treated as 30.
    if (!line625) {
        block = std::min(block, kLastBlock525);
    }
    // Each block moves the window down 8 lines. In 625-line mode block 1 gives "13-30 & 326-343".
    // In 525-line mode block 2 gives "26-41".
    const auto line = [block](std::uint32_t offset) {
        return std::to_string(static_cast<std::int32_t>(8u * block + offset));
    };
    if (line625) {
        return line(5) + "-" + line(22) + " & " + line(318) + "-" + line(335);
    }
    return line(10) + "-" + line(25);
}

void labelLineBoxes(ui::Form& form, std::string_view group, bool line625, std::uint32_t block) {
    for (const VideoField field : kFields) {
        for (int bit = 0; bit < kWindowLines; ++bit) {
            const std::string id = resources::lineBoxId(group, field, bit);
            if (!form.has(id)) {
                continue;
            }
            const int line = windowLine(line625, block, field, bit);
            form.setLabel(id, "Line " + std::to_string(line));
            form.setEnabled(id, line >= kFirstInsertableLine);
        }
    }
}

std::uint32_t lineBoxMask(const ui::Form& form, std::string_view group, VideoField field) {
    std::uint32_t mask = 0;
    for (int bit = 0; bit < kWindowLines; ++bit) {
        const std::string id = resources::lineBoxId(group, field, bit);
        if (form.has(id) && form.checked(id)) {
            // The bit is the box's position in the window, not its line number.
            mask |= 1u << bit;
        }
    }
    return mask;
}

void showLineMask(ui::Form& form, std::string_view group, VideoField field, std::uint32_t mask) {
    for (int bit = 0; bit < kWindowLines; ++bit) {
        const std::string id = resources::lineBoxId(group, field, bit);
        if (form.has(id)) {
            // Every box the group has is written, so ticks left from a previous mask are cleared.
            form.setChecked(id, ((mask >> bit) & 1u) != 0);
        }
    }
}

std::uint32_t frameBoxMask(const ui::Form& form, std::string_view group) {
    std::uint32_t mask = 0;
    for (int frame = 0; frame < resources::kFrames; ++frame) {
        // Bit n is frame box n. Unlike the line boxes, all kFrames boxes are read without a has()
        // test.
        if (form.checked(resources::frameBoxId(group, frame))) {
            mask |= 1u << frame;
        }
    }
    return mask;
}

void showFrameMask(ui::Form& form, std::string_view group, std::uint32_t mask) {
    for (int frame = 0; frame < resources::kFrames; ++frame) {
        form.setChecked(resources::frameBoxId(group, frame), ((mask >> frame) & 1u) != 0);
    }
}

std::string maskText(std::uint32_t mask) {
    std::array<char, 16> text{};
    // For example, 0x3FFFFFFF gives "0X3FFFFFFF": ten characters, which fit the 16-byte buffer.
    std::snprintf(text.data(), text.size(), "0X%08X", static_cast<unsigned>(mask));
    return std::string(text.data());
}

// ---------------------------------------------------------------------------------------------
// Who owns a line

std::optional<std::string_view> auxLineConflict(const Parameters& params, VideoField field,
                                                int bit) {
    // The first owner found wins, so the message names that owner. Streams are tested first, then
    // NABTS BERT, VITC (field 1 only at this point), WST BERT, VITC (field 2 only), then WST X31 /
    // IETF BERT.
    for (const StreamSettings& record : params.streams) {
        if (carriesStream(record) && streamLines(record, field).has(bit)) {
            return "Line number currently in use by an encoder stream";
        }
    }
    if (bertLines(moduleSettingsFor(params, ModuleKind::NDBS), field).has(bit)) {
        return "Line number currently used for NABTS BERT data";
    }
    if (field == VideoField::One && vitcLines(params).has(bit)) {
        return "Line number currently used for VITC data";
    }
    if (bertLines(moduleSettingsFor(params, ModuleKind::WDBS), field).has(bit)) {
        return "Line number currently used for WST BERT data";
    }
    if (field == VideoField::Two && vitcLines(params).has(bit)) {
        return "Line number currently used for VITC data";
    }
    if (bertLines(moduleSettingsFor(params, ModuleKind::WDBS2), field).has(bit)) {
        return "Line number currently used for WST X31 / IETF BERT data";
    }
    return std::nullopt;
}

int CheckAuxLineConflict(ui::Host& host, ui::Dialog* owner, const Parameters& params,
                         VideoField field, int bit) {
    const auto conflict = auxLineConflict(params, field, bit);
    // 0 means the line is free.
    return conflict ? showConflict(host, owner, *conflict) : 0;
}

std::optional<std::string_view> streamLineConflict(const Parameters& params, VideoField field,
                                                   int bit) {
    for (int source = DataSource::None; source <= DataSource::MODEM; ++source) {
        const StreamSettings& record = streamSettingsFor(params, source);
        // Only streams of the caption module block the line. Streams of other modules may share
        // it.
        if (record.streamType == moduleBit(ModuleKind::CAP) &&
            streamLines(record, field).has(bit)) {
            return "Line number currently in use a caption stream";
        }
    }
    if (auxiliaryLines(params.encoder, field).has(bit)) {
        return "Line number currently used for an auxillary line";
    }
    // VITC lines block the bit in both fields, because vitcLines takes no field.
    if (vitcLines(params).has(bit)) {
        return "Line number currently used VITC data";
    }
    return std::nullopt;
}

int CheckStreamLineConflict(ui::Host& host, ui::Dialog* owner, const Parameters& params,
                            VideoField field, int bit, bool show) {
    const auto conflict = streamLineConflict(params, field, bit);
    if (!conflict) {
        return 0;
    }
    // With show unset, the caller can test a line without a message box.
    return show ? showConflict(host, owner, *conflict) : -1;
}

// ---------------------------------------------------------------------------------------------
// Number fields

std::uint32_t ReadRangedNumber(ui::Dialog& dialog, std::string_view fieldId, std::uint32_t low,
                               std::uint32_t high, std::uint32_t previous, unsigned base,
                               std::string_view name, std::string_view caption, int* length) {
    constexpr std::size_t kMaxRead = 79;
    ui::Form& form = dialog.form();
    // At most 79 characters are read, and `length` reports the length after this cut.
    const std::string text = form.text(fieldId).substr(0, kMaxRead);
    if (length != nullptr) {
        *length = static_cast<int>(text.size());
    }
    if (text.empty()) {
        // An empty field returns previous without rewriting the field or showing a message.
        return previous;
    }
    const TypedNumber typed = parseTypedNumber(text, base);
    std::uint32_t value = typed.value;
    // Trailing text after the number: the field shows previous again and previous goes on to the
    // range test. With range 1..99 and previous 5, "12x" returns 5.
    if (typed.stop != text.size()) {
        ShowNumber(form, fieldId, previous, high, base);
        value = previous;
    }
    if (value >= low && value <= high) {
        return value;
    }
    // If previous is out of range too, low is used. With range 1..99 and previous 5, typing "150"
    // shows 5 and the message "NAME must be in range 1 through 99.".
    const std::uint32_t replacement = previous >= low && previous <= high ? previous : low;
    ShowNumber(form, fieldId, replacement, high, base);
    const std::string message = std::string(name) + " must be in range " + std::to_string(low) +
                                " through " + std::to_string(high) + ".";
    dialog.host().messageBox(&dialog, message, caption, ui::MessageButtons::Ok,
                             ui::MessageIcon::None);
    return replacement;
}

void ShowNumber(ui::Form& form, std::string_view fieldId, std::uint32_t value, std::uint32_t high,
                unsigned base) {
    if (base != 16) {
        form.setText(fieldId, std::to_string(value));
        return;
    }
    if (high == 0) {
        form.setText(fieldId, "");
        return;
    }
    int digits = 0;
    // One hex digit per 4 bits of high: a high of 0x3FF gives 3 digits, so a value of 0x1A is
    // shown as "01A".
    for (std::uint32_t rest = high; rest != 0; rest >>= 4) {
        ++digits;
    }
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, static_cast<unsigned>(value));
    form.setText(fieldId, text.data());
}

// ---------------------------------------------------------------------------------------------
// Amplitude and start-time lists

void FillAmplitudeList(ui::Form& form, std::string_view listId) {
    constexpr std::uint32_t kEntries = 255;
    // The list is cleared first, so filling it again does not duplicate entries.
    form.clearItems(listId);
    // Entries cover bytes 0 to 254, so byte 255 has no entry.
    for (std::uint32_t value = 0; value < kEntries; ++value) {
        form.addItem(listId, amplitudeText(value));
    }
}

void selectAmplitude(ui::Form& form, std::string_view listId, std::uint32_t value) {
    form.selectItem(listId, amplitudeText(value));
}

void FillStartTimeList(ui::Form& form, std::string_view listId, const ModuleSettings& module) {
    const StartRange range = startRange(module);
    int entries = 0;
    // The runs share one cap of 2048 entries in all. The entries stay contiguous, so entry k is
    // count minStart + k, as startCount assumes.
    const auto addRun = [&](long long from, long long to) {
        for (long long count = from; count <= to && entries < kMaxStartEntries; ++count) {
            form.addItem(listId, startText(range, count));
            ++entries;
        }
    };
    // The end is computed in long long, so nominalStart - 1 cannot overflow int. The run is empty
    // when nominalStart is not above minStart. With min 100, nominal 140 and max 200, the runs add
    // 40 and 61 entries.
    addRun(range.minStart, static_cast<long long>(range.nominalStart) - 1);
    addRun(range.nominalStart, range.maxStart);
}

void selectStartTime(ui::Form& form, std::string_view listId, const ModuleSettings& module,
                     int count) {
    form.selectItem(listId, startText(startRange(module), count));
}

int startCount(const ModuleSettings& module, int index) {
    // The inverse of FillStartTimeList's indexing. It holds only for a list filled from the same
    // module values and not cut at 2048 entries.
    return startRange(module).minStart + index;
}

void selectNominal(ui::Form& form, std::string_view amplitudeListId, std::string_view startListId,
                   const ModuleSettings& module) {
    const StartRange range = startRange(module);
    // At the nominal count, startText adds zero steps, so this text matches the entry of count
    // nominalStart.
    form.selectItem(startListId, formatted("%5.2f", range.actualNominalStart));
    selectAmplitude(form, amplitudeListId, parseBase0(module.nominalAmplitude.view()));
}

// ---------------------------------------------------------------------------------------------
// Streams

void ShowLanPortLabels(ui::Form& form, const Parameters& params) {
    // The eight LAN sources are numbered in one contiguous range.
    for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
        const std::string id = resources::sourceButtonId(source);
        if (form.has(id)) {
            form.setLabel(id, "Port " + std::to_string(streamSettingsFor(params, source).LANport));
        }
    }
}

bool sourceOffered(const Parameters& params, int source, int openingSource, bool testSource) {
    if (source == DataSource::None) {
        return true;
    }
    // Sources outside 0..kCount-1 have no record, so they are refused before any lookup.
    if (source < DataSource::None || source >= DataSource::kCount) {
        return false;
    }
    // A source whose record already carries another stream is refused. The editor's own opening
    // source stays offered.
    if (streamSettingsFor(params, source).streamType != 0 && source != openingSource) {
        return false;
    }
    // The test source depends only on testSource, whatever the encoder type.
    if (source == DataSource::BTEST) {
        return testSource;
    }
    const bool lanSource = source >= DataSource::LAN1 && source <= DataSource::LAN8;
    const bool serialSource = source >= DataSource::PORTA && source <= DataSource::MODEM;
    // LAN ports need programEncType 1, and PORTA to MODEM need 0. Any other source falls out here.
    if (!(lanSource && params.programEncType == 1) &&
        !(serialSource && params.programEncType == 0)) {
        return false;
    }
    const int port = dataSources[static_cast<std::size_t>(source)].encoderPort;
    const ModuleSettings* caption = moduleSettingsFor(params, ModuleKind::CAP);
    // Port 0 means the source has no encoder port and never clashes. Without a caption module
    // record, there is no output port to clash with.
    return port == 0 || caption == nullptr || port != parseDecimal(caption->outPort.view());
}

void showSource(ui::Form& form, int source) {
    for (int each = DataSource::None; each < DataSource::kCount; ++each) {
        const std::string id = resources::sourceButtonId(each);
        if (form.has(id)) {
            // Only the chosen source's button ends up checked. Every other button the dialog has
            // is cleared.
            form.setChecked(id, each == source);
        }
    }
    if (form.has(resources::kConfigurePortId)) {
        form.setEnabled(resources::kConfigurePortId, DataSource::isSerialInput(source));
    }
}

void ApplyNewStreamDefaults(Parameters& params, StreamSettings& working, ModuleKind kind) {
    const auto copyWaveform = [&working](const ModuleSettings* module) {
        if (module != nullptr) {
            working.amplitude = module->amplitude.view();
            working.startTime = module->startTime.view();
        }
    };
    switch (kind) {
        case ModuleKind::NDBS:
        case ModuleKind::NABRIDGE:
        case ModuleKind::WINK:
            // Bridge and wink streams take their amplitude and start time from the NABTS module.
            copyWaveform(moduleSettingsFor(params, ModuleKind::NDBS));
            working.mode = "0x0002";
            working.dataPacing = "OFF";
            if (kind == ModuleKind::NABRIDGE) {
                // This writes the shared parameters, not just the working copy.
                params.bridge.capturePA = "242";
            }
            break;
        case ModuleKind::WDBS:
        case ModuleKind::WDBS2:
            copyWaveform(moduleSettingsFor(params, kind));
            working.mode = "0x0002";
            working.dataPacing = "OFF";
            working.dataChannel = "8";
            break;
        case ModuleKind::CAP:
            copyWaveform(moduleSettingsFor(params, kind));
            working.field_marked = "OFF";
            break;
        case ModuleKind::JTTX:
        case ModuleKind::BRDL:
            copyWaveform(moduleSettingsFor(params, kind));
            break;
        // VITC copies no waveform, but it still gets the frame and line defaults below.
        case ModuleKind::VITC:
            break;
        case ModuleKind::UNI: {
            // Universal streams take their values from the first universal waveform entry.
            const UniversalWaveform& first = params.universal.entries[0];
            working.amplitude = first.nominalAmplitude.view();
            working.startTime = "0";
            working.dataPacing = "OFF";
            working.waveform = first.wave.view();
            break;
        }
    }
    // Every new stream starts on all 30 frames with no lines chosen.
    working.frames = "0x3FFFFFFF";
    working.field1Lines = "0x0000";
    working.field2Lines = "0x0000";
}

int proposedPriority(const Parameters& params) {
    int highest = -1;
    // Only sources LAN1 to MODEM are counted; the None source is not.
    for (int source = DataSource::LAN1; source <= DataSource::MODEM; ++source) {
        const StreamSettings& record = streamSettingsFor(params, source);
        if (carriesStream(record)) {
            highest = std::max(highest, record.priority);
        }
    }
    // With no stream, highest stays -1 and the result is 0. Priorities 2 and 5 give 6. A highest
    // of 9 gives 9 again.
    return std::clamp(highest + 1, kLowestPriority, kHighestPriority);
}

void RenumberPriorities(Parameters& params, int source, int newPriority, int openingPriority) {
    const int low = std::min(newPriority, openingPriority);
    const int high = std::max(newPriority, openingPriority);
    // Moving from 2 to 5 shifts the others at 2..5 down by one (3 to 2, 4 to 3, 5 to 4). Moving
    // from 5 to 2 shifts those at 2..4 up by one.
    const int step = openingPriority < newPriority ? -1 : 1;
    // Unlike proposedPriority, this loop starts at the None source.
    for (int other = DataSource::None; other <= DataSource::MODEM; ++other) {
        StreamSettings& record = streamSettingsFor(params, other);
        if (other == source) {
            record.priority = newPriority;
        } else if (carriesStream(record) && record.priority >= low && record.priority <= high) {
            record.priority = std::clamp(record.priority + step, kLowestPriority, kHighestPriority);
        }
    }
}

CommandEditorLink commandEditorLink(const Session& session) {
    // Every transport other than TCP is treated as serial.
    return {session.link.transport() == TransportKind::Tcp ? CommandTransport::Tcp
                                                           : CommandTransport::Serial,
            session.params.encoder.Rev};
}

}  // namespace kvx
