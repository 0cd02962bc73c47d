#include "dialogs/general_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "dialogs/editor_operations.h"
#include "dialogs/transmit.h"
#include "protocol/command_editor_writer.h"
#include "protocol/conversions.h"
#include "protocol/general_editor_writer.h"
#include "resources/editor_parts.h"
#include "resources/general_encoder_template.h"
#include "ui/host.h"

namespace kvx {

namespace {

using resources::clearAllId;
using resources::kAuxLinesGroup;
using resources::kDataZeroGroupId;
using resources::kGeneralApplyId;
using resources::kGeneralExitId;
using resources::kHighId;
using resources::kInsertBlockId;
using resources::kLanVersionId;
using resources::kLine525Id;
using resources::kLine625Id;
using resources::kLowId;
using resources::kSerialVersionId;
using resources::kWindowLines;
using resources::lineBoxId;

constexpr std::string_view kTitle = "General Encoder Parameters";

// In 525-line mode the encoder inserts nothing on the first two lines of a window.
constexpr std::uint32_t kUnusedBits525 = 0x3;
// The VITC waveform of a 625-line signal lies this much lower than that of a 525-line one.
constexpr std::int64_t kVitcAmplitudeShift = 5;
constexpr std::int64_t kMaxAmplitude = 0xFF;

constexpr std::array<VideoField, 2> kFields{VideoField::One, VideoField::Two};

constexpr std::size_t fieldIndex(VideoField field) {
    return field == VideoField::One ? 0 : 1;
}

std::string formatted(const char* format, std::uint32_t value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, static_cast<unsigned>(value));
    return std::string(text.data());
}

// The Insert Block list's selection: the insertion block, 0 when nothing is selected.
std::uint32_t selectedBlock(const ui::Form& form) {
    const int selection = form.selection(kInsertBlockId);
    return selection < 0 ? 0 : static_cast<std::uint32_t>(selection);
}

// Whether the stream table counts a WST or WST IDL stream: a 525-line signal carries neither.
bool runsWstStreams(const StreamTable& table) {
    for (const ModuleKind kind : {ModuleKind::WDBS, ModuleKind::WDBS2}) {
        if (table.usage[*moduleKindIndex(moduleBit(kind))] > 0) {
            return true;
        }
    }
    return false;
}

bool runsAnyStream(const Parameters& params) {
    return std::any_of(params.streams.begin(), params.streams.end(),
                       [](const StreamSettings& record) { return record.streamType != 0; });
}

// The model line follows the encoder type: "... Encoder (LAN)" for a LAN encoder, without
// "(LAN)" for a serial one.
void adjustModelLine(FixedText<50>& model, bool lan) {
    const std::string text = model.str();
    if (lan) {
        const std::size_t encoder = text.find("Encoder");
        if (text.find("LAN") == std::string::npos && encoder != std::string::npos) {
            model = text.substr(0, encoder) + "Encoder (LAN)";
        }
        return;
    }
    const std::size_t lanMark = text.find("(LAN)");
    if (lanMark != std::string::npos) {
        model = text.substr(0, lanMark);
    }
}

// The dialog's live lines in one protocol. The block protocol holds the KVX block open inside
// "Setup" ... "EndSetup"; the command protocol opens the general record with "^KVX3" and also
// sends the line mode and encoder type on "Apply", which its record takes live.
struct GeneralEditorLines {
    Transmission (*opening)();
    Transmission (*apply)(const Session& session, const GeneralEditorValues& values);
    Transmission (*exit)(const Session& session);
    Transmission (*close)(const Session& session);
};

constexpr GeneralEditorLines kBlockLines{
    .opening = generalEditorOpening,
    .apply = [](const Session&,
                const GeneralEditorValues& values) { return generalEditorApply(values); },
    .exit = [](const Session&) { return generalEditorExit(); },
    .close = [](const Session&) { return generalEditorClose(); },
};

constexpr GeneralEditorLines kCommandLines{
    .opening = commandGeneralOpening,
    .apply =
        [](const Session& session, const GeneralEditorValues& values) {
            const EncoderSettings& encoder = session.params.encoder;
            CommandGeneralValues command;
            command.line625 = encoder.line625 == 1;
            command.insertBlock = values.insertBlock;
            command.kvx5 = values.kvx5;
            command.auxLinesField1 = values.auxLinesField1;
            command.auxLinesField2 = values.auxLinesField2;
            command.lan = encoder.encType == 1;
            command.dataZeroLevel = values.dataZeroLevel;
            return commandGeneralApply(commandEditorLink(session), command);
        },
    .exit = [](const Session& session) { return commandGeneralExit(commandEditorLink(session)); },
    .close = [](const Session& session) { return commandGeneralExit(commandEditorLink(session)); },
};

const GeneralEditorLines& linesFor(WireProtocol protocol) {
    return protocol == WireProtocol::Commands ? kCommandLines : kBlockLines;
}

}  // namespace

