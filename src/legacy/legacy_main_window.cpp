/*
 * The command-protocol configurator's main window. A startup timer runs the connection dialog,
 * which fills `records_` over serial or TCP. The window then shows those records, checks the
 * encoder's software and routes each button to a shared editor, a save, a plain exit or a factory
 * reset. `records_` is the state every path shares: `refresh` converts it into `session_.params`
 * before drawing, and `runSharedDialog` converts it to parameters, runs an editor, then converts
 * the edited parameters back. A save sends the uploads, the keeping command and the leaving
 * command in that order, each only if the one before went out.
 */
#include "legacy/legacy_main_window.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "dialogs/brandel.h"
#include "dialogs/bridge.h"
#include "dialogs/caption.h"
#include "dialogs/connection_dialog.h"
#include "dialogs/general_encoder.h"
#include "dialogs/jttx.h"
#include "dialogs/lan_card.h"
#include "dialogs/nabts.h"
#include "dialogs/teletext.h"
#include "dialogs/transmit.h"
#include "dialogs/wink.h"
#include "legacy/legacy_report.h"
#include "legacy/legacy_tcp_retrieval.h"
#include "legacy/legacy_uploads.h"
#include "legacy/record_view.h"
#include "legacy/uip.h"
#include "platform/tcp_socket.h"
#include "protocol/saving.h"
#include "resources/main_window_template.h"
#include "ui/host.h"

