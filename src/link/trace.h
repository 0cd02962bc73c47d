#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/append_file.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/tcp_socket.h"

namespace kvx {

// The names the trace gives the connections a configurator opens.
inline constexpr std::string_view kTraceSerial = "serial";
inline constexpr std::string_view kTraceModem = "modem";
inline constexpr std::string_view kTraceLanFeedback = "lan-feedback";
inline constexpr std::string_view kTraceLanConfig = "lan-config";
inline constexpr std::string_view kTraceTcp = "tcp";

// Hides known secrets in one stream of bytes that passes in chunks of any size. A secret cut
// across chunks is hidden all the same: the bytes at the end of a chunk that could still be the
// start of a secret are held back until the next chunk tells (or the stream ends). Where secrets
// overlap, the longest one that starts first is hidden. Whatever the cuts, the texts given out
// add up to the same text.
class SecretRedactor {
  public:
    static constexpr std::string_view kShownAs = "<password>";

    // What can be shown of what was held back and `chunk`: each secret as "<password>"; the end
    // that may yet be a secret is held back.
    std::string pass(std::string_view chunk, const std::vector<std::string>& secrets);
    // The stream ends: what was held back, shown in full (with any secret it holds hidden).
    std::string flush(const std::vector<std::string>& secrets);

    std::size_t heldBack() const { return held_.size(); }

  private:
    std::string release(bool streamEnds, const std::vector<std::string>& secrets);

    std::string held_;
};

enum class TraceDirection { Sent, Received };

// The protocol trace of one configurator run: one line per chunk sent to or received from the
// encoder, on every connection the run opens, appended to a file as the chunk passes:
//
//   <ms> tx|rx <connection> "<bytes>"
//
// <ms> counts the session clock's milliseconds since the trace was opened; the bytes are escaped
// as the simulator's transcript escapes them. The secrets the configurator sends (the serial login
// password, the TCP user and password) are shown as "<password>" in both directions. A chunk whose
// end may still be a secret shows that end with the next chunk, or alone once the connection
// closes. The trace never touches the bytes on the wire; when the file fails (a full disk), it
// says so once and traces no more. Safe to use from the session thread and the window thread.
class Trace {
  public:
    using Complaint = std::function<void(const std::string&)>;

    // What the trace keeps of one connection: its name and a redactor per direction. Used only
    // through the trace, under its lock.
    class Connection {
      public:
        explicit Connection(std::string_view name) : name_(name) {}

      private:
        friend class Trace;
        std::string name_;
        SecretRedactor sent_;
        SecretRedactor received_;
    };

    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Opens `file` for appending (created readable by its owner only). Times are read from
    // `clock`, which must outlive the trace; `complain` is told once when the file fails. On
    // failure fills `error` and returns nothing.
    static std::shared_ptr<Trace> open(const std::filesystem::path& file, Clock& clock,
                                       Complaint complain, std::string& error);

    // A text the configurator is about to send that must never be shown: from now on every
    // occurrence, in either direction, is written as "<password>". Empty texts are ignored.
    void addSecret(std::string_view secret);

    // A chunk that passed on `connection`.
    void record(Connection& connection, TraceDirection direction, std::string_view bytes);
    // The connection closes: what its redactors held back is written.
    void close(Connection& connection);

    // False once the file has failed.
    bool writing() const;

  private:
    Trace(std::unique_ptr<AppendFile> file, std::filesystem::path path, Clock& clock,
          Complaint complain);

    void writeLine(const Connection& connection, TraceDirection direction, std::string_view text);

    mutable std::mutex mutex_;
    std::unique_ptr<AppendFile> file_;
    std::filesystem::path path_;
    Clock& clock_;
    std::uint32_t opened_;
    Complaint complain_;
    std::vector<std::string> secrets_;
    bool failed_ = false;
};

// A serial line whose reads and writes are traced. The port underneath is used exactly as
// without the trace.
class TracedSerialPort final : public SerialPort {
  public:
    TracedSerialPort(std::unique_ptr<SerialPort> port, std::shared_ptr<Trace> trace,
                     std::string_view name);
    ~TracedSerialPort() override;
    TracedSerialPort(const TracedSerialPort&) = delete;
    TracedSerialPort& operator=(const TracedSerialPort&) = delete;

    bool write(std::string_view bytes) override;
    std::size_t read(char* dst, std::size_t max) override;
    std::size_t readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) override;
    void purgeInput() override { port_->purgeInput(); }
    void clearError() override { port_->clearError(); }
    bool hungUp() const override { return port_->hungUp(); }

  private:
    std::unique_ptr<SerialPort> port_;
    std::shared_ptr<Trace> trace_;
    Trace::Connection connection_;
};

// A TCP connection whose sends and receives are traced. The socket underneath is used exactly as
// without the trace.
class TracedSocket final : public StreamSocket {
  public:
    TracedSocket(std::unique_ptr<StreamSocket> socket, std::shared_ptr<Trace> trace,
                 std::string_view name);
    ~TracedSocket() override;
    TracedSocket(const TracedSocket&) = delete;
    TracedSocket& operator=(const TracedSocket&) = delete;

    long send(std::string_view bytes) override;
    long receive(char* dst, std::size_t max) override;
    void shutdownSend() override { socket_->shutdownSend(); }
    bool connectionLost() const override { return socket_->connectionLost(); }

  private:
    std::unique_ptr<StreamSocket> socket_;
    std::shared_ptr<Trace> trace_;
    Trace::Connection connection_;
};

}  // namespace kvx