GeneralEncoderDialog::GeneralEncoderDialog(Session& session)
    : ui::Dialog(resources::generalEncoderTemplate(session.params.encoder.line625 != 0)),
      session_(session) {}

bool GeneralEncoderDialog::kvx5() const {
    return session_.params.encoder.encoderType.contains("KVX5");
}

void GeneralEncoderDialog::send(const Transmission& transmission) {
    transmit(host(), this, session_.sender, kTitle, {transmission});
}

void GeneralEncoderDialog::onInit() {
    const EncoderSettings& encoder = session_.params.encoder;
    fillBlockList(insertionBlock(encoder));
    send(linesFor(session_.protocol).opening());
    // Only a KVX5 lets its data zero level be set.
    if (!kvx5()) {
        form().setEnabled(kHighId, false);
        form().setEnabled(kLowId, false);
        form().setEnabled(kDataZeroGroupId, false);
    }
    showEncoderType();
    showLineMode();
    form().checkRadio(encoder.dataZeroLevel == 1 ? kHighId : kLowId);
    rebuildLabels();
    showAuxLines(VideoField::One, parseHex(encoder.auxLinesField1.view()));
    showAuxLines(VideoField::Two, parseHex(encoder.auxLinesField2.view()));
}

void GeneralEncoderDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (id == kInsertBlockId) {
        changeBlock();
        return;
    }
    if (notification != ui::Notification::Click) {
        return;
    }
    for (const VideoField field : kFields) {
        for (int bit = 0; bit < kWindowLines; ++bit) {
            if (id == lineBoxId(kAuxLinesGroup, field, bit)) {
                clickAuxLine(field, bit);
                return;
            }
        }
    }
    if (id == clearAllId(kAuxLinesGroup)) {
        clearAuxLines();
    } else if (id == kGeneralApplyId) {
        apply();
    } else if (id == kGeneralExitId) {
        send(linesFor(session_.protocol).exit(session_));
        end(kExited);
    } else if (id == kHighId || id == kLowId) {
        chooseDataZeroLevel(id == kHighId);
    } else if (id == kLine525Id || id == kLine625Id) {
        chooseLineMode(id == kLine625Id);
    } else if (id == kLanVersionId || id == kSerialVersionId) {
        chooseEncoderType(id == kLanVersionId);
    }
}

// The close box leaves the encoder's block as "Exit" does, without the pause after it.
void GeneralEncoderDialog::onClose() {
    send(linesFor(session_.protocol).close(session_));
    end(kClosed);
}

void GeneralEncoderDialog::fillBlockList(std::uint32_t block) {
    const bool line625 = session_.params.encoder.line625 != 0;
    ui::Form& dialog = form();
    dialog.clearItems(kInsertBlockId);
    const std::uint32_t last = line625 ? kLastBlock625 : kLastBlock525;
    for (std::uint32_t entry = 0; entry <= last; ++entry) {
        dialog.addItem(kInsertBlockId, insertBlockText(line625, entry));
    }
    dialog.selectItem(kInsertBlockId, insertBlockText(line625, block));
}

