/*
 * Implements the behaviour that the packet modules' stream editors share. onModuleCommand sends
 * text changes in the byte sync and packet address fields to range checks and sends focus loss to
 * redisplay; it handles the pacing buttons and the General button itself and passes everything
 * else to the module's onPacketCommand. Each check stores its number in a memory in
 * session().editors, picked per field by fields_.swappedMemory, so the last valid value outlives
 * the dialog. A text change sets an edited flag, leaving the field redisplays only while that flag
 * is set, and the *Written calls clear it.
 */
#include "dialogs/packet_stream.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "dialogs/bert_module.h"
#include "dialogs/editor_operations.h"
#include "protocol/conversions.h"
#include "resources/nabts_templates.h"

namespace kvx {

namespace {

using resources::kByteSyncId;
using resources::kPacingOffId;
using resources::kPacingOnId;
using resources::kPacketAddressId;

// The byte sync is one byte, so both its check and its redisplay cap at 0xFF.
constexpr std::uint32_t kByteSyncHigh = 0xFF;

// How many hex digits `value` has (none for 0).
int hexDigitCount(std::uint32_t value) {
    int digits = 0;
    // Example: 0xFFF is shifted right by four three times before it reaches 0, giving 3.
    for (; value != 0; value >>= 4) {
        ++digits;
    }
    return digits;
}

// The highest number of `digits` hex digits (1 to 8): the limit ShowNumber fills to that many.
std::uint32_t highOfDigits(int digits) {
    // Example: 3 digits gives (1 << 12) - 1 = 0xFFF. Eight digits would need a shift by 32, which
    // C++ leaves undefined for a 32-bit unsigned, so that case returns the full value directly.
    return digits >= 8 ? 0xFFFFFFFFu : (1u << (4 * digits)) - 1;
}

}  // namespace

PacketStreamEditor::PacketStreamEditor(Session& session, ui::DialogTemplate dialogTemplate,
                                       Shape shape, const BertModule& module, PacketFields fields)
    : StreamEditor(session, std::move(dialogTemplate), shape), module_(module), fields_(fields) {}

// Declared final, so modules cannot take over the shared fields; any ID or notification not
// consumed here, including non-click notifications from the module's own controls, falls through
// to onPacketCommand.
void PacketStreamEditor::onModuleCommand(std::string_view id, ui::Notification notification) {
    if (id == kByteSyncId) {
        if (notification == ui::Notification::TextChange) {
            byteSyncChanged();
        } else if (notification == ui::Notification::FocusLoss) {
            leaveByteSync();
        }
        return;
    }
    if (id == kPacketAddressId) {
        if (notification == ui::Notification::TextChange) {
            packetAddressChanged();
        } else if (notification == ui::Notification::FocusLoss) {
            leavePacketAddress();
        }
        return;
    }
    if (notification == ui::Notification::Click) {
        if (id == kPacingOnId || id == kPacingOffId) {
            choosePacing(id == kPacingOnId);
            return;
        }
        if (id == resources::kNabtsGeneralId) {
            // module_ is the BertModule given by the derived constructor, for example
            // kNabtsBertModule for the NABTS editor.
            openBertModuleEditor(host(), *this, session(), module_);
            return;
        }
    }
    onPacketCommand(id, notification);
}

void PacketStreamEditor::showByteSync(bool newStream, const char* format,
                                      std::string_view newByteSync) {
    if (newStream) {
        form().setText(kByteSyncId, newByteSync);
    } else {
        // snprintf truncates to the buffer, so the text stays within seven characters and the
        // terminator whatever value byteSync holds.
        std::array<char, 8> text{};
        std::snprintf(text.data(), text.size(), format, static_cast<unsigned>(working().byteSync));
        form().setText(kByteSyncId, text.data());
    }
    // Clearing the edited flag here means that tabbing through an untouched field keeps this text
    // instead of having ShowNumber rewrite it.
    byteSyncWritten();
}

void PacketStreamEditor::showPacing() {
    // A dialog without the pacing buttons leaves dataPacing exactly as stored.
    if (!form().has(kPacingOnId)) {
        return;
    }
    // What the buttons show is what the stream keeps.
    const bool on = working().dataPacing.contains("ON");
    form().checkRadio(on ? kPacingOnId : kPacingOffId);
    // Normalising here means that any text without "ON", even an empty one, is kept as "OFF"
    // although the operator never clicks a button; "OFF" itself does not contain "ON".
    working().dataPacing = on ? "ON" : "OFF";
}

void PacketStreamEditor::choosePacing(bool on) {
    form().checkRadio(on ? kPacingOnId : kPacingOffId);
    working().dataPacing = on ? "ON" : "OFF";
}

std::uint32_t& PacketStreamEditor::byteSyncMemory() {
    EditorMemory& memory = session().editors;
    // Returns a reference, so the checks below update the run's memory in place.
    return fields_.swappedMemory ? memory.lastPacketAddress : memory.lastByteSync;
}

std::uint32_t& PacketStreamEditor::packetAddressMemory() {
    EditorMemory& memory = session().editors;
    return fields_.swappedMemory ? memory.lastByteSync : memory.lastPacketAddress;
}

void PacketStreamEditor::byteSyncChanged() {
    byteSyncEdited_ = true;
    // In a mode without the check the field is still marked edited, so leaving it rewrites it from
    // the memory, which this branch leaves unchanged.
    if (!byteSyncChecked()) {
        return;
    }
    std::uint32_t& kept = byteSyncMemory();
    // The kept value goes in and the result is written back, so the memory holds whatever
    // ReadRangedNumber returns for the current text.
    kept = ReadRangedNumber(*this, kByteSyncId, 0, kByteSyncHigh, kept, 16, "Byte Sync",
                            "Invalid Byte Sync");
}

void PacketStreamEditor::packetAddressChanged() {
    packetAddressEdited_ = true;
    std::uint32_t& kept = packetAddressMemory();
    // The last argument receives the field's character count, which leavePacketAddress uses when
    // digitsAsTyped is set.
    kept = ReadRangedNumber(*this, kPacketAddressId, 0, fields_.packetAddressHigh, kept, 16,
                            "Packet Address", "Invalid Packet Address", &packetAddressLength_);
}

// Leaving a field the operator has changed shows the number kept with all its digits.
void PacketStreamEditor::leaveByteSync() {
    if (byteSyncEdited_) {
        ShowNumber(form(), kByteSyncId, byteSyncMemory(), kByteSyncHigh, 16);
        byteSyncEdited_ = false;
    }
}

// The IDL editor shows as many digits as the field held, one to six; an emptied field stays
// empty.
void PacketStreamEditor::leavePacketAddress() {
    if (!packetAddressEdited_) {
        return;
    }
    // The flag is cleared before any return, so a later focus loss without typing changes nothing.
    packetAddressEdited_ = false;
    if (!fields_.digitsAsTyped) {
        ShowNumber(form(), kPacketAddressId, packetAddressMemory(), fields_.packetAddressHigh, 16);
        return;
    }
    // Example with packetAddressHigh 0xFFF (three digits): a field left with two characters is
    // redisplayed within highOfDigits(2) = 0xFF; a length of 0, or one above three, leaves the
    // text as typed.
    if (packetAddressLength_ >= 1 &&
        packetAddressLength_ <= hexDigitCount(fields_.packetAddressHigh)) {
        ShowNumber(form(), kPacketAddressId, packetAddressMemory(),
                   highOfDigits(packetAddressLength_), 16);
    }
}

bool PacketStreamEditor::packetAddressHasThreeCharacters() {
    // Characters are counted, not digits, so "---" passes as three.
    if (form().text(kPacketAddressId).size() ==
        static_cast<std::size_t>(resources::kPacketAddressLength)) {
        return true;
    }
    host().messageBox(this, "Error : Packet Address must be 3 bytes long.",
                      "Invalid Packet Address Length", ui::MessageButtons::Ok,
                      ui::MessageIcon::Error);
    return false;
}

std::uint8_t PacketStreamEditor::typedByteSync() const {
    // Example: the field "E7" parses as 0xE7; "1E7" parses as 0x1E7 and is cut to 0xE7.
    return static_cast<std::uint8_t>(parseBase0("0x" + form().text(kByteSyncId)) & 0xFFu);
}

std::string_view PacketStreamEditor::storedPacing() {
    const bool noPacing = params().encoder.encType == 1 || currentSource() == DataSource::BTEST;
    // Otherwise the working copy's text is stored, which showPacing and choosePacing keep as "ON"
    // or "OFF" when the dialog has the buttons.
    return noPacing ? std::string_view("OFF") : working().dataPacing.view();
}

}  // namespace kvx
