#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/serial_port.h"

namespace kvx {

class EncoderLink;
struct Session;

// The progress step of a login that saw the encoder's prompt.
inline constexpr int kSerialLoggedInStep = 1;

// The connect phase of a serial session, the same for both protocols: opens the port the "port"
// setting names, then either dials through the Hayes modem ("modem" holds "true": the init
// string, ATDT and the number, and a wait for "CONNECT") or wakes the encoder's "Login" prompt,
// sends the login password (kept out of the trace) and gives the encoder its pause after it.
// Runs on the session's worker thread and sees `stop` at every wait.
class SerialLogin {
  public:
    // `dialAnswerMs` is the pause between ATDT and the first look for "CONNECT": each
    // configurator has its own.
    SerialLogin(Session& session, const std::atomic<bool>& stop, SerialOpenError& openError,
                std::uint32_t dialAnswerMs);

    // True once logged in. False when the run is over: result() then holds its result code
    // (-2 no "port" setting, -1 the port did not open with `openError` saying why, -3 no prompt
    // or no "CONNECT", the port closed again), or nothing when the run was told to stop.
    bool run();
    std::optional<int> result() const { return result_; }

  private:
    bool wait(std::uint32_t ms);
    bool end(int result, bool closeThePort);
    // Empties the receive buffer and reads what the encoder sent, 400 bytes at the most.
    std::string_view readSome();
    void sendLoginPassword();
    bool dialModem();
    bool loginDirect();

    Session& session_;
    EncoderLink& link_;
    const std::atomic<bool>& stop_;
    SerialOpenError& openError_;
    std::uint32_t dialAnswerMs_;
    std::optional<int> result_;
};

}  // namespace kvx