// The block chosen in the list becomes the records' insertion block, and the line boxes show
// its lines. A block beyond the last of a 525-line encoder (left from 625-line mode) becomes
// that last block, the one the list shows.
void GeneralEncoderDialog::rebuildLabels() {
    EncoderSettings& encoder = session_.params.encoder;
    const bool line625 = encoder.line625 != 0;
    std::uint32_t block = selectedBlock(form());
    if (!line625) {
        block = std::min(block, kLastBlock525);
    }
    encoder.insertBlock = formatted("0X%04x", block);
    fillBlockList(block);

    ui::Form& dialog = form();
    labelLineBoxes(dialog, kAuxLinesGroup, line625, block);
    disabledBits_ = {};
    for (const VideoField field : kFields) {
        for (int bit = 0; bit < kWindowLines; ++bit) {
            const std::string id = lineBoxId(kAuxLinesGroup, field, bit);
            if (!line625 && ((kUnusedBits525 >> bit) & 1u) != 0) {
                dialog.setEnabled(id, false);
            }
            if (!dialog.enabled(id)) {
                disabledBits_[fieldIndex(field)] |= 1u << bit;
            }
        }
    }
    // A KVX5 has no auxiliary video input.
    if (kvx5()) {
        for (const VideoField field : kFields) {
            for (int bit = 0; bit < kWindowLines; ++bit) {
                dialog.setEnabled(lineBoxId(kAuxLinesGroup, field, bit), false);
            }
        }
        dialog.setEnabled(clearAllId(kAuxLinesGroup), false);
    }
}

void GeneralEncoderDialog::showAuxLines(VideoField field, std::uint32_t mask) {
    showLineMask(form(), kAuxLinesGroup, field,
                 mask & kWindowMask & ~disabledBits_[fieldIndex(field)]);
}

void GeneralEncoderDialog::showLineMode() {
    form().checkRadio(session_.params.encoder.line625 != 0 ? kLine625Id : kLine525Id);
}

void GeneralEncoderDialog::showEncoderType() {
    form().checkRadio(session_.params.encoder.encType == 1 ? kLanVersionId : kSerialVersionId);
}

// The lines keep their places in the window: a box that the new block disables loses its line.
void GeneralEncoderDialog::changeBlock() {
    rebuildLabels();
    for (const VideoField field : kFields) {
        const std::uint32_t mask = lineBoxMask(form(), kAuxLinesGroup, field);
        showLineMask(form(), kAuxLinesGroup, field, 0);
        showAuxLines(field, mask);
    }
}

// Checking and unchecking alike: a line that belongs to something else is never shown as the
// auxiliary input's.
void GeneralEncoderDialog::clickAuxLine(VideoField field, int bit) {
    if (CheckAuxLineConflict(host(), this, session_.params, field, bit) == -1) {
        form().setChecked(lineBoxId(kAuxLinesGroup, field, bit), false);
    }
}

void GeneralEncoderDialog::clearAuxLines() {
    for (const VideoField field : kFields) {
        showLineMask(form(), kAuxLinesGroup, field, 0);
    }
}

