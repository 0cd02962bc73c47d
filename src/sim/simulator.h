#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/encoder_protocol.h"
#include "sim/encoder_state.h"
#include "sim/hayes_modem.h"
#include "sim/options.h"
#include "sim/output_stage.h"
#include "sim/transcript.h"

namespace kvx::sim {

// A file descriptor that is closed when it goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release();
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// The encoder simulator's event loop: the TCP listeners and their connections, the
// pseudo-terminal serial line (with the modem in front when asked for), the signals that end it
// and the output pacing. It sleeps in poll() until a descriptor is ready or the next paced write
// is due; it never spins.
class Simulator {
  public:
    static constexpr std::size_t kMaxConnections = 16;
    static constexpr std::size_t kReadSize = 4096;

    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Blocks SIGINT, SIGTERM and SIGHUP into the loop, opens the listeners, the pseudo-terminal
    // and its link, and the transcript. Nothing, with `error`, when one of them cannot be set up.
    static std::unique_ptr<Simulator> create(const SimOptions& options, const Logins& logins,
                                             Clock& clock, EncoderMemory& memory,
                                             std::string& error);

    // "kvxsim ready feedback=ADDR:PORT config=ADDR:PORT pty=PATH", each field only when served.
    std::string readyLine() const;

    // Serves until a signal ends it. 0 then; 1 when the serial line cannot be set up again after
    // a hang-up. Removes the pseudo-terminal's link before it returns.
    int run();

  private:
    struct Listener {
        UniqueFd fd;
        Channel channel;
        std::uint16_t port = 0;
    };

    struct Connection {
        Connection(UniqueFd socket, Channel channel, std::string peer, EncoderMemory& memory,
                   const ProtocolOptions& protocolOptions, const OutputFaults& faults,
                   std::uint64_t seed);

        UniqueFd fd;
        Channel channel;
        std::string peer;
        EncoderProtocol protocol;
        OutputStage output;
        LoginLineRedactor login;
        std::uint64_t received = 0;
        bool blocked = false;  // the last write was not taken whole: wait for POLLOUT
        bool overflowReported = false;
        bool closing = false;
    };

    // The pseudo-terminal and the session of whoever has its device open.
    struct SerialLine {
        UniqueFd master;
        UniqueFd holder;  // the device kept open, so the master sees no hang-up between sessions
        std::string device;
        int watch = -1;
        std::optional<HayesModem> modem;
        std::optional<EncoderProtocol> protocol;
        std::optional<OutputStage> output;
        LoginLineRedactor login;
        std::uint64_t received = 0;
        bool blocked = false;
        bool overflowReported = false;
        // The device was closed: the session ends at this time (real time).
        std::optional<std::chrono::steady_clock::time_point> sessionEndsAt;
    };

    Simulator(const SimOptions& options, const Logins& logins, Clock& clock, EncoderMemory& memory);

    bool openListener(Channel channel, std::uint16_t port, std::string& error);
    bool openSerialLine(std::string& error);
    bool linkDevice(const std::string& device, std::string& error);
    void removeLink();
    void startSerialSession();
    bool hangUpSerialLine();

    std::optional<std::uint32_t> nextDue(std::uint32_t now) const;
    void serviceOutputs();
    bool writeDue(int fd, bool socket, OutputStage& output, bool& blocked);
    void dropClosedConnections();
    void acceptConnection(Listener& listener);
    void readConnection(Connection& connection);
    bool readSerialLine();
    void handleSerialBytes(std::string_view bytes);
    void handleDeviceEvents();
    void pushAnswers(const std::vector<Answer>& answers, OutputStage& output,
                     bool& overflowReported, const std::string& where);
    void reportNotices(EncoderProtocol& protocol);
    // Received bytes pass the login redactor of their connection or session (`login`); the
    // login words the encoder took from them (`words`) are hidden too.
    void record(Direction direction, std::string_view bytes, LoginLineRedactor* login,
                const std::vector<LoginWord>& words = {});
    std::uint32_t now() { return clock_.tickCount(); }

    SimOptions options_;
    ProtocolOptions protocolOptions_;
    Clock& clock_;
    EncoderMemory& memory_;
    std::uint32_t startTick_;
    std::unique_ptr<Transcript> transcript_;
    bool transcriptFailed_ = false;
    UniqueFd signals_;
    UniqueFd deviceEvents_;
    std::vector<Listener> listeners_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::unique_ptr<SerialLine> serial_;
    bool stopping_ = false;
    int status_ = 0;
};

}  // namespace kvx::sim
