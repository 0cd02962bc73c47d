#include "dialogs/bridge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "dialogs/bert_module.h"
#include "dialogs/serial_port.h"
#include "protocol/conversions.h"
#include "protocol/line_value.h"
#include "resources/bridge_templates.h"
#include "resources/editor_parts.h"

namespace kvx {

namespace {

using resources::kByteSyncId;
using resources::kCapturePacketAddressId;
using resources::kOutputPacketAddressId;

// A new bridge's byte sync and output packet address.
constexpr std::string_view kNewByteSync = "E7";
constexpr std::string_view kNewPacketAddress = "242";

// The output data mode a code the encoder does not define opens as: 30-byte transparent,
// which the encoder's `mode` holds as "000000".
constexpr int kOutput30Byte = 0;
constexpr std::string_view kOutput30ByteText = "000000";

// The capture codes below 30-byte transparent all mean transparent mode, which the encoder
// takes as 2.
constexpr std::uint32_t kCaptureTransparent = 2;

template <std::size_t N>
const resources::NabtsDataMode* modeOf(const resources::NabtsDataMode (&modes)[N], int code) {
    for (const resources::NabtsDataMode& mode : modes) {
        if (mode.code == code) {
            return &mode;
        }
    }
    return nullptr;
}

template <std::size_t N>
const resources::NabtsDataMode* modeNamed(const resources::NabtsDataMode (&modes)[N],
                                          std::string_view id) {
    for (const resources::NabtsDataMode& mode : modes) {
        if (mode.id == id) {
            return &mode;
        }
    }
    return nullptr;
}

// The output mode a stored `mode` selects: its low byte when that is an output mode, else
// 30-byte transparent.
int storedOutputMode(std::string_view mode) {
    const int code = static_cast<int>(parseBase0(mode) & 0xFFu);
    return modeOf(resources::kBridgeOutputModes, code) != nullptr ? code : kOutput30Byte;
}

std::string outputModeText(int code) {
    if (code == kOutput30Byte) {
        return std::string(kOutput30ByteText);
    }
    return "0X000" + std::to_string(code);
}

// What the operator typed into a field as a record keeps it for the encoder's block lines: no
// CR, LF or NUL, which would end the line early, and no more than the field's width.
std::string typedText(std::string_view text, std::size_t width) {
    return lineValue(text).substr(0, width);
}

std::string hexText(unsigned value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%X", value);
    return std::string(text.data());
}

}  // namespace

BridgeEditor::BridgeEditor(Session& session)
    : StreamEditor(session, resources::bridgeTemplate(session.params.encoder.line625 == 1),
                   {ModuleKind::NABRIDGE}) {}

void BridgeEditor::onInit() {
    // The bridge's stream always lives on the TTX645 input. The frame gives a new bridge the
    // module's defaults, which include the capture packet address: the dialog takes that into
    // its copy (openModule) and the record keeps its own until "Apply".
    session().editors.currentSource = DataSource::TTX645;
    const BridgeSettings stored = params().bridge;
    StreamEditor::onInit();
    params().bridge = stored;
}

void BridgeEditor::openModule(bool newStream) {
    ui::Form& editor = form();
    const StreamSettings& stream = working();
    capture_ = params().bridge;
    runBridge(!newStream);

    editor.setText(kByteSyncId, newStream ? std::string(kNewByteSync) : hexText(stream.byteSync));
    outputMode_ = storedOutputMode(stream.mode.view());
    editor.checkRadio(modeOf(resources::kBridgeOutputModes, outputMode_)->id);
    editor.setText(kOutputPacketAddressId,
                   newStream ? kNewPacketAddress : stream.packetAddress.view());

    // A code no button stands for leaves them all clear, and is kept unless one is chosen.
    const std::uint32_t capture = std::max(capture_.capturemode, kCaptureTransparent);
    for (const resources::NabtsDataMode& mode : resources::kBridgeCaptureModes) {
        if (static_cast<std::uint32_t>(mode.code) == capture) {
            editor.checkRadio(mode.id);
        }
    }
    editor.setText(kCapturePacketAddressId, capture_.capturePA.view());
}

void BridgeEditor::onCommand(std::string_view id, ui::Notification notification) {
    StreamEditor::onCommand(id, notification);
    // The frame has stored the stream, or the bridge's off state; the capture settings go with
    // it whether the bridge runs or not.
    if (notification == ui::Notification::Click && id == resources::kApplyId && ended()) {
        storeCapture();
    }
}

// No field is checked while it is typed into: "Apply" reads them as they stand.
void BridgeEditor::onModuleCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == resources::kBridgeDecoderId || id == resources::kBridgeNoneId) {
        runBridge(id == resources::kBridgeDecoderId);
    } else if (id == resources::kBridgeConfigureId) {
        if (currentSource() == DataSource::TTX645) {
            SerialPortConfigurationDialog port(params(), DataSource::TTX645,
                                               moduleBit(ModuleKind::NABRIDGE));
            host().runModal(port, this);
        }
    } else if (id == resources::kNabtsGeneralId) {
        openBertModuleEditor(host(), *this, session(), kNabtsBertModule);
    } else if (const auto* output = modeNamed(resources::kBridgeOutputModes, id)) {
        form().checkRadio(output->id);
        outputMode_ = output->code;
    } else if (const auto* capture = modeNamed(resources::kBridgeCaptureModes, id)) {
        form().checkRadio(capture->id);
        capture_.capturemode = static_cast<std::uint32_t>(capture->code);
    }
}

// A running bridge is the stream of the TTX645 input; a stopped one leaves the frame without a
// source, so that "Apply" asks before it stores the off state and skips the frame and line
// warnings.
void BridgeEditor::runBridge(bool on) {
    session().editors.currentSource = on ? DataSource::TTX645 : DataSource::None;
    form().checkRadio(on ? resources::kBridgeDecoderId : resources::kBridgeNoneId);
    form().setEnabled(resources::kBridgeConfigureId, on);
}

void BridgeEditor::storeModuleFields(StreamSettings& record) {
    const ui::Form& editor = form();
    const ModuleSettings& nabts = *moduleSettingsFor(params(), ModuleKind::NDBS);
    record.mode = outputModeText(outputMode_);
    // The bridge inserts with the NABTS module's waveform.
    record.amplitude = nabts.amplitude.view();
    record.startTime = nabts.startTime.view();
    record.packetAddress =
        typedText(editor.text(kOutputPacketAddressId), resources::kPacketAddressLength);
    record.byteSync =
        static_cast<std::uint8_t>(parseBase0("0x" + editor.text(kByteSyncId)) & 0xFFu);
}

void BridgeEditor::storeCapture() {
    capture_.capturePA =
        typedText(form().text(kCapturePacketAddressId), resources::kPacketAddressLength);
    if (capture_.capturemode < kCaptureTransparent) {
        capture_.capturemode = kCaptureTransparent;
    }
    params().bridge = capture_;
}

void openBridgeEditor(ui::Host& host, ui::Dialog& owner, Session& session) {
    BridgeEditor editor(session);
    host.runModal(editor, &owner);
}

}  // namespace kvx
