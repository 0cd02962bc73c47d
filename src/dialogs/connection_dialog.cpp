#include "dialogs/connection_dialog.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "dialogs/connection_setup_dialogs.h"
#include "link/lan_retrieval.h"
#include "link/session_thread.h"
#include "protocol/conversions.h"
#include "resources/connection_templates.h"
#include "ui/host.h"

namespace kvx {

namespace {

constexpr std::string_view kProgressList = "progress";

// The line the progress list shows for each step the serial session reports. Steps 15-21 and
// 23-27 (one per data-source block) have no line.
struct StepLine {
    int step;
    std::string_view line;
};
constexpr int kVitcStep = 6;
constexpr std::array<StepLine, 15> kStepLines = {{
    {1, "Logged into Encoder"},
    {2, "Downloading Parameters"},
    {3, "KVX Parameters"},
    {4, "Bridge Parameters"},
    {5, "NABTS Module"},
    {kVitcStep, "VITC Module"},
    {7, "WST Module"},
    {8, "WST IDL Format A / IDL Format B Module"},
    {9, "WINK Module"},
    {10, "BRDL Module"},
    {11, "Japanese Teletext Module"},
    {12, "Universal Stream Module"},
    {13, "CAP Module"},
    {14, "LAN Streams"},
    {22, "Serial Port Streams"},
}};

std::optional<std::string_view> stepLine(int step) {
    for (const StepLine& entry : kStepLines) {
        if (entry.step == step) {
            return entry.line;
        }
    }
    return std::nullopt;
}

// A minute without a new progress line (300 ticks of 200 ms) and the attempt is given up.
constexpr int kTimeoutTicks = 300;

// An aborted editing dialog says it with a small "m", as the LAN path does.
constexpr std::string_view kAbortedSelectNewMethod = "Configuration Aborted - Select New method";
constexpr std::string_view kGetNewSoftware = "Configuration Aborted - Get New Software";

}  // namespace

// The line before the last when a port cannot be opened: which device, and why, in words an
// operator can act on.
std::string openErrorLine(const SerialOpenError& error, const Settings& settings) {
    if (error.device.empty()) {
        return "Cannot open a serial port: \"port\" is empty in " + settings.path().string();
    }
    return "Cannot open " + error.device + ": " + error.reason;
}

std::string serialFailureReason(int result, const SerialRetrieval& serial,
                                const Settings& settings) {
    if (result == kSessionPortFailed) {
        const std::optional<SerialOpenError> error = serial.openError();
        return error ? openErrorLine(*error, settings) : std::string();
    }
    if (result == kSessionNoLogin || result == kSessionLoginRefused) {
        return serial.failureAnswer().value_or(std::string());
    }
    return {};
}

std::optional<std::string_view> serialFailureMessage(int result) {
    switch (result) {
        case kSessionPortFailed:
            return "Error opening COM port";
        case kSessionNoPortSetting:
            return "Error retrieving parameters from varlon.ini";
        case kSessionNoLogin:
            return "No login prompt recieved";
        case kSessionNoStatus:
            return "Request timed out";
        case kSessionOlderSoftware:
            return "Invalid encoder Software \nUse oldkvx32 program.";
        case kSessionLoginRefused:
            return "The encoder refused the login password";
        default:
            return std::nullopt;
    }
}

RetrievalMethods blockRetrieval(Session& session) {
    return RetrievalMethods{
        session.sessionThread,
        [&session](LanRetrievalOwner& owner) {
            return std::make_unique<LanRetrieval>(owner, session);
        },
        [&session](int step) -> std::optional<std::string_view> {
            // The VITC step is always taken, but shown only when the encoder runs the VITC
            // module. The session sets it after the Static block, so modulesEnabled is there.
            if (step == kVitcStep && (parseHex(session.params.encoder.modulesEnabled.view()) &
                                      moduleBit(ModuleKind::VITC)) == 0) {
                return std::string_view();
            }
            return stepLine(step);
        }};
}

ConnectionDialog::ConnectionDialog(Session& session, SessionStarter startSession)
    : ConnectionDialog(session, blockRetrieval(session), std::move(startSession)) {}

ConnectionDialog::ConnectionDialog(Session& session, RetrievalMethods methods,
                                   SessionStarter startSession)
    : ui::Dialog(resources::connectionTemplate()),
      session_(session),
      serial_(methods.serial),
      stepLine_(std::move(methods.stepLine)),
      selectNewMethod_(methods.selectNewMethod),
      startSession_(startSession ? std::move(startSession)
                                 : SessionStarter([this](Session&) { serial_.start(); })),
      lan_(methods.makeLanPath(*this)) {}

void ConnectionDialog::onInit() {
    setBusy(false);
    mode_ = Mode::Tcp;
    session_.sessionProgress = 0;
}

void ConnectionDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == "lan") {
        host().postMessage(*this, kLanSetupMessage, 0);
    } else if (id == "modem" || id == "serialPort") {
        if (!busy_) {
            startSerialAttempt(id == "modem");
        }
    }
}

