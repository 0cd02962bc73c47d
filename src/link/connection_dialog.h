#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/session.h"
#include "link/lan_retrieval.h"
#include "ui/dialog.h"

namespace kvx {

// The dialog in which the operator chooses how to reach the encoder (LAN, Modem or Serial Port)
// and follows the connection attempt in its progress list. It is shown modally over the main
// window; it ends with kConnected once the parameters are in the records, and closing it ends
// the program.
class ConnectionDialog : public ui::Dialog {
  public:
    static constexpr int kConnected = 1;
    static constexpr int kTimerId = 1;
    static constexpr std::uint32_t kTimerPeriodMs = 200;
    // Private message that starts the LAN set-up (sent by the LAN button and by the retry).
    static constexpr int kLanSetupMessage = 1524;

    enum class Mode { Serial, Tcp };

    // Starts the serial session of an attempt; by default the session's SessionThread. The
    // dialog follows the session only through sessionResult and sessionProgress, so tests
    // play the session's part with a starter of their own.
    using SessionStarter = std::function<void(Session&)>;

    explicit ConnectionDialog(Session& session, SessionStarter startSession = {});

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onTimer(int timerId) override;
    void onMessage(int message, std::intptr_t param) override;
    void onSocket(int fd, unsigned events) override;
    void onClose() override;

    // What the LAN path uses of its dialog.
    Session& session() { return session_; }
    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    void setMode(Mode mode) { mode_ = mode; }
    void clearProgress();
    void addProgress(std::string_view line);
    void startTimer();
    void stopTimer();
    // The parameters are retrieved: the dialog closes and the main window shows them.
    void finish();

  private:
    void startSerialAttempt(bool modem);
    // Steps 2-4 of a button: the settings and the question; false when the attempt ends there.
    bool confirmSerialSettings();
    bool confirmModemSettings();
    void serialTick();
    void failSerial(std::string_view message, std::string_view lastLine);

    Session& session_;
    SessionStarter startSession_;
    bool busy_ = false;
    Mode mode_ = Mode::Serial;
    int ticks_ = 0;  // serial mode: ticks since the last progress line
    LanRetrieval lan_;
};

}  // namespace kvx