namespace kvx::legacy {

namespace {

// The only part number whose software this configurator can set up.
constexpr std::string_view kCompatiblePartNumber = "47-318";
// Beyond this revision the encoder's software is newer than this configurator.
constexpr char kNewestKnownRevision = 'J';
// KVX5 revisions above this one report whether input video is present.
constexpr char kFirstVideoReportingRevision = 'G';
// The caption module's "flush" setting is read with the configurator's 100-character buffer.
constexpr std::size_t kSettingSize = 100;
// The program's exit status when a save did not reach the encoder whole.
constexpr int kSaveNotKnownExit = 7;

// Case-sensitive substring test; an empty `part` always matches, since `find` of an empty view
// returns 0.
bool containsText(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Builds upper-case hex from the lowest nibble up, putting each digit in front. Example: 0x1A0
// gives the nibbles 0, A, 1, so the text is "1A0". The do-while makes 0 give "0" rather than an
// empty string.
std::string hexText(std::uint32_t value) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return digits;
}

// varlon.ini's "flush", when it holds the key (a value the operator set, even an empty one): a
// missing key gives back either of two different fallbacks.

using OpenSharedEditor = void (*)(ui::Host& host, ui::Dialog& owner, Session& session);

// Which editor a row's "Configure" opens: the first route whose text the row's module contains.
// "IDL" comes before "WST", since "WST IDL A / IDL B Software" names both. The Brandel encoder
// answers to the module text of older software ("Logo") and to the catalogue's name. A route
// without a shared editor is the Universal inserter's, which only this configurator has.
struct LegacyRoute {
    // Text searched for in the row's selected module entry.
    std::string_view test;
    // Whether the editor is told the row's data source through `session_.editors.currentSource`
    // before it opens.
    bool takesSource;
    // The editor is refused while the encoder is in 525 line mode (`line625 == 0`).
    bool needs625;
    // Null only for the Universal route, which goes to `openUipStreamEditor` instead.
    OpenSharedEditor open;
};

// Only the first match counts, so "Logo" and "Brandel" both open the Brandel editor, and "Caption"
// and "XDS" both open the caption editor. A module text that contains none of these tests opens
// nothing.
constexpr std::array<LegacyRoute, 11> kRoutes{{
    {"Bridge", false, false, openBridgeEditor},
    {"NABTS", true, false, openNabtsStreamEditor},
    {"Japan", true, false, openJttxStreamEditor},
    {"IDL", true, true, openIdlStreamEditor},
    {"WST", true, true, openWstStreamEditor},
    {"WINK", true, false, openWinkStreamEditor},
    {"Logo", true, false, openBrandelStreamEditor},
    {"Brandel", true, false, openBrandelStreamEditor},
    {"Caption", true, false, openCaptionStreamEditor},
    {"XDS", true, false, openCaptionStreamEditor},
    {"Universal", true, false, nullptr},
}};

}  // namespace

// Both retrievals fill the same `records_`: the serial one is built here, and the TCP one is made
// on demand in `onTimer`.
LegacyMainWindow::LegacyMainWindow(Session& session)
    : ui::Dialog(resources::mainWindowTemplate()),
      session_(session),
      serialRetrieval_(session, records_) {
    // Set before any retrieval or dialog runs, so that shared code speaks the command protocol.
    session_.protocol = WireProtocol::Commands;
}

void LegacyMainWindow::onInit() {
    form().setTitle(kCaption);
    // Configuration files hold the block protocol's blocks: this encoder's software has none.
    form().setVisible("saveConfiguration", false);
    form().setVisible("loadConfiguration", false);
    // The connection dialog runs on the timer's tick, after initialisation has returned, rather
    // than inside `onInit`.
    host().setTimer(*this, kStartupTimerId, kStartupDelayMs);
}

// Only the startup timer is handled. It is killed first so the connection dialog runs once.
void LegacyMainWindow::onTimer(int timerId) {
    if (timerId != kStartupTimerId) {
        return;
    }
    host().killTimer(*this, kStartupTimerId);
    RetrievalMethods methods{
        serialRetrieval_,
        [this](LanRetrievalOwner& owner) {
            return std::make_unique<LegacyTcpRetrieval>(owner, session_, records_);
        },
        legacyStepLine,
        // The command-protocol configurator says it with a small "m" on every method.
        "Configuration Aborted - Select New method"};
    ConnectionDialog connection(session_, std::move(methods));
    // When the dialog does not report a connection, nothing is shown or checked.
    if (host().runModal(connection, this) == ConnectionDialog::kConnected) {
        showConnectedEncoder();
    }
}

void LegacyMainWindow::onCommand(std::string_view id, ui::Notification notification) {
    // Row controls are matched first. Any notification from a Module list (such as a change of
    // selection) goes to `moduleChosen`, while a Configure button acts only on a click and redraws
    // afterwards.
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        if (id == resources::streamControlId(row, "Module")) {
            moduleChosen(row);
            return;
        }
        if (id == resources::streamControlId(row, "Configure")) {
            if (notification == ui::Notification::Click) {
                openStreamEditor(row);
                refresh();
            }
            return;
        }
    }
    // All other controls act only on clicks, and each handled click ends in `refresh`.
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == "encoderConfigure") {
        runSharedDialog([this] {
            GeneralEncoderDialog general(session_);
            host().runModal(general, this);
        });
    } else if (id == "properties") {
        // Only an encoder whose identity names its LAN card has one to set up.
        if (records_.status.identity.contains("LAN")) {
            // The LAN dialog edits only the parameters, but it still goes through
            // `runSharedDialog` so its changes reach `records_`.
            runSharedDialog([this] {
                LanCardDialog lanCard(session_.params);
                host().runModal(lanCard, this);
            });
        }
    } else if (id == "lineMap") {
        showLineMap(host(), lineMap_, session_.params);
    } else if (id == "exitSavePermanently" || id == "exitSaveTemporarily") {
        save(id == "exitSavePermanently");
    } else if (id == "exitLoseChanges") {
        leaveWithoutSaving();
    } else if (id == "factoryReset") {
        factoryReset();
    }
    refresh();
}

void LegacyMainWindow::onClose() {
    // Closing the window ends the dialog and quits with status 0.
    end(0);
    host().quit(0);
}

void LegacyMainWindow::showConnectedEncoder() {
    // Line masks are moved to the upper numbering before the first `refresh`, so every view shows
    // them in that form.
    if (numbersLinesLower(records_.general)) {
        convertLineMasksUp(records_);
    }
    refresh();
    const RetrievalReport& retrieval = session_.retrieval;
    if (!retrieval.complete()) {
        reportIncompleteRetrieval();
    }
    // Without the general parameters there is no part number to judge the software by.
    if (!retrieval.received("KVX3") || !checkVersion()) {
        return;
    }
    if (session_.link.transport() == TransportKind::Tcp) {
        warnOfMissingVideo();
    }
}

