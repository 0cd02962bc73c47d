#include "app/main_window.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "app/configuration_actions.h"
#include "app/leaving.h"
#include "app/stream_table.h"
#include "dialogs/brandel.h"
#include "dialogs/bridge.h"
#include "dialogs/caption.h"
#include "dialogs/connection_dialog.h"
#include "dialogs/editor_operations.h"
#include "dialogs/general_encoder.h"
#include "dialogs/jttx.h"
#include "dialogs/lan_card.h"
#include "dialogs/nabts.h"
#include "dialogs/teletext.h"
#include "dialogs/universal.h"
#include "dialogs/vitc.h"
#include "dialogs/wink.h"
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
constexpr std::string_view kCompatiblePartNumber = "47-319";
// Part numbers of this family carry parameters the editors can set up.
constexpr std::string_view kKnownPartFamily = "47";

constexpr std::string_view kUseMatchingVersion =
    "Use a version of VARLON designed for use with software :";

std::string revisionText(char rev) {
    return rev == 0 ? std::string() : std::string(1, rev);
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

bool containsText(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Opens a module's editor over the main window and returns when it has closed. A stream editor
// works on `session.editors.currentSource`, which the window sets to the row's data source (0 for
// an empty row) before it calls the opener.
using OpenStreamEditor = void (*)(ui::Host& host, ui::Dialog& owner, Session& session);

// Which editor a row's "Configure" opens: the first route whose text the row's module contains.
// The order matters, since "NABTS Data Bridge Software" also names NABTS and "WST IDL A / IDL B
// Software" also names WST.
struct StreamRoute {
    std::string_view test;
    bool takesSource;  // a stream editor; the bridge editor works on the module alone
    bool needs625;     // teletext exists only in 625-line video
    OpenStreamEditor open;
};

constexpr std::array<StreamRoute, 11> kStreamRoutes{{
    {"Bridge", false, false, openBridgeEditor},
    {"NABTS", true, false, openNabtsStreamEditor},
    {"Japan", true, false, openJttxStreamEditor},
    {"Universal", true, false, openUniversalStreamEditor},
    {"IDL", true, true, openIdlStreamEditor},
    {"WST", true, true, openWstStreamEditor},
    {"WINK", true, false, openWinkStreamEditor},
    {"Brandel", true, false, openBrandelStreamEditor},
    {"Caption", true, false, openCaptionStreamEditor},
    {"XDS", true, false, openCaptionStreamEditor},
    {"VITC", true, false, openVitcStreamEditor},
}};

}  // namespace

void showEncoderFields(ui::Form& window, const EncoderSettings& encoder) {
    window.setText("lineMode", encoder.line625 != 0 ? "625 Line" : "525 Line");
    window.setText("insertBlock", insertBlockText(encoder.line625 != 0, insertionBlock(encoder)));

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
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        if (id == resources::streamControlId(row, "Module")) {
            moduleChosen(row);
            return;
        }
        if (id == resources::streamControlId(row, "Configure")) {
            if (notification == ui::Notification::Click) {
                openStreamEditor(row);
            }
            return;
        }
    }
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == "encoderConfigure") {
        GeneralEncoderDialog general(session_);
        host().runModal(general, this);
        refreshMainWindow();
    } else if (id == "properties") {
        // Only a LAN encoder has a network card to set up.
        if (session_.params.encoder.encType == 1) {
            LanCardDialog lanCard(session_.params);
            host().runModal(lanCard, this);
            refreshMainWindow();
        }
    } else if (id == "lineMap") {
        showLineMap(host(), lineMap_, session_.params);
    } else if (id == "saveConfiguration") {
        saveConfigurationAs(host(), *this, session_);
    } else if (id == "loadConfiguration") {
        if (loadConfigurationFile(host(), *this, session_)) {
            markCaptionOutputPort();
            refreshMainWindow();
        }
    } else if (id == "exitLoseChanges") {
        leaveWithoutSaving(host(), this, session_, LeavePause::HalfSecond);
        host().quit(0);
    } else if (id == "exitSavePermanently" || id == "exitSaveTemporarily") {
        const SaveOutcome outcome = saveAndLeave(
            host(), *this, session_,
            id == "exitSavePermanently" ? SaveMode::Permanently : SaveMode::Temporarily);
        if (outcome != SaveOutcome::Refused) {
            host().quit(outcome == SaveOutcome::Saved ? 0 : kExitNotSaved);
        }
    } else if (id == "factoryReset") {
        if (factoryReset(host(), *this, session_)) {
            refreshMainWindow();
        }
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
    if (!retrieval.received("KVX")) {
        text +=
            "Without the general (KVX) block the General Encoder Parameters cannot be edited: "
            "\"Apply\" would send values the encoder never reported.\n";
    }
    text +=
        "The values shown may be wrong: saving and \"Factory Reset\" are disabled for this run. "
        "Leave with \"Exit + Lose Changes\" and connect again.";
    host().messageBox(this, text, "Parameters Incomplete", ui::MessageButtons::Ok,
                      ui::MessageIcon::Warning);
}