void ConnectionDialog::onTimer(int timerId) {
    if (timerId != kTimerId) {
        return;
    }
    if (mode_ == Mode::Tcp) {
        lanTick();
    } else {
        serialTick();
    }
}

void ConnectionDialog::onMessage(int message, std::intptr_t) {
    if (message == kLanSetupMessage && !busy_) {
        // A serial run given up on releases the link at its next wait; the LAN path must not
        // share the link with it.
        serial_.join();
        setUpLan();
    }
}

void ConnectionDialog::setUpLan() {
    setBusy(true);
    mode_ = Mode::Tcp;
    session_.sessionProgress = 0;
    beginAction();
    if (!lan_->announceSockets()) {
        setBusy(false);
        return;
    }
    if (lan_->asksForAddress() && !confirmAddress()) {
        clearProgress();
        addProgress(kAbortedSelectNewMethod);
        setBusy(false);
        return;
    }
    lan_->connect();
    startTimer(lan_->tickPeriodMs());
}

bool ConnectionDialog::confirmAddress() {
    // With no address at all there is nothing to confirm: the operator enters one. A dialog
    // closed without one leaves the attempt nowhere to go.
    if (!addressConfigured(session_.settings)) {
        LanAddressDialog addressDialog(session_);
        const int result = host().runModal(addressDialog, this);
        warnOfUnsavedSettings();
        return result == ConnectionSetupDialog::kAccepted;
    }
    const std::array<std::string, 4> octets = lan_->readAddressKeys();
    warnOfUnsavedSettings();
    const std::string question = "Configure using IP: " + octets[0] + "." + octets[1] + "." +
                                 octets[2] + "." + octets[3] + " ?";
    if (host().messageBox(this, question, "Connect", ui::MessageButtons::YesNo,
                          ui::MessageIcon::None) == ui::MessageAnswer::Yes) {
        return true;
    }
    LanAddressDialog addressDialog(session_);
    const int result = host().runModal(addressDialog, this);
    warnOfUnsavedSettings();
    // A program that quits while the dialog is open abandons the attempt as well.
    return result != ConnectionSetupDialog::kAborted && result >= 0;
}

void ConnectionDialog::lanTick() {
    switch (lan_->onTick()) {
        case LanPath::Tick::Requesting:
            return;
        case LanPath::Tick::Finished:
            finish();
            return;
        case LanPath::Tick::Abandoned:
            stopTimer();
            setBusy(false);
            return;
        case LanPath::Tick::RetryConfigPort:
            stopTimer();
            setBusy(false);
            host().postMessage(*this, kLanSetupMessage, 0);
            return;
        case LanPath::Tick::TimedOut: {
            stopTimer();
            setBusy(false);
            // The box says what kind of failure it was; the list what each port tried came to.
            const LanPath::Failure failure = lan_->failure();
            host().messageBox(this, failure.message, "Error", ui::MessageButtons::Ok,
                              ui::MessageIcon::Error);
            clearProgress();
            for (const std::string& line : failure.lines) {
                addProgress(line);
            }
            addProgress(kAbortedSelectNewMethod);
            return;
        }
    }
}

// The LAN path's interests are the host's socket events, bit for bit.
static_assert(unsigned{LanRetrievalOwner::kReadable} == unsigned{ui::kSocketReadable} &&
              unsigned{LanRetrievalOwner::kWritable} == unsigned{ui::kSocketWritable});

void ConnectionDialog::watchSocket(int fd, unsigned interest) {
    host().watchSocket(*this, fd, interest);
}

void ConnectionDialog::unwatchSocket(int fd) {
    host().unwatchSocket(*this, fd);
}

void ConnectionDialog::onSocket(int, unsigned events) {
    lan_->onSocket(events);
}

// Without a connection there is nothing to configure: the close box (and Escape, which acts as
// it) ends the program once the operator has confirmed it, and the encoder is told nothing. A
// serial session still under way lets go of its port.
void ConnectionDialog::onClose() {
    if (!host().quitting() &&
        host().messageBox(this, "Quit without connecting?", "Connection", ui::MessageButtons::YesNo,
                          ui::MessageIcon::Question) != ui::MessageAnswer::Yes) {
        return;
    }
    stopTimer();
    if (busy_ && mode_ == Mode::Serial) {
        serial_.stop();
    }
    host().quit(0);
    end(0);
}

void ConnectionDialog::clearProgress() {
    form().clearItems(kProgressList);
}

void ConnectionDialog::addProgress(std::string_view line) {
    form().addItem(kProgressList, line);
}

void ConnectionDialog::startTimer(std::uint32_t periodMs) {
    host().setTimer(*this, kTimerId, periodMs);
}

void ConnectionDialog::stopTimer() {
    host().killTimer(*this, kTimerId);
}

