#include "app/main_window.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "app/leaving.h"
#include "dialogs/connection_dialog.h"
#include "protocol/conversions.h"
#include "protocol/records.h"
#include "resources/main_window_template.h"
#include "ui/host.h"

namespace kvx {

namespace {

// Module-enable bits the version check reports: the unknown ones and VITC, the newest known.
constexpr std::uint32_t kReportedModuleBits = 0xF800;
// Beyond this revision the encoder's software is newer than this configurator.
constexpr char kNewestKnownRevision = 'O';
// KVX5 revisions above this one report whether input video is present.
constexpr char kFirstVideoReportingRevision = 'G';
// The highest insertion block a 525-line encoder has.
constexpr std::uint32_t kLastBlock525 = 30;
constexpr std::string_view kCompatiblePartNumber = "47-319";
// Part numbers of this family carry parameters the editors can set up.
constexpr std::string_view kKnownPartFamily = "47";

constexpr std::string_view kUseMatchingVersion =
    "Use a version of VARLON designed for use with software :";

std::string revisionText(char rev) {
    return rev == 0 ? std::string() : std::string(1, rev);
}

// Line numbers of an insertion block, in the encoder's 32-bit arithmetic.
std::string blockLine(std::uint32_t block, std::uint32_t offset) {
    return std::to_string(static_cast<std::int32_t>(8u * block + offset));
}

// "5-22 & 318-335" for block 0 in 625-line mode, "10-25" in 525-line mode.
std::string insertBlockText(const EncoderSettings& encoder) {
    std::uint32_t block = parseHex(encoder.insertBlock.view());
    if (encoder.line625 != 0) {
        return blockLine(block, 5) + "-" + blockLine(block, 22) + " & " + blockLine(block, 318) +
               "-" + blockLine(block, 335);
    }
    if (block > kLastBlock525) {
        block = kLastBlock525;
    }
    return blockLine(block, 10) + "-" + blockLine(block, 25);
}

// A dotted address split at its first three dots; the last part is cut to four characters.
std::array<std::string, 4> addressParts(std::string_view dotted) {
    constexpr std::size_t kLastPartLength = 4;
    std::array<std::string, 4> parts;
    for (std::size_t i = 0; i < parts.size() - 1; ++i) {
        const std::size_t dot = dotted.find('.');
        if (dot == std::string_view::npos) {
            parts[i] = std::string(dotted);
            return parts;
        }
        parts[i] = std::string(dotted.substr(0, dot));
        dotted.remove_prefix(dot + 1);
    }
    parts[3] = std::string(dotted.substr(0, kLastPartLength));
    return parts;
}

std::string hexText(std::uint32_t value) {
    std::array<char, 8> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
    return std::string(digits.data(), end);
}

}  // namespace

MainWindow::MainWindow(Session& session)
    : ui::Dialog(resources::mainWindowTemplate()), session_(session) {}

void MainWindow::onInit() {
    // A stream editor opened on an empty row starts from record 0: all 30 frames.
    streamSettingsFor(session_.params, DataSource::None).frames = "0x3FFFFFFF";
    host().setTimer(*this, kStartupTimerId, kStartupDelayMs);
}

// The start-up timer fires once; the window never returns to connecting.
void MainWindow::onTimer(int timerId) {
    if (timerId != kStartupTimerId) {
        return;
    }
    host().killTimer(*this, kStartupTimerId);
    ConnectionDialog connection(session_);
    if (host().runModal(connection, this) == ConnectionDialog::kConnected) {
        showConnectedEncoder();
    }
}

void MainWindow::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == "exitLoseChanges") {
        leaveWithoutSaving(host(), this, session_, LeavePause::HalfSecond);
        host().quit(0);
    }
}

void MainWindow::onClose() {
    end(0);
    host().quit(0);
}

void MainWindow::showConnectedEncoder() {
    connected_ = true;
    markCaptionOutputPort();
    refreshMainWindow();
    const RetrievalReport& retrieval = session_.retrieval;
    if (!retrieval.complete()) {
        reportIncompleteRetrieval();
    }
    // The version check runs before the no-video warning, as the window's own handler sends it.
    // Both judge the encoder by what it reported: without its identity there is nothing to judge.
    if (retrieval.received(RetrievalReport::kIdentity)) {
        checkVersion();
    }
    if (session_.link.transport() == TransportKind::Tcp) {
        if (retrieval.received(RetrievalReport::kIdentity) && retrieval.received("KVX")) {
            warnOfMissingVideo();
        }
        form().setEnabled("exitSaveTemporarily", false);
    }
}

// Values of blocks that did not arrive whole are not the encoder's: they must never be written
// back, so the run can only leave without saving.
void MainWindow::reportIncompleteRetrieval() {
    const RetrievalReport& retrieval = session_.retrieval;
    std::string text = "Not every parameter block was received from the encoder (missing: " +
                       retrieval.describe() + ").\n";
    if (!retrieval.received(RetrievalReport::kIdentity)) {
        text += "Without the encoder's identity its software cannot be checked.\n";
    }
    text +=
        "The values shown may be wrong: saving and \"Factory Reset\" are disabled for this run. "
        "Leave with \"Exit + Lose Changes\" and connect again.";
    host().messageBox(this, text, "Parameters Incomplete", ui::MessageButtons::Ok,
                      ui::MessageIcon::Warning);
}