void MainWindow::refreshMainWindow() {
    showStreamRows();
    refreshFields();
    enableButtons();
    limitStreamRows();
    // An open Line Map follows every change the window shows.
    if (lineMap_ != nullptr) {
        lineMap_->refresh();
    }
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

// Each row offers the modules the encoder still has room for and selects its stream's.
void MainWindow::showStreamRows() {
    rebuildStreamTable(session_.params);
    ui::Form& window = form();
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        const std::size_t index = static_cast<std::size_t>(row - 1);
        const StreamRowChoice choice = streamRowChoice(session_.params, index);
        const std::string module = resources::streamControlId(row, "Module");
        window.clearItems(module);
        for (std::string_view entry : choice.entries) {
            window.addItem(module, entry);
        }
        window.setSelection(module, static_cast<int>(choice.selected));
        window.setText(resources::streamControlId(row, "Source"),
                       streamRowSourceText(session_.params, index));
    }
}

void MainWindow::refreshFields() {
    showEncoderFields(form(), session_.params.encoder);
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
    const bool known = editable();
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        window.setEnabled(resources::streamControlId(row, "Configure"), known);
    }
    window.setEnabled("exitSavePermanently", known);
    window.setEnabled("exitLoseChanges", known);
    // A configuration file is the encoder's whole set of blocks: only a complete retrieval
    // gives one, and only onto one can a file be loaded.
    const bool whole = connected_ && session_.retrieval.complete() && known;
    window.setEnabled("saveConfiguration", whole);
    window.setEnabled("loadConfiguration", whole);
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
        // The General dialog writes the values it shows to the encoder at once.
        if (!session_.retrieval.received("KVX")) {
            window.setEnabled("encoderConfigure", false);
        }
    }
}

// An empty row has nothing to configure until a module is chosen for it. A row that runs a
// module keeps it: only its editor can take the stream off its source.
void MainWindow::limitStreamRows() {
    ui::Form& window = form();
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        const std::string module = resources::streamControlId(row, "Module");
        const std::string selected = window.selectedText(module);
        if (containsText(selected, "none")) {
            window.setEnabled(resources::streamControlId(row, "Configure"), false);
            continue;
        }
        window.clearItems(module);
        window.addItem(module, selected);
        window.setSelection(module, 0);
    }
}

// Without the parameters of a known part number there is nothing the editors could set up.
bool MainWindow::editable() const {
    return session_.params.encoder.software.contains(kKnownPartFamily);
}

// Choosing a module only readies the row's "Configure": the module takes the row through its
// editor, where the data source is chosen too.
void MainWindow::moduleChosen(int row) {
    const std::string selected = form().selectedText(resources::streamControlId(row, "Module"));
    form().setEnabled(resources::streamControlId(row, "Configure"),
                      editable() && !containsText(selected, "none"));
}

void MainWindow::openStreamEditor(int row) {
    const std::string module = form().selectedText(resources::streamControlId(row, "Module"));
    for (const StreamRoute& route : kStreamRoutes) {
        if (!containsText(module, route.test)) {
            continue;
        }
        if (route.needs625 && session_.params.encoder.line625 == 0) {
            host().messageBox(this,
                              "The encoder is currently in 525 line mode. To access this module "
                              "the line mode must be changed to 625.",
                              "Incorrect line mode", ui::MessageButtons::Ok,
                              ui::MessageIcon::Warning);
        } else {
            if (route.takesSource) {
                session_.editors.currentSource =
                    session_.params.streamTable.rows[static_cast<std::size_t>(row - 1)];
            }
            route.open(host(), *this, session_);
        }
        break;
    }
    refreshMainWindow();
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