void ConnectionDialog::finish() {
    stopTimer();
    end(kConnected);
}

template <typename EditingDialog>
bool ConnectionDialog::editSettings() {
    EditingDialog editing(session_);
    const int result = host().runModal(editing, this);
    warnOfUnsavedSettings();
    if (result == EditingDialog::kAborted) {
        clearProgress();
        addProgress(kAbortedSelectNewMethod);
        setBusy(false);
        return false;
    }
    return result == EditingDialog::kAccepted || result == EditingDialog::kClosed;
}

void ConnectionDialog::startSerialAttempt(bool modem) {
    setBusy(true);
    mode_ = Mode::Serial;
    session_.sessionProgress = 0;
    beginAction();
    if (!(modem ? confirmModemSettings() : confirmSerialSettings())) {
        return;
    }
    // The login and everything after it go to the serial line: a socket of an earlier LAN
    // attempt is closed and the link no longer sends on it.
    lan_->abandon();
    session_.link.selectSerial();
    addProgress("Attempting to Connect");
    // The time-out counts from this line on, not from the end of an earlier attempt.
    ticks_ = 0;
    startSession_(session_);
    startTimer(kTimerPeriodMs);
}

bool ConnectionDialog::confirmSerialSettings() {
    Settings& settings = session_.settings;
    settings.write("modem", "false");
    const PortReading port = readPortSetting(settings, "err");
    if (port.missing) {
        settings.write("port", port.port);
    }
    warnOfUnsavedSettings();
    const ui::MessageAnswer answer =
        host().messageBox(this, "Configure using Port: " + port.port + " ?", "Connect",
                          ui::MessageButtons::YesNo, ui::MessageIcon::None);
    return answer == ui::MessageAnswer::Yes || editSettings<SerialConnectionDialog>();
}

bool ConnectionDialog::confirmModemSettings() {
    Settings& settings = session_.settings;
    settings.write("modem", "true");
    const PortReading port = readPortSetting(settings, "error");
    if (port.missing) {
        settings.write("port", port.port);
    }
    const PhoneReading phone = readPhoneSetting(settings, "error");
    if (phone.missing) {
        settings.write("phoneNumber", phone.number);
    }
    warnOfUnsavedSettings();
    const ui::MessageAnswer answer = host().messageBox(
        this, "Configure using Port: " + port.port + " \nPhone Number: " + phone.number + " ?",
        "Connect", ui::MessageButtons::YesNo, ui::MessageIcon::None);
    return answer == ui::MessageAnswer::Yes || editSettings<ModemConnectionDialog>();
}

void ConnectionDialog::serialTick() {
    ++ticks_;
    int step = session_.sessionProgress.load();
    if (const auto line = stepLine_(step)) {
        if (!line->empty()) {
            addProgress(*line);
        }
        // A step the session reported meanwhile stays for the next tick.
        session_.sessionProgress.compare_exchange_strong(step, 0);
        ticks_ = 0;
    }

    const int result = session_.sessionResult.load();
    switch (result) {
        case kSessionDone:
            finish();
            return;
        case kSessionPortFailed:
        case kSessionNoPortSetting:
        case kSessionNoLogin:
        case kSessionLoginRefused:
            failSerial(*serialFailureMessage(result), selectNewMethod_,
                       serialFailureReason(result, serial_, session_.settings));
            return;
        default:
            break;
    }
    if (result == kSessionNoStatus || ticks_ > kTimeoutTicks) {
        if (result == kSessionRunning) {
            // Given up: the session lets go of the port at its next wait.
            serial_.stop();
        }
        failSerial(*serialFailureMessage(kSessionNoStatus), selectNewMethod_);
        ticks_ = 0;
        return;
    }
    if (result == kSessionOlderSoftware) {
        failSerial(*serialFailureMessage(result), kGetNewSoftware);
    }
}

void ConnectionDialog::failSerial(std::string_view message, std::string_view lastLine,
                                  std::string_view reason) {
    stopTimer();
    host().messageBox(this, message, "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
    clearProgress();
    if (!reason.empty()) {
        addProgress(reason);
    }
    addProgress(lastLine);
    setBusy(false);
}

void ConnectionDialog::setBusy(bool busy) {
    busy_ = busy;
    for (const std::string_view button : {"lan", "modem", "serialPort"}) {
        form().setEnabled(button, !busy);
    }
}

void ConnectionDialog::beginAction() {
    session_.settings.takeWriteFailure();
    settingsWarned_ = false;
}

void ConnectionDialog::warnOfUnsavedSettings() {
    const std::optional<std::string> reason = session_.settings.takeWriteFailure();
    if (!reason || settingsWarned_) {
        return;
    }
    settingsWarned_ = true;
    host().messageBox(this,
                      "Cannot save the connection settings to " +
                          session_.settings.path().string() + ": " + *reason +
                          ". They are used for this run only.",
                      "Warning", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
}

}  // namespace kvx
