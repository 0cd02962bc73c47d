#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace kvx {

class EncoderLink;
struct Session;

// The progress step of a login that saw the encoder's prompt.
inline constexpr int kSerialLoggedInStep = 1;

// Why a serial run failed, in words an operator can act on.
struct SerialFailure {
    SerialOpenError open;  // the port did not open (result -1): the device and the reason
    std::string answer;    // what the modem or the encoder answered (results -3 and -6)
};

// The connect phase of a serial session, the same for both protocols: opens the port the "port"
// setting names, then either dials through the Hayes modem ("modem" holds "true": the init
// string, ATDT and the number, and a wait for "CONNECT") or wakes the encoder's "Login" prompt,
// sends the login password (kept out of the trace) and gives the encoder its pause after it. What
// the encoder answers to the password is read: "Login incorrect" ends the run. A modem that
// reports the call failed (BUSY, NO CARRIER, ...) ends it at once. Runs on the session's worker
// thread and sees `stop` at every wait.
class SerialLogin {
  public:
    // `dialAnswerMs` is the pause between ATDT and the first look for "CONNECT": each
    // configurator has its own.
    SerialLogin(Session& session, const std::atomic<bool>& stop, SerialFailure& failure,
                std::uint32_t dialAnswerMs);

    // True once logged in. False when the run is over: result() then holds its result code
    // (-2 no "port" setting, -1 the port did not open with `failure.open` saying why, -3 no
    // prompt or no "CONNECT", -6 the password refused, the port closed again; `failure.answer`
    // holds what the modem or the encoder answered), or nothing when the run was told to stop.
    bool run();
    std::optional<int> result() const { return result_; }

  private:
    bool wait(std::uint32_t ms);
    bool end(int result, bool closeThePort);
    // Empties the receive buffer and reads what the encoder sent, 400 bytes at the most.
    std::string_view readSome();
    void sendLoginPassword();
    // Whether the encoder's answer to the password refuses it; if so the run ends with -6.
    bool refused(std::string_view answer);
    bool dialModem();
    bool loginDirect();

    Session& session_;
    EncoderLink& link_;
    const std::atomic<bool>& stop_;
    SerialFailure& failure_;
    std::uint32_t dialAnswerMs_;
    std::optional<int> result_;
};

}  // namespace kvx
