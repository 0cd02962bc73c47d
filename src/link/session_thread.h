#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/retrieval_paths.h"
#include "platform/serial_port.h"

namespace kvx {

struct Session;

// SessionResult values: 1 while the thread runs, 0 when every block was retrieved, negative on
// failure.
enum SessionResultCode : int {
    kSessionRunning = 1,
    kSessionDone = 0,
    kSessionPortFailed = -1,     // the serial port cannot be opened
    kSessionNoPortSetting = -2,  // varlon.ini has no "port"
    kSessionNoLogin = -3,        // no "Login" prompt, or no "CONNECT" from the modem
    kSessionNoStatus = -4,       // the encoder never answered "Status"
    kSessionOlderSoftware = -5,  // "!" in the status answer: command-protocol software
};

// Opens the serial port named by the "port" setting ("comN" or a device path). Production opens
// a TermiosSerialPort on the session clock; tests hand in scripted ports.
using SerialPortOpener =
    std::function<std::unique_ptr<SerialPort>(const std::string& portSetting, SerialOpenError&)>;

// The worker that logs in over a serial line (directly or through a Hayes modem) and retrieves
// every parameter block into the session's records. It alone uses the serial port, the receive
// buffer and the records while it runs; the connection dialog follows it through the session's
// sessionResult and sessionProgress. The records are handed over by the result: 0 is the run's
// last write. A run the dialog gave up on is told to stop at its next wait (closing its port),
// and a new start waits for it, so two runs never share the port. start and join belong to the
// window thread; stop may be called from any thread.
class SessionThread final : public SerialRetrieval {
  public:
    explicit SessionThread(Session& session);
    ~SessionThread() override;  // stops and joins a running thread
    SessionThread(const SessionThread&) = delete;
    SessionThread& operator=(const SessionThread&) = delete;

    // startSessionThread: stops and joins an earlier run, sets sessionResult to 1 and starts.
    void start() override;

    // Asks a running thread to stop at its next wait; it closes the port and ends without
    // changing sessionResult.
    void stop() override;

    // Waits for the thread to end.
    void join() override;

    // Why the port could not be opened (after result -1): device and the system's reason.
    std::optional<SerialOpenError> openError() const override;

  private:
    void run();

    Session& session_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex openErrorMutex_;
    std::optional<SerialOpenError> openError_;  // written by the thread before its result
};

// The production opener: "comN" or a device path, opened with TermiosSerialPort on `clock`.
SerialPortOpener termiosOpener(Clock& clock);

}  // namespace kvx
