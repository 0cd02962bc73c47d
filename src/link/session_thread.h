#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/retrieval_paths.h"
#include "link/serial_login.h"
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
    kSessionLoginRefused = -6,   // the encoder answered "Login incorrect" to the password
};

// Opens the serial port named by the "port" setting ("comN" or a device path). Production opens
// a TermiosSerialPort on the session clock; tests hand in scripted ports.
using SerialPortOpener =
    std::function<std::unique_ptr<SerialPort>(const std::string& portSetting, SerialOpenError&)>;

// A serial retrieval on a worker thread of its own. It alone uses the serial port, the receive
// buffer and the records while it runs; the connection dialog follows it through the session's
// sessionResult and sessionProgress. The records are handed over by the result: the run's last
// write. A run the dialog gave up on is told to stop at its next wait (closing its port), and a
// new start waits for it, so two runs never share the port. start and join belong to the window
// thread; stop may be called from any thread.
class SerialRetrievalThread : public SerialRetrieval {
  public:
    // One run of the login and the retrieval: its result, or nothing when it was told to stop.
    // It sees `stop` at every wait; `failure` says why the port did not open (result -1) or what
    // the modem or the encoder answered (results -3 and -6).
    using Run =
        std::function<std::optional<int>(const std::atomic<bool>& stop, SerialFailure& failure)>;

    SerialRetrievalThread(Session& session, Run run);
    ~SerialRetrievalThread() override;  // stops and joins a running thread
    SerialRetrievalThread(const SerialRetrievalThread&) = delete;
    SerialRetrievalThread& operator=(const SerialRetrievalThread&) = delete;

    void start() override;
    void stop() override;
    void join() override;
    std::optional<SerialOpenError> openError() const override;
    std::optional<std::string> failureAnswer() const override;

  private:
    void run();

    Session& session_;
    Run run_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex failureMutex_;
    // Written by the thread before its result.
    std::optional<SerialOpenError> openError_;
    std::optional<std::string> failureAnswer_;
};

// The block protocol's worker: logs in over a serial line (directly or through a Hayes modem) and
// retrieves every parameter block into the session's records.
class SessionThread final : public SerialRetrievalThread {
  public:
    explicit SessionThread(Session& session);
};

// The production opener: "comN" or a device path, opened with TermiosSerialPort on `clock`.
SerialPortOpener termiosOpener(Clock& clock);

}  // namespace kvx