void GeneralEncoderDialog::apply() {
    EncoderSettings& encoder = session_.params.encoder;
    // Only the lines the line mode and block let the auxiliary input take: a box ticked before a
    // change of line mode stays ticked under its disabled box, and the encoder would take its bit.
    const auto usable = [&](VideoField field) {
        return lineBoxMask(form(), kAuxLinesGroup, field) & kWindowMask &
               ~disabledBits_[fieldIndex(field)];
    };
    const std::uint32_t field1 = usable(VideoField::One);
    const std::uint32_t field2 = usable(VideoField::Two);
    // The boxes show what is stored.
    showAuxLines(VideoField::One, field1);
    showAuxLines(VideoField::Two, field2);
    encoder.auxLinesField1 = formatted("0x%08X", field1);
    encoder.auxLinesField2 = formatted("0x%08X", field2);
    if (kvx5()) {
        if (field1 != 0 || field2 != 0) {
            host().messageBox(this, "Auxillary lines are only available on a KVX3", "Warning",
                              ui::MessageButtons::Ok, ui::MessageIcon::Warning);
        }
        encoder.auxLinesField1 = "0x00000000";
        encoder.auxLinesField2 = "0x00000000";
        // The boxes show what is stored, so the warning comes once.
        clearAuxLines();
    }
    DataZeroLevel level = DataZeroLevel::None;
    if (form().checked(kLowId)) {
        level = DataZeroLevel::Low;
    } else if (form().checked(kHighId)) {
        level = DataZeroLevel::High;
    }
    send(linesFor(session_.protocol)
             .apply(session_, {kvx5(), field1, field2, level, selectedBlock(form())}));
}

void GeneralEncoderDialog::chooseDataZeroLevel(bool high) {
    form().checkRadio(high ? kHighId : kLowId);
    session_.params.encoder.dataZeroLevel = high ? 1 : 0;
}

void GeneralEncoderDialog::chooseLineMode(bool line625) {
    EncoderSettings& encoder = session_.params.encoder;
    EditorMemory& memory = session_.editors;
    if (!line625 && memory.line525Refused) {
        memory.line525Refused = false;
        showLineMode();
        return;
    }
    // The mode the encoder already has: nothing changes, and its VITC amplitude stays.
    if (line625 == (encoder.line625 != 0)) {
        showLineMode();
        return;
    }
    if (!line625 && runsWstStreams(session_.params.streamTable)) {
        memory.line525Refused = true;
        showLineMode();
        host().messageBox(this,
                          "All WST and WST X31 / IETF streams must be disabled\nbefore changing to "
                          "525 line mode.",
                          "Finished", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
        return;
    }
    encoder.line625 = line625 ? 1 : 0;
    showLineMode();
    shiftVitcAmplitude(line625);
    rebuildLabels();
}

// The VITC waveform's amplitude follows the line mode, within the byte the encoder takes.
void GeneralEncoderDialog::shiftVitcAmplitude(bool line625) {
    if (session_.params.encoder.VITCstreams <= 0) {
        return;
    }
    ModuleSettings* vitc = moduleSettingsFor(session_.params, ModuleKind::VITC);
    const std::int64_t amplitude = parseHex(vitc->amplitude.view());
    const std::int64_t shifted = std::clamp<std::int64_t>(
        amplitude + (line625 ? -kVitcAmplitudeShift : kVitcAmplitudeShift), 0, kMaxAmplitude);
    vitc->amplitude = formatted("0x%02X", static_cast<std::uint32_t>(shifted));
}

void GeneralEncoderDialog::chooseEncoderType(bool lan) {
    EncoderSettings& encoder = session_.params.encoder;
    EditorMemory& memory = session_.editors;
    if (memory.encoderTypeRefused) {
        memory.encoderTypeRefused = false;
        showEncoderType();
        return;
    }
    // The type the encoder already has: nothing to change, nothing to tell.
    if (lan == (encoder.encType == 1)) {
        showEncoderType();
        return;
    }
    if (runsAnyStream(session_.params)) {
        memory.encoderTypeRefused = true;
        showEncoderType();
        host().messageBox(this, "All streams must be disabled\nbefore changing Encoder types.",
                          "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return;
    }
    encoder.encType = lan ? 1 : 0;
    showEncoderType();
    host().messageBox(this,
                      "The encoder type has been changed\nPlease immediately save and exit this "
                      "setup program\n and reboot the encoder.",
                      "Warning", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    adjustModelLine(encoder.encoderType, lan);
}

}  // namespace kvx
