#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/tcp_socket.h"

namespace kvx::test {

// One thing the configurator did to the encoder, stamped with the session clock.
struct LinkEvent {
    enum class Kind { Write, Read, Purge };
    Kind kind;
    std::uint32_t tick;
    std::string bytes;  // written, or delivered by a read

    friend bool operator==(const LinkEvent&, const LinkEvent&) = default;
};

// A serial port whose answers a test scripts. Each read hands out the next scripted answer (up to
// the requested count; the rest stays for the next read). A read with nothing scripted lasts the
// port's total time-out on the clock (2 ms per byte plus 5 ms), as a silent encoder does; a read
// that delivers bytes lasts the 10 ms inter-byte time-out.
class ScriptedSerialPort final : public SerialPort {
  public:
    explicit ScriptedSerialPort(Clock& clock, std::vector<LinkEvent>* events = nullptr)
        : clock_(clock), events_(events) {}

    void queueAnswer(std::string bytes) { answers_.push_back(std::move(bytes)); }

    bool write(std::string_view bytes) override;
    std::size_t read(char* dst, std::size_t max) override;
    // The next scripted answer at once; with nothing scripted, `firstByteMs` on the clock.
    std::size_t readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) override;
    void purgeInput() override;
    void clearError() override { ++errorClears; }

    int reads = 0;
    int errorClears = 0;
    bool failWrites = false;

  private:
    // The next scripted answer after `deliveringMs`, or nothing after `silentMs`.
    std::size_t deliver(char* dst, std::size_t max, std::uint32_t silentMs,
                        std::uint32_t deliveringMs);
    void record(LinkEvent::Kind kind, std::string_view bytes);

    Clock& clock_;
    std::vector<LinkEvent>* events_;
    std::deque<std::string> answers_;
};

// A socket that keeps every text sent, stamped with the clock, and serves scripted chunks.
class RecordingSocket final : public StreamSocket {
  public:
    explicit RecordingSocket(Clock& clock, std::vector<LinkEvent>* events = nullptr)
        : clock_(clock), events_(events) {}

    void queueChunk(std::string bytes) { chunks_.push_back(std::move(bytes)); }

    long send(std::string_view bytes) override;
    long receive(char* dst, std::size_t max) override;
    void shutdownSend() override { sendShutDown = true; }
    bool connectionLost() const override { return lost; }

    std::string sent;
    bool sendShutDown = false;
    long acceptAtMost = -1;  // a send takes at most this many bytes when >= 0
    // After this many sends the connection is gone: every later send fails (-1 when < 0 never).
    long sendsBeforeLoss = -1;
    bool lost = false;

  private:
    Clock& clock_;
    std::vector<LinkEvent>* events_;
    std::deque<std::string> chunks_;
};

// Writes with their ticks made relative to `start`, for comparing a whole exchange at once.
std::vector<LinkEvent> writesSince(const std::vector<LinkEvent>& events, std::uint32_t start);

}  // namespace kvx::test
