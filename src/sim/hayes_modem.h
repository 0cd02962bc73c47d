#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/encoder_protocol.h"

namespace kvx::sim {

// How a dial ends: the call comes up, or the modem reports the line busy or no carrier.
enum class DialOutcome { Connect, Busy, NoCarrier };

// A Hayes modem in front of the encoder's serial line. In command mode it takes lines ending in
// CR (LF and empty lines are ignored): "AT..." is answered "OK", "ATD..." dials and, once the
// connect delay has passed, answers "CONNECT 9600" and goes on line; anything else is answered
// "ERROR". On line, every byte is for the encoder. A hang-up returns it to command mode.
class HayesModem {
  public:
    static constexpr std::size_t kMaxCommandLength = 256;

    struct Step {
        std::vector<Answer> answers;  // the modem's own answers
        std::string forEncoder;       // the bytes that passed through to the encoder
    };

    HayesModem(std::uint32_t connectDelayMs, DialOutcome outcome)
        : connectDelayMs_(connectDelayMs), outcome_(outcome) {}

    // Takes bytes from the line at clock millisecond `now`. Bytes that arrive while the modem
    // dials are lost, as the call is not up yet.
    Step receive(std::string_view bytes, std::uint32_t now);

    // The outcome of a dial whose delay has passed at `now`, if any.
    std::vector<Answer> poll(std::uint32_t now);

    // Clock milliseconds until poll() has something; nothing when no dial is under way.
    std::optional<std::uint32_t> msUntilDue(std::uint32_t now) const;

    void hangUp();
    bool online() const { return mode_ == Mode::Online; }

  private:
    enum class Mode { Command, Dialling, Online };

    void handleCommand(std::vector<Answer>& answers, std::uint32_t now);

    std::uint32_t connectDelayMs_;
    DialOutcome outcome_;
    Mode mode_ = Mode::Command;
    std::uint32_t dialledAt_ = 0;
    std::string command_;
    bool overlong_ = false;
};

}  // namespace kvx::sim