void MainWindow::refreshMainWindow() {
    refreshFields();
    enableButtons();
}

// The serial or LAN port the caption module sends its output to carries no stream: its record
// is marked so that the stream rows do not offer it. The module numbers its ports 1-3 for
// PORTA-PORTC and 5-12 for LAN1-LAN8; "-1" means no output port.
void MainWindow::markCaptionOutputPort() {
    const ModuleSettings* caption = moduleSettingsFor(session_.params, ModuleKind::CAP);
    if (caption == nullptr || caption->outPort.contains("-1")) {
        return;
    }
    const int port = parseDecimal(caption->outPort.view());
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        const int encoderPort = dataSources[static_cast<std::size_t>(source)].encoderPort;
        if (encoderPort != 0 && encoderPort == port) {
            streamSettingsFor(session_.params, source).streamType = kCaptionOutputStreamType;
        }
    }
}

void MainWindow::refreshFields() {
    const EncoderSettings& encoder = session_.params.encoder;
    ui::Form& window = form();
    window.setText("lineMode", encoder.line625 != 0 ? "625 Line" : "525 Line");
    window.setText("insertBlock", insertBlockText(encoder));

    const bool serialEncoder = encoder.encType == 0;
    const auto ipAddress = addressParts(encoder.ipnum.view());
    const auto netmask = addressParts(encoder.netmask.view());
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string part = std::to_string(i + 1);
        window.setText("ipAddress" + part, serialEncoder ? "---" : ipAddress[i]);
        window.setText("netmask" + part, serialEncoder ? "---" : netmask[i]);
    }
    if (serialEncoder) {
        window.setText("dhcp", "----");
    } else {
        window.setText("dhcp", encoder.dhcp.contains("ON") ? "ON" : "OFF");
    }

    window.setText("firmwareNumber", encoder.software.view());
    window.setText("rev", revisionText(encoder.Rev));
    window.setText("serialNumber", encoder.serialNumber.contains("65535")
                                       ? "Not Set"
                                       : encoder.serialNumber.view());
    window.setText("encoderType", encoder.encoderType.view());
}

void MainWindow::enableButtons() {
    const EncoderSettings& encoder = session_.params.encoder;
    ui::Form& window = form();
    // A LAN encoder keeps its changes only permanently.
    if (encoder.encType == 1) {
        window.setEnabled("properties", true);
        window.setEnabled("exitSaveTemporarily", false);
    } else {
        window.setEnabled("properties", false);
    }
    // Without the parameters of a known part number there is nothing the editors could set up.
    const bool known = encoder.software.contains(kKnownPartFamily);
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        window.setEnabled(resources::streamControlId(row, "Configure"), known);
    }
    window.setEnabled("exitSavePermanently", known);
    window.setEnabled("exitLoseChanges", known);
    window.setEnabled("encoderConfigure", known);
    if (!known) {
        window.setEnabled("exitSaveTemporarily", false);
    }
    // After a retrieval that did not complete nothing may be written back, but the encoder can
    // always be left without saving.
    if (connected_ && !session_.retrieval.complete()) {
        window.setEnabled("exitSavePermanently", false);
        window.setEnabled("exitSaveTemporarily", false);
        window.setEnabled("factoryReset", false);
        window.setEnabled("exitLoseChanges", true);
    }
}

// Three independent tests. Software of another part number cannot be set up at all: the encoder
// is left as it was and the program ends once the other tests have been shown too.
void MainWindow::checkVersion() {
    const EncoderSettings& encoder = session_.params.encoder;
    const std::string partAndRevision =
        encoder.software.str() + " Rev :" + revisionText(encoder.Rev);
    bool incompatible = false;
    if (!encoder.software.contains(kCompatiblePartNumber)) {
        host().messageBox(this,
                          "This version of VARLON for windows is not compatable with the software "
                          "loaded on the encoder.\n" +
                              std::string(kUseMatchingVersion) + partAndRevision,
                          "", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        leaveWithoutSaving(host(), this, session_, LeavePause::None);
        incompatible = true;
    }
    if (encoder.Rev > kNewestKnownRevision) {
        host().messageBox(this,
                          "The version of the encoder software is newer than this version of "
                          "VARLON for windows.\nThis may cause the encoder to function "
                          "improperly.\n" +
                              std::string(kUseMatchingVersion) + partAndRevision,
                          "", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    }
    const std::uint32_t mask = modulesEnabledMask(encoder);
    if ((mask & kUnknownModuleBits) != 0) {
        host().messageBox(this,
                          "The encoder has enabled a module that this version of VARLON is unable "
                          "to set up.\nUse a version of VARLON designed to support module type: "
                          "0x" +
                              hexText(mask & kReportedModuleBits),
                          "", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    }
    if (incompatible) {
        host().quit(0);
    }
}

// A KVX5 of a recent revision reports whether video comes in; without it, functions that need
// video and the insertion of data after the set-up cannot work.
void MainWindow::warnOfMissingVideo() {
    const EncoderSettings& encoder = session_.params.encoder;
    if (encoder.havevideo == 0 && encoder.encoderType.contains("KVX5") &&
        encoder.Rev > kFirstVideoReportingRevision) {
        host().messageBox(this,
                          "The KVX5 being configured has no input video \n Setup functions "
                          "requiring video present and data insertion after setup are not possible",
                          "No Input Video", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    }
}

}  // namespace kvx
