#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/retrieval_paths.h"
#include "link/session.h"
#include "ui/dialog.h"

namespace kvx {

// How a connection attempt retrieves the parameters: the workers of the serial and LAN methods
// and the progress-list line of each step the serial worker reports. The block protocol's are the
// default; the command-protocol configurator brings its own.
struct RetrievalMethods {
    SerialRetrieval& serial;
    std::function<std::unique_ptr<LanPath>(LanRetrievalOwner& owner)> makeLanPath;
    // Nothing for a step without a line (the step stays reported); an empty line for a step
    // that is taken but not shown.
    std::function<std::optional<std::string_view>(int step)> stepLine;
    // The last progress line of a failed serial attempt.
    std::string_view selectNewMethod = "Configuration Aborted - Select New Method";
};

// The block protocol's retrieval: the session's SessionThread and LanRetrieval.
RetrievalMethods blockRetrieval(Session& session);

// What the operator is told when a serial attempt ends with `result` (a SessionResultCode):
// "Error opening COM port", "Request timed out", ...; nothing while it runs or once it is done.
std::optional<std::string_view> serialFailureMessage(int result);

// The line that says why a port could not be opened: the device and the system's reason.
std::string openErrorLine(const SerialOpenError& error, const Settings& settings);

// The line that says why a failed serial attempt (result `result`) failed, beyond the message
// box: the device that did not open and why, or what the modem or the encoder answered. Empty
// when there is nothing more to say.
std::string serialFailureReason(int result, const SerialRetrieval& serial,
                                const Settings& settings);

// The dialog in which the operator chooses how to reach the encoder (LAN, Modem or Serial Port)
// and follows the connection attempt in its progress list. It is shown modally over the main
// window; it ends with kConnected once the parameters are in the records. Closing it (its close
// box, or Escape) asks "Quit without connecting?" and on Yes ends the program. The method buttons
// are disabled while an attempt is under way, and for good once the encoder turned out to need
// the older configurator.
class ConnectionDialog : public ui::Dialog, private LanRetrievalOwner {
  public:
    static constexpr int kConnected = 1;
    static constexpr int kTimerId = 1;
    // The serial attempt is polled every 200 ms; a LAN path sets its own period.
    static constexpr std::uint32_t kTimerPeriodMs = 200;
    // Private message that starts the LAN set-up (sent by the LAN button and by the retry).
    static constexpr int kLanSetupMessage = 1524;

    enum class Mode { Serial, Tcp };

    // Starts the serial session of an attempt; by default the session's SessionThread. The
    // dialog follows the session only through sessionResult and sessionProgress, so tests
    // play the session's part with a starter of their own.
    using SessionStarter = std::function<void(Session&)>;

    explicit ConnectionDialog(Session& session, SessionStarter startSession = {});
    ConnectionDialog(Session& session, RetrievalMethods methods, SessionStarter startSession = {});

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onTimer(int timerId) override;
    void onMessage(int message, std::intptr_t param) override;
    void onSocket(int fd, unsigned events) override;
    void onClose() override;

    // An attempt is under way: the method buttons do nothing.
    bool busy() const { return busy_; }

  private:
    // LanRetrievalOwner
    void clearProgress() override;
    void addProgress(std::string_view line) override;

    void stopRequests() override { stopTimer(); }
    void watchSocket(int fd, unsigned interest) override;
    void unwatchSocket(int fd) override;

    void startTimer(std::uint32_t periodMs);
    void stopTimer();
    // The parameters are retrieved: the dialog closes and the main window shows them.
    void finish();
    // The LAN set-up (private message 1524).
    void setUpLan();
    // Asks whether to use the address of varlon.ini; on No the operator edits it. False when the
    // operator abandoned the attempt.
    bool confirmAddress();
    void lanTick();
    void startSerialAttempt(bool modem);
    // Steps 2-4 of a button: the settings and the question; false when the attempt ends there.
    bool confirmSerialSettings();
    bool confirmModemSettings();
    // Runs an editing dialog after the operator declined the settings. False when the attempt
    // ends: the dialog was aborted, or the program is quitting.
    template <typename EditingDialog>
    bool editSettings();
    void serialTick();
    // Ends a failed serial attempt: the message box, then the progress list cleared for the
    // reason (when there is one) and the line that tells what to do next.
    void failSerial(std::string_view message, std::string_view lastLine,
                    std::string_view reason = {});
    // An operator action (a method button and the dialogs it opens) begins.
    void beginAction();
    // An attempt is under way (the method buttons are disabled), or no longer.
    void setBusy(bool busy);
    // Once per action: tells the operator that varlon.ini did not keep what was written to it.
    // The values are used all the same (Settings keeps them for the run), so the flow goes on.
    void warnOfUnsavedSettings();

    Session& session_;
    SerialRetrieval& serial_;
    std::function<std::optional<std::string_view>(int step)> stepLine_;
    std::string_view selectNewMethod_;
    SessionStarter startSession_;
    bool busy_ = false;
    Mode mode_ = Mode::Serial;
    int ticks_ = 0;                // serial mode: ticks since the last progress line
    bool settingsWarned_ = false;  // this action has shown the warning about varlon.ini
    std::unique_ptr<LanPath> lan_;
};

}  // namespace kvx
