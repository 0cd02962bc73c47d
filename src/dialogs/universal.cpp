#include "dialogs/universal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/editor_operations.h"
#include "protocol/conversions.h"
#include "resources/editor_parts.h"
#include "resources/nabts_templates.h"
#include "resources/universal_templates.h"

namespace kvx {

namespace {

using resources::kAddProtocolId;
using resources::kFixedByteCountId;
using resources::kFixedBytesId;
using resources::kHeaderLengthId;
using resources::kPacingOffId;
using resources::kPacingOnId;
using resources::kUniAmplitudeListId;
using resources::kUniNominalId;
using resources::kUniStartTimeListId;
using resources::kWaveformListId;

// The waveforms the module can insert are the table's files of this kind.
constexpr std::string_view kWaveformFile = ".wfm";

// Adjacent start counts are one sample, 0.07407 µs, apart.
constexpr double kSampleStepUs = 0.07407;
// An encoder line holds fewer samples than this; a start range beyond it is not the encoder's
// and is not listed further.
constexpr long long kMaxStartEntries = 2048;

// The encoder's table of fixed bytes has 50 places; a header position after them carries 0x00.
constexpr std::size_t kFixedByteTable = 50;
constexpr std::uint32_t kHighestByte = 0xFF;
// Each fixed byte goes out as "0x%02X " (five characters). The record's fixed header holds 499
// characters, so 99 bytes: a longer header would be cut in the middle of a byte.
constexpr std::size_t kFixedByteText = 5;
constexpr long long kMaxFixedBytes =
    static_cast<long long>(decltype(StreamSettings::fixedHeader)::capacity / kFixedByteText);

// The room of a stream's `waveform`: the table's names may be longer.
constexpr std::size_t kWaveformRoom = decltype(StreamSettings::waveform)::capacity;

constexpr std::string_view kBlanks = " \t";

// What the dialog shows when the table has no waveform: no start counts, no header room.
const UniversalWaveform& noWaveform() {
    static const UniversalWaveform none = [] {
        UniversalWaveform wave;
        wave.maxstart = -1;
        return wave;
    }();
    return none;
}

int waveCount(const UniversalWaveformTable& table) {
    return std::clamp(table.numberwaves, 0, UniversalWaveformTable::kMaxWaves);
}

// A table name as a stream's `waveform` can hold it.
std::string_view keptName(const UniversalWaveform& wave) {
    return wave.wave.view().substr(0, kWaveformRoom);
}

// The table entry a stream's `waveform` names: the one of that name, else the first whose name
// the text contains, else entry 0. A name is compared as the stream can hold it, so a long name
// finds its own entry again; an empty name names nothing.
int entryNamed(const UniversalWaveformTable& table, std::string_view waveform) {
    const int count = waveCount(table);
    for (int n = 0; n < count; ++n) {
        const std::string_view name = keptName(table.entries[static_cast<std::size_t>(n)]);
        if (!name.empty() && name == waveform) {
            return n;
        }
    }
    for (int n = 0; n < count; ++n) {
        const std::string_view name = keptName(table.entries[static_cast<std::size_t>(n)]);
        if (!name.empty() && waveform.find(name) != std::string_view::npos) {
            return n;
        }
    }
    return 0;
}

std::string formatted(const char* format, double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return std::string(text.data());
}

// Start count 0 is the waveform's nominal start time (µs).
std::string startText(const UniversalWaveform& wave, long long count) {
    return formatted("%5.2f", std::strtod(wave.nominalStart.c_str(), nullptr) +
                                  static_cast<double>(count) * kSampleStepUs);
}

// The bytes a fixed header can carry beside the waveform's own header: none when the header
// fills the line.
long long headerRoom(const UniversalWaveform& wave) {
    return std::max(0LL, static_cast<long long>(wave.lineLength) - wave.headerSize);
}

std::string lowerHex(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(value));
    return std::string(text.data());
}

// `count` positions, each "0x%02X ": the typed bytes, then 0x00 for every position not typed in
// this "Apply" (a byte typed for an earlier stream never comes back), and never more positions
// than the record's fixed header holds.
std::string fixedHeaderText(const std::vector<std::uint8_t>& typed, int count) {
    const long long positions = std::clamp(static_cast<long long>(count), 0LL, kMaxFixedBytes);
    std::string text;
    for (long long position = 0; position < positions; ++position) {
        const std::size_t index = static_cast<std::size_t>(position);
        std::array<char, 8> byte{};
        std::snprintf(byte.data(), byte.size(), "0x%02X ",
                      index < typed.size() ? static_cast<unsigned>(typed[index]) : 0u);
        text += byte.data();
    }
    return text;
}

}  // namespace

UniversalStreamEditor::UniversalStreamEditor(Session& session)
    : StreamEditor(session,
                   resources::universalStreamTemplateFor(session.params.encoder.encType,
                                                         session.params.encoder.line625 == 1),
                   {.module = ModuleKind::UNI}) {}