// Values of records that did not arrive whole are not the encoder's: they must never be written
// back, so the run can only leave without saving.
void LegacyMainWindow::reportIncompleteRetrieval() {
    // `describe` names the records that are missing, and `enableButtons` keeps saving and reset
    // disabled for as long as the retrieval is incomplete.
    host().messageBox(this,
                      "Not every parameter record was received from the encoder (missing: " +
                          session_.retrieval.describe() +
                          ").\nThe values shown may be wrong: saving and \"Factory Reset\" are "
                          "disabled for this run. Leave with \"Exit + Lose Changes\" and connect "
                          "again.",
                      "Parameters Incomplete", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
}

void LegacyMainWindow::refresh() {
    // Parameters are rebuilt from the records first, because the encoder fields read them and the
    // stream rows read the records.
    toParameters(records_, session_.params);
    showEncoderFields(form(), session_.params.encoder);
    showStreamRows();
    enableButtons();
    // The line map is refreshed only while one is open.
    if (lineMap_ != nullptr) {
        lineMap_->refresh();
    }
}

void LegacyMainWindow::showStreamRows() {
    // The rows are rebuilt from the records on every redraw, and `rows_.ports` is later used by
    // `openStreamEditor` to find a row's port.
    rows_ = rebuildLegacyRows(records_);
    ui::Form& window = form();
    for (int row = 1; row <= resources::kStreamRows; ++row) {
        const std::size_t index = static_cast<std::size_t>(row - 1);
        const LegacyRowChoice choice = legacyRowChoice(records_, rows_, index);
        const std::string module = resources::streamControlId(row, "Module");
        window.clearItems(module);
        for (std::string_view entry : choice.entries) {
            window.addItem(module, entry);
        }
        window.setSelection(module, static_cast<int>(choice.selected));
        window.setText(resources::streamControlId(row, "Source"),
                       legacyRowSourceText(records_, rows_, index));
        // Configure is enabled unless the selected entry contains "none". `choice.selected` must
        // index `choice.entries`.
        window.setEnabled(resources::streamControlId(row, "Configure"),
                          !containsText(choice.entries[choice.selected], "none"));
    }
}

void LegacyMainWindow::enableButtons() {
    ui::Form& window = form();
    window.setEnabled("properties", records_.status.identity.contains("LAN"));
    // Saving and factory reset need every record. The temporary save is also withheld over TCP,
    // and the General dialog needs only the "KVX3" record.
    const bool complete = session_.retrieval.complete();
    window.setEnabled("exitSavePermanently", complete);
    // Over TCP the encoder keeps its changes only permanently.
    window.setEnabled("exitSaveTemporarily",
                      complete && session_.link.transport() != TransportKind::Tcp);
    window.setEnabled("factoryReset", complete);
    // The General dialog writes the values it shows to the encoder at once.
    window.setEnabled("encoderConfigure", session_.retrieval.received("KVX3"));
}

// Only enables or disables Configure: a new selection changes no record until Configure is
// clicked.
void LegacyMainWindow::moduleChosen(int row) {
    const std::string selected = form().selectedText(resources::streamControlId(row, "Module"));
    form().setEnabled(resources::streamControlId(row, "Configure"),
                      !containsText(selected, "none"));
}

// The order matters: the editor must see parameters taken from the current records, and its edits
// reach `records_` only through the final `fromParameters`.
template <typename Open>
void LegacyMainWindow::runSharedDialog(Open open) {
    toParameters(records_, session_.params);
    // A stream editor opened on an empty row starts from record 0: all 30 frames.
    streamSettingsFor(session_.params, DataSource::None).frames = "0x3FFFFFFF";
    open();
    fromParameters(session_.params, records_);
}

// The module text is taken from the row's list as it is shown, and the port comes from the rows
// built at the last redraw.
void LegacyMainWindow::openStreamEditor(int row) {
    const std::string module = form().selectedText(resources::streamControlId(row, "Module"));
    const std::size_t port = rows_.ports[static_cast<std::size_t>(row - 1)];
    for (const LegacyRoute& route : kRoutes) {
        if (!containsText(module, route.test)) {
            continue;
        }
        // Example: "WST IDL A / IDL B Software" matches the IDL route, and with `line625 == 0`
        // only this warning appears and no editor opens.
        if (route.needs625 && records_.general.line625 == 0) {
            host().messageBox(this,
                              "The encoder is currently in 525 line mode. To access this module "
                              "the line mode must be changed to 625.",
                              "Incorrect line mode", ui::MessageButtons::Ok,
                              ui::MessageIcon::Warning);
        } else if (route.open == nullptr) {
            // The Universal inserter's editor works on `records_` directly, without the conversion
            // to parameters.
            openUipStreamEditor(host(), *this, session_, records_, port);
        } else {
            runSharedDialog([&] {
                if (route.takesSource) {
                    // A port index at or beyond `kPortCount` gives the editor no source.
                    session_.editors.currentSource =
                        port < kPortCount ? dataSourceOfPort(port) : DataSource::None;
                }
                route.open(host(), *this, session_);
            });
        }
        return;
    }
}

bool LegacyMainWindow::checkVersion() {
    const LegacyGeneral& general = records_.general;
    // A revision of 0 is shown as empty text rather than as a NUL character.
    const std::string revision = general.rev == 0 ? std::string() : std::string(1, general.rev);
    // A foreign part number ends the run at once. The lose-changes closing sequence is sent, TCP
    // is closed and the program quits with status 0, and `false` stops `showConnectedEncoder`.
    if (!general.software.contains(kCompatiblePartNumber)) {
        host().messageBox(this,
                          "This version of VARLON for windows is not compatable with the software "
                          "loaded on the encoder.\nUse a version of VARLON designed for use with "
                          "software :" +
                              general.software.str() + " Rev :" + revision,
                          "", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        transmit(host(), this, session_.sender, "Leaving the encoder without saving",
                 {closingSequence(ExitCommand::LoseChanges)});
        if (session_.link.transport() == TransportKind::Tcp) {
            session_.link.closeTcp();
        }
        host().quit(0);
        return false;
    }
    // Revisions compare as characters, so 'K' and later warn. The check goes on after the warning.
    if (general.rev > kNewestKnownRevision) {
        host().messageBox(this,
                          "The version of the encoder software is newer than this version of "
                          "VARLON for windows.\nThis may cause the encoder to function "
                          "improperly.\n",
                          "", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    }
    // Only the unsupported bits are shown. Example: a mask of 0x104 with unsupported bits 0x100
    // shows "0x100". This is a warning only.
    const std::uint32_t unsupported = enabledModules(records_.status) & kUnsupportedModuleBits;
    if (unsupported != 0) {
        host().messageBox(this,
                          "The encoder has enabled a module that this version of VARLON is unable "
                          "to set up.\nUse a version of VARLON designed to support module type: "
                          "0x" +
                              hexText(unsupported),
                          "", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    }
    return true;
}

void LegacyMainWindow::warnOfMissingVideo() {
    // All three must hold; the revision test passes for 'H' onwards.
    if (records_.status.identity.contains("KVX5") && records_.general.havevideo == 0 &&
        records_.general.rev > kFirstVideoReportingRevision) {
        host().messageBox(this,
                          "The KVX5 being configured has no input video \n Setup functions "
                          "requiring video present and data insertion after setup are not possible",
                          "No Input Video", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    }
}

void LegacyMainWindow::save(bool permanently) {
    toParameters(records_, session_.params);
    // Either failed check returns before anything is sent, and the window stays open.
    if (!insertionLineBudgetOk(session_.params)) {
        host().messageBox(this,
                          permanently ? "Too many insertion lines selected.\nDisable insertion "
                                        "lines from the streams selected"
                                      : "Too many insertion lines selected.",
                          "Error", ui::MessageButtons::Ok, ui::MessageIcon::None);
        return;
    }
    if (!lineMasksFit(records_)) {
        return;
    }
    form().setTitle("Saving Parameters - Please Wait");
    const SaveJob job = saveJob(
        records_, permanently ? SaveMode::Permanently : SaveMode::Temporarily, jobContext());
    const std::string title = permanently ? "Saving the configuration permanently"
                                          : "Saving the configuration until the encoder restarts";
    // Each transmission runs only if the one before went out whole, so `keepSent` implies the
    // uploads went out and `left` implies both earlier steps did.
    const bool uploaded = transmit(host(), this, session_.sender, title, job.uploads);
    // The keeping command went out whole, and the encoder had its wait after it.
    const bool keepSent = uploaded && transmit(host(), this, session_.sender, title, {job.keep});
    const bool left = keepSent && transmit(host(), this, session_.sender, title, {job.leave});
    int status = 0;
    // A report is written only when every step went out and the connection is still there. A
    // failed report write is a warning only, and the exit status stays 0.
    if (left && !session_.link.connectionGone()) {
        if (const auto failure = saveLegacyReport(records_, session_)) {
            host().messageBox(this, "The configuration report was not written: " + *failure,
                              "Warning", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
        }
    } else if (!keepSent && session_.link.sendFailed()) {
        // Cut off before the command to keep the changes went out: the encoder keeps what it
        // had.
        host().messageBox(this,
                          "The connection to the encoder was lost while the configuration was "
                          "being sent.\nThe encoder has not saved the changes of this run and no "
                          "report was written. Connect again and save once more.",
                          "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        status = kSaveNotKnownExit;
    } else if (keepSent && (left || session_.link.sendFailed())) {
        // The command to keep the changes went out whole: whether the encoder carried it out
        // is not known.
        host().messageBox(this,
                          permanently
                              ? "The connection to the encoder was lost after the command to "
                                "save the configuration permanently was sent.\nThe encoder may "
                                "have saved the changes of this run, or not; no report was "
                                "written. Connect again to see what the encoder holds."
                              : "The connection to the encoder was lost after the command to "
                                "apply the configuration was sent.\nThe encoder may have "
                                "applied the changes of this run, or not; no report was written. "
                                "Connect again to see what the encoder holds.",
                          "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        status = kSaveNotKnownExit;
    }
    // Whatever the outcome, TCP is closed and the program quits with the chosen status.
    if (session_.link.transport() == TransportKind::Tcp) {
        session_.link.closeTcp();
    }
    host().quit(status);
}

void LegacyMainWindow::leaveWithoutSaving() {
    constexpr std::uint32_t kPauseMs = 500;
    // A step that carries only a 500 ms pause goes out before the closing sequence, in the same
    // transmission.
    Transmission pause{"a pause before leaving", {}};
    pause.add("", kPauseMs);
    transmit(host(), this, session_.sender, "Leaving the encoder without saving",
             {pause, closingSequence(ExitCommand::LoseChanges)});
    if (session_.link.transport() == TransportKind::Tcp) {
        session_.link.closeTcp();
    }
    host().quit(0);
}

void LegacyMainWindow::factoryReset() {
    // The question defaults to No, and any answer but Yes leaves everything as it was.
    if (host().messageBox(this,
                          "You are about to reset the encoder to factory defaults.\nAll stream "
                          "configurations will be PERMANENTLY lost!\nDo you wish to continue?",
                          "Connect", ui::MessageButtons::YesNo, ui::MessageIcon::Warning,
                          ui::MessageDefault::No) != ui::MessageAnswer::Yes) {
        return;
    }
    // The reset is built on a copy, so `records_` stays as it was when the reset masks cannot be
    // written back.
    LegacyRecords reset = records_;
    resetToFactoryValues(reset);
    if (!lineMasksFit(reset)) {
        return;
    }
    records_ = reset;
    transmit(host(), this, session_.sender, "Resetting the encoder to factory defaults",
             factoryResetJob(records_, jobContext()));
}

JobContext LegacyMainWindow::jobContext() const {
    // The flush setting is looked up with the 100-character size on every job built.
    return {session_.retrieval, session_.link.transport(),
            session_.settings.find("flush", kSettingSize)};
}

bool LegacyMainWindow::lineMasksFit(const LegacyRecords& records) {
    // Shows an error naming the first mask that reaches beyond 32 lines, and returns false when
    // there is one.
    const std::optional<std::string> beyond = lineMaskBeyondEncoder(records);
    if (beyond) {
        host().messageBox(this,
                          "The line mask " + *beyond +
                              " holds lines beyond the 32 the encoder keeps: it cannot be written "
                              "back.\nNothing was sent. Leave with \"Exit + Lose Changes\".",
                          "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
    }
    return !beyond;
}

}  // namespace kvx::legacy
