/*
 * Implements the VITC stream editor and the text checks it relies on. On opening, the dialog
 * resets an out-of-range current source to None, remembers it as the opening source, fills both
 * line lists from the encoder's insertion window and shows the module record's user bits, time
 * code, frame-drop flag and lines. The source buttons change `session_.editors.currentSource` only
 * for an offered source. "Apply" checks the time code's form, then its clock ranges, then every
 * user group, all before writing anything. Only then does it free the opening source's stream if
 * the source moved, write the module record and mark the chosen source's stream with the VITC bit.
 */
#include "dialogs/vitc.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "dialogs/editor_operations.h"
#include "dialogs/serial_port.h"
#include "dialogs/waveform_module.h"
#include "protocol/conversions.h"
#include "protocol/waveform_editor_writer.h"
#include "resources/editor_parts.h"
#include "resources/vitc_templates.h"

namespace kvx {

namespace {

using resources::kVitcLine1Id;
using resources::kVitcLine2Id;

// The stream type written on the controlling source's record, and the module bit handed to the
// serial-port dialog.
constexpr std::uint32_t kVitcBit = moduleBit(ModuleKind::VITC);

// The lists offer the window's bits 2-17 after "None"; entry i (from 1) is bit i + 1.
constexpr int kFirstListedBit = 2;
constexpr int kLastListedBit = 17;
constexpr int kNoneEntry = 0;
// A stored position that selects "None": no line, or one far past the window.
constexpr int kNoLine = -1;
// Stored positions 0, 1 and 18 to 20 therefore select nothing, while 21 and above select "None":
// 19 leaves the list empty, 25 shows "None".
constexpr int kHighestShownPosition = 20;

// Each user-bit group is one hex digit.
constexpr std::uint8_t kUserBitsMask = 0x0F;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Element n-1 is user group n, so onInit and apply walk these bytes in step with `userDataId(n)`.
std::array<std::uint8_t*, resources::kUserGroups> userBytes(ModuleSettings& module) {
    return {&module.user1, &module.user2, &module.user3, &module.user4,
            &module.user5, &module.user6, &module.user7, &module.user8};
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

constexpr std::size_t kGroups = 4;
using TimeCodeGroups = std::array<int, kGroups>;

// Hours, minutes, seconds and frames of a time code of four groups of one or two digits.
std::optional<TimeCodeGroups> readTimeCode(std::string_view text) {
    constexpr std::size_t kMostDigits = 2;
    TimeCodeGroups numbers{};
    std::size_t count = 0;
    // Each pass takes the text up to the next colon as one group. "12:3:45:6" gives {12, 3, 45,
    // 6}. An empty group ("1::2:3" or a trailing colon), three digits, or a fifth group is
    // refused.
    for (;;) {
        const std::size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (count == kGroups || group.empty() || group.size() > kMostDigits) {
            return std::nullopt;
        }
        int number = 0;
        for (const char c : group) {
            if (!isDigit(c)) {
                return std::nullopt;
            }
            number = number * 10 + (c - '0');
        }
        numbers[count++] = number;
        if (colon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(colon + 1);
    }
    // Fewer than four groups, such as "1:2:3", is refused as well.
    if (count != kGroups) {
        return std::nullopt;
    }
    return numbers;
}

}  // namespace

std::optional<std::string> ValidateTimeCode(std::string_view text) {
    const std::optional<TimeCodeGroups> read = readTimeCode(text);
    if (!read) {
        return std::nullopt;
    }
    const TimeCodeGroups& numbers = *read;
    // Four groups of at most two digits make at most 11 characters plus the terminator, so 16
    // always holds the result.
    std::array<char, 16> normalised{};
    std::snprintf(normalised.data(), normalised.size(), "%i:%i:%i:%i", numbers[0], numbers[1],
                  numbers[2], numbers[3]);
    return std::string(normalised.data());
}

bool TimeCodeOnClock(std::string_view text, bool line625) {
    constexpr int kHours = 24;
    constexpr int kMinutes = 60;
    constexpr int kSeconds = 60;
    // Frames must stay below the frame rate. "23:59:59:24" passes in 625-line mode, while
    // "0:0:0:25" fails there but passes in 525-line mode.
    const int frameRate = line625 ? 25 : 30;
    const std::optional<TimeCodeGroups> read = readTimeCode(text);
    if (!read) {
        return false;
    }
    const auto [hours, minutes, seconds, frames] = *read;
    return hours < kHours && minutes < kMinutes && seconds < kSeconds && frames < frameRate;
}

std::optional<std::uint8_t> readUserBits(std::string_view text) {
    // The prefix is stripped only when a digit follows it. A bare "0x" stays whole and then fails
    // the hex-digit test on 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), isHexDigit)) {
        return std::nullopt;
    }
    const std::uint32_t value = parseHex(text);
    // Leading zeros are accepted: "0x0A" and "00F" pass. "10" reads as 16 and is refused.
    if (value > kUserBitsMask) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

VitcStreamEditor::VitcStreamEditor(Session& session)
    : ui::Dialog(resources::vitcStreamTemplateFor(session.params.programEncType)),
      session_(session) {}

ModuleSettings& VitcStreamEditor::module() {
    return *moduleSettingsFor(params(), ModuleKind::VITC);
}

void VitcStreamEditor::onInit() {
    int& current = session_.editors.currentSource;
    // The reset ensures `openingSource_` and the source buttons always name a source inside the
    // valid range.
    if (current < DataSource::None || current >= DataSource::kCount) {
        current = DataSource::None;
    }
    // Apply compares against this value to clear the stream type of the source this stream held
    // when the dialog opened.
    openingSource_ = current;
    ui::Form& editor = form();
    ShowLanPortLabels(editor, params());
    fillLineLists();

    ModuleSettings& vitc = module();
    int number = 1;
    for (const std::uint8_t* user : userBytes(vitc)) {
        std::array<char, 8> text{};
        // Only the low hex digit is shown, so a stored 0x3A appears as "0xA".
        std::snprintf(text.data(), text.size(), "0x%X",
                      static_cast<unsigned>(*user & kUserBitsMask));
        editor.setText(resources::userDataId(number++), text.data());
    }
    editor.setText(resources::kTimeCodeId, vitc.default_tcode.view());
    editor.setChecked(resources::kFrameDropId, vitc.frame_drop == 1);
    showLine(kVitcLine1Id, vitc.line1);
    showLine(kVitcLine2Id, vitc.line2);
    showSource();
}

// "None", then the lines of the window's bits 2-17: one number in 525-line mode, the line of
// each field in 625-line mode ("7 - 320").
void VitcStreamEditor::fillLineLists() {
    ui::Form& editor = form();
    const EncoderSettings& encoder = params().encoder;
    const bool line625 = encoder.line625 == 1;
    // Each list entry i (from 1) shows the line of window bit i + 1. showLine and chosenLine rely
    // on that same mapping.
    const std::uint32_t block = insertionBlock(encoder);
    for (const std::string_view list : {kVitcLine1Id, kVitcLine2Id}) {
        editor.clearItems(list);
        editor.addItem(list, "None");
        for (int bit = kFirstListedBit; bit <= kLastListedBit; ++bit) {
            const int field1 = windowLine(line625, block, VideoField::One, bit);
            editor.addItem(
                list, line625 ? std::to_string(field1) + " - " +
                                    std::to_string(windowLine(line625, block, VideoField::Two, bit))
                              : std::to_string(field1));
        }
    }
}

// A position the list offers selects its line; no line (-1) and positions far past the window
// select "None". Any other position (the window's first two lines, or a value the encoder does
// not define) selects nothing: "Apply" then keeps it as it is.
void VitcStreamEditor::showLine(std::string_view listId, int position) {
    if (position >= kFirstListedBit && position <= kLastListedBit) {
        // Position 5 selects entry 4, because "None" sits at entry 0 and bit 2 at entry 1.
        form().setSelection(listId, position - kFirstListedBit + 1);
    } else if (position == kNoLine || position > kHighestShownPosition) {
        form().setSelection(listId, kNoneEntry);
    } else {
        // With no selection, chosenLine returns the stored position, so Apply leaves an unlisted
        // value untouched.
        form().setSelection(listId, -1);
    }
}

// The window position of the list's choice: -1 for "None", `stored` when nothing is selected.
int VitcStreamEditor::chosenLine(std::string_view listId, int stored) const {
    const int entry = form().selection(listId);
    if (entry < 0) {
        return stored;
    }
    // Entry 4 maps back to position 5, the inverse of showLine.
    return entry == kNoneEntry ? kNoLine : entry - 1 + kFirstListedBit;
}

void VitcStreamEditor::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    // Source buttons are matched before the other controls. A click on one that is not offered
    // only redraws the buttons.
    for (int source = DataSource::None; source < DataSource::kCount; ++source) {
        if (id == resources::sourceButtonId(source)) {
            chooseSource(source);
            return;
        }
    }
    if (id == resources::kConfigurePortId) {
        configurePort();
    } else if (id == resources::kVitcGeneralId) {
        openWaveformModuleEditor(host(), *this, session_, kVitcWaveform);
    } else if (id == resources::kApplyId) {
        apply();
    } else if (id == resources::kCancelId) {
        end(kCancelled);
    }
}

// ---------------------------------------------------------------------------------------------
// Control source

// A LAN port needs a LAN encoder, a serial port or the modem a serial one (as the KVX block
// reported it); a source that carries another stream is taken, and the caption output port is
// never offered.
bool VitcStreamEditor::sourceAvailable(int source) const {
    return sourceOffered(session_.params, source, openingSource_, false);
}

void VitcStreamEditor::chooseSource(int source) {
    if (sourceAvailable(source)) {
        session_.editors.currentSource = source;
    }
    // The redraw runs even for a refused source, so the checked button always matches
    // `currentSource()`.
    showSource();
}

// Checks the button of the current source alone; "Configure" sets up a serial input only.
void VitcStreamEditor::showSource() {
    kvx::showSource(form(), currentSource());
}

void VitcStreamEditor::configurePort() {
    if (!DataSource::isSerialInput(currentSource())) {
        return;
    }
    // The port dialog runs modally over this one and configures the current serial input for the
    // VITC module.
    SerialPortConfigurationDialog port(params(), currentSource(), kVitcBit);
    host().runModal(port, this);
}

// ---------------------------------------------------------------------------------------------
// Apply

// A "No" or a refused time code leaves the dialog open and every record as it was.
void VitcStreamEditor::apply() {
    const int source = currentSource();
    // Only a missing source asks for confirmation. Any answer but "Yes" returns with nothing
    // stored.
    if (source == DataSource::None &&
        host().messageBox(this, "Warning : No Data Source Selected\nDo you wish to continue?",
                          "No Data Source", ui::MessageButtons::YesNo,
                          ui::MessageIcon::Warning) != ui::MessageAnswer::Yes) {
        return;
    }
    const ui::Form& editor = form();
    const std::optional<std::string> timeCode =
        ValidateTimeCode(editor.text(resources::kTimeCodeId));
    if (!timeCode) {
        host().messageBox(this,
                          "Warning : Incorrect default time code.\nCorrect format is "
                          "00:00:00:00.\nNumeric characters only.",
                          "Invalid time code", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
        return;
    }
    // The clock check reads the normalised text that ValidateTimeCode produced, not the raw box.
    const bool line625 = params().encoder.line625 == 1;
    if (!TimeCodeOnClock(*timeCode, line625)) {
        host().messageBox(this,
                          line625 ? "Warning : Incorrect default time code.\nHours run from 0 to "
                                    "23, minutes and seconds from 0 to 59\nand frames from 0 to "
                                    "24 in 625 line mode."
                                  : "Warning : Incorrect default time code.\nHours run from 0 to "
                                    "23, minutes and seconds from 0 to 59\nand frames from 0 to "
                                    "29 in 525 line mode.",
                          "Invalid time code", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
        return;
    }
    // All eight groups are parsed into this local array first. The lowest-numbered bad group is
    // the one reported, and no record is touched.
    std::array<std::uint8_t, resources::kUserGroups> users{};
    for (int number = 1; number <= resources::kUserGroups; ++number) {
        const std::optional<std::uint8_t> bits =
            readUserBits(editor.text(resources::userDataId(number)));
        if (!bits) {
            host().messageBox(
                this,
                "Warning : Incorrect user data.\nUser Data " + std::to_string(number) +
                    " must be one hex digit, 0 to F (0x0 to 0xF).",
                "Invalid user data", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
            return;
        }
        users[static_cast<std::size_t>(number - 1)] = *bits;
    }
    // When the operator moves the stream, the source it held on opening loses its stream type.
    // That happens before the new source is marked.
    if (openingSource_ != source) {
        streamSettingsFor(params(), openingSource_).streamType = 0;
    }
    ModuleSettings& vitc = module();
    vitc.default_tcode = *timeCode;
    // The module counts as enabled exactly when some source controls it.
    vitc.vitc_enabled = source != DataSource::None ? 1 : 0;
    vitc.frame_drop = editor.checked(resources::kFrameDropId) ? 1 : 0;
    std::size_t group = 0;
    for (std::uint8_t* user : userBytes(vitc)) {
        *user = users[group++];
    }
    // A list without a selection keeps the record's current line.
    vitc.line1 = chosenLine(kVitcLine1Id, vitc.line1);
    vitc.line2 = chosenLine(kVitcLine2Id, vitc.line2);
    // The third line is always cleared to "no line", whatever it held before.
    vitc.line3 = kNoLine;
    // The chosen source's stream type is replaced outright by the VITC bit.
    if (source != DataSource::None) {
        streamSettingsFor(params(), source).streamType = kVitcBit;
    }
    end(kStored);
}

void openVitcStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    // The dialog's result code is not read: Apply has already written the records before it ends
    // the dialog.
    VitcStreamEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