const UniversalWaveform& UniversalStreamEditor::selectedWave() {
    const UniversalWaveformTable& table = params().universal;
    if (selectedEntry_ < 0 || selectedEntry_ >= waveCount(table)) {
        return noWaveform();
    }
    return table.entries[static_cast<std::size_t>(selectedEntry_)];
}

void UniversalStreamEditor::openModule(bool newStream) {
    ui::Form& editor = form();
    StreamSettings& stream = working();
    const UniversalWaveformTable& table = params().universal;

    listedEntries_.clear();
    editor.clearItems(kWaveformListId);
    for (int n = 0; n < waveCount(table); ++n) {
        const UniversalWaveform& wave = table.entries[static_cast<std::size_t>(n)];
        if (wave.wave.contains(kWaveformFile)) {
            editor.addItem(kWaveformListId, wave.wave.view());
            listedEntries_.push_back(n);
        }
    }
    FillAmplitudeList(editor, kUniAmplitudeListId);
    if (newStream && waveCount(table) > 0) {
        // The record's amplitude holds 7 characters, fewer than the encoder may write the nominal
        // amplitude with ("0x000000C8"): the stream keeps its number, written as "Apply" writes
        // an amplitude. A number too large for the room has no entry in the list either, and is
        // cut on purpose.
        stream.amplitude = lowerHex(parseBase0(table.entries[0].nominalAmplitude.view()));
    }
    selectedEntry_ = entryNamed(table, stream.waveform.view());
    fillStartList();

    editor.setChecked(kAddProtocolId, stream.protocol == 1);
    editor.setText(kFixedBytesId, stream.fixedHeader.view());

    const auto listed = std::find(listedEntries_.begin(), listedEntries_.end(), selectedEntry_);
    const bool named =
        listed != listedEntries_.end() && keptName(selectedWave()) == stream.waveform;
    editor.setSelection(kWaveformListId,
                        named ? static_cast<int>(listed - listedEntries_.begin()) : -1);
    selectWaveformValues();
    fillFixedByteCounts(stream.fixedBytes);

    if (editor.has(kPacingOnId)) {
        choosePacing(stream.dataPacing.contains("ON"));
    }
}

void UniversalStreamEditor::onModuleCommand(std::string_view id, ui::Notification notification) {
    if (notification == ui::Notification::SelectionChange && id == kWaveformListId) {
        chooseWaveform();
    } else if (notification == ui::Notification::Click) {
        if (id == kUniNominalId) {
            selectNominal();
        } else if (id == kPacingOnId || id == kPacingOffId) {
            choosePacing(id == kPacingOnId);
        }
    }
}

// Another waveform brings its own start times and header room; the stream's amplitude and start
// count are shown again in the new lists, and the count chosen stays when the new room has it.
void UniversalStreamEditor::chooseWaveform() {
    const int item = form().selection(kWaveformListId);
    if (item < 0 || static_cast<std::size_t>(item) >= listedEntries_.size()) {
        return;
    }
    const int entry = listedEntries_[static_cast<std::size_t>(item)];
    const UniversalWaveform& wave = params().universal.entries[static_cast<std::size_t>(entry)];
    if (entry == selectedEntry_ && keptName(wave) == working().waveform) {
        return;
    }
    // The table's names have up to 31 characters, the stream's `waveform` room for 22: the name
    // is cut to that room on purpose, as the encoder keeps it.
    working().waveform = wave.wave.view();
    selectedEntry_ = entry;
    const int count = form().selection(kFixedByteCountId);
    fillStartList();
    fillFixedByteCounts(count >= 0 ? count : working().fixedBytes);
    selectWaveformValues();
}

// One entry per start count from the waveform's `minstart` to its `maxstart`: entry k is the
// count minstart + k. A waveform whose range is empty lists nothing.
void UniversalStreamEditor::fillStartList() {
    ui::Form& editor = form();
    const UniversalWaveform& wave = selectedWave();
    editor.clearItems(kUniStartTimeListId);
    const long long first = wave.minstart;
    const long long last =
        std::min(static_cast<long long>(wave.maxstart), first + kMaxStartEntries - 1);
    for (long long count = first; count <= last; ++count) {
        editor.addItem(kUniStartTimeListId, startText(wave, count));
    }
}

// The working copy's amplitude (a number by its prefix) and start count; a value the lists do
// not offer leaves them without a selection.
void UniversalStreamEditor::selectWaveformValues() {
    ui::Form& editor = form();
    selectAmplitude(editor, kUniAmplitudeListId, parseBase0(working().amplitude.view()));
    const long long index =
        static_cast<long long>(parseDecimal(working().startTime.view())) - selectedWave().minstart;
    const auto entries = static_cast<long long>(editor.items(kUniStartTimeListId).size());
    editor.setSelection(kUniStartTimeListId,
                        index >= 0 && index < entries ? static_cast<int>(index) : -1);
}

// The counts 0 to the room the waveform's line leaves beside its header (no more than the fixed
// header holds), with `count` chosen; "Length" shows that room.
void UniversalStreamEditor::fillFixedByteCounts(int count) {
    ui::Form& editor = form();
    const long long room = headerRoom(selectedWave());
    const long long offered = std::min(room, kMaxFixedBytes);
    editor.clearItems(kFixedByteCountId);
    for (long long n = 0; n <= offered; ++n) {
        editor.addItem(kFixedByteCountId, std::to_string(n));
    }
    editor.setSelection(kFixedByteCountId, count >= 0 && count <= offered ? count : -1);
    editor.setText(kHeaderLengthId, std::to_string(room));
}

// The waveform's nominal amplitude and start count 0; the working copy keeps its values.
void UniversalStreamEditor::selectNominal() {
    ui::Form& editor = form();
    const UniversalWaveform& wave = selectedWave();
    selectAmplitude(editor, kUniAmplitudeListId, parseBase0(wave.nominalAmplitude.view()));
    const long long index = -static_cast<long long>(wave.minstart);
    const auto entries = static_cast<long long>(editor.items(kUniStartTimeListId).size());
    if (index >= 0 && index < entries) {
        editor.setSelection(kUniStartTimeListId, static_cast<int>(index));
    }
}

// What the buttons show is what the stream keeps.
void UniversalStreamEditor::choosePacing(bool on) {
    form().checkRadio(on ? kPacingOnId : kPacingOffId);
    working().dataPacing = on ? "ON" : "OFF";
}

// "Fixed Bytes" holds hexadecimal bytes separated by blanks. A text that is not such a byte, or
// a byte other than 0 after the table's 50, would be lost on the way to the encoder: it is
// refused with a message that names it.
bool UniversalStreamEditor::checkModuleFields() {
    fixedBytes_.clear();
    const std::string_view text = form().text(kFixedBytesId);
    std::size_t position = 0;
    std::size_t bytes = 0;
    while ((position = text.find_first_not_of(kBlanks, position)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(kBlanks, position), text.size());
        const std::string_view word = text.substr(position, end - position);
        position = end;
        const TypedNumber number = parseTypedNumber(word, 16);
        if (number.stop != word.size() || number.value > kHighestByte) {
            host().messageBox(this,
                              "Error : Fixed Bytes must be hexadecimal bytes (00 to FF) "
                              "separated by blanks; \"" +
                                  std::string(word) + "\" is not one.",
                              "Invalid Fixed Bytes", ui::MessageButtons::Ok,
                              ui::MessageIcon::Error);
            return false;
        }
        if (++bytes > kFixedByteTable) {
            if (number.value != 0) {
                host().messageBox(this,
                                  "Error : Only the first 50 fixed bytes can be set; the bytes "
                                  "after them are sent as 0x00.",
                                  "Invalid Fixed Bytes", ui::MessageButtons::Ok,
                                  ui::MessageIcon::Error);
                return false;
            }
            continue;
        }
        fixedBytes_.push_back(static_cast<std::uint8_t>(number.value));
    }
    return true;
}

// A list without a selection keeps the stream's waveform, amplitude and start count (a waveform
// the table does not list as a ".wfm" file stays the stream's); no count chosen stores 0. A LAN
// encoder and the test source pace nothing.
void UniversalStreamEditor::storeModuleFields(StreamSettings& record) {
    const ui::Form& editor = form();
    const StreamSettings& stream = working();
    if (editor.selection(kWaveformListId) >= 0) {
        // Cut on purpose to the 22 characters the record keeps of the table's longer names.
        record.waveform = editor.selectedText(kWaveformListId);
    } else {
        record.waveform = stream.waveform.view();
    }
    const int amplitude = editor.selection(kUniAmplitudeListId);
    record.amplitude =
        amplitude >= 0 ? lowerHex(static_cast<std::uint32_t>(amplitude)) : stream.amplitude.str();
    const int start = editor.selection(kUniStartTimeListId);
    record.startTime = start >= 0
                           ? std::to_string(static_cast<long long>(selectedWave().minstart) + start)
                           : stream.startTime.str();
    const bool noPacing = params().encoder.encType == 1 || currentSource() == DataSource::BTEST;
    record.dataPacing = noPacing ? std::string_view("OFF") : stream.dataPacing.view();
    record.protocol = editor.checked(kAddProtocolId) ? 1 : 0;
    record.fixedBytes = std::max(editor.selection(kFixedByteCountId), 0);
    record.fixedHeader = fixedHeaderText(fixedBytes_, record.fixedBytes);
}

void openUniversalStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    UniversalStreamEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
