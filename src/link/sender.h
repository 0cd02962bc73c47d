#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/encoder_link.h"
#include "protocol/steps.h"

namespace kvx {

// Where a transmission stands, as the sender reports it before each text and while it waits.
struct SendProgress {
    std::string_view name;  // the transmission's name
    std::size_t step = 0;   // the step being played, from 1
    std::size_t steps = 0;
    // What is left of the waiting from here until the next text is sent: the rest of this step's
    // wait and the waits of the pure-wait steps (no text) right after it.
    std::uint32_t waitLeftMs = 0;
    // The step sends a text; a step without one only waits for the encoder.
    bool sendsText = true;
};

// Told of a transmission's progress, on the thread that plays it.
class SendObserver {
  public:
    virtual ~SendObserver() = default;
    virtual void progress(const SendProgress& progress) = 0;
};

// Plays transmissions on the link's current transport: each step's text with SendText, then its
// wait on the link's clock. Waits are slept in slices measured from the start of the wait, so a
// stop is seen within a slice and the slices add up to the wait exactly. One sender per session.
class Sender {
  public:
    // Long waits are reported again at least this often (clock milliseconds).
    static constexpr std::uint32_t kSliceMs = 100;

    explicit Sender(EncoderLink& link) : link_(link) {}
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Plays `transmission` to its end; false when the sender was stopped before, or when a text
    // could not be sent because the encoder is no longer there (the link's sendFailed()): then
    // the rest of the steps are not sent.
    bool play(const Transmission& transmission, SendObserver* observer = nullptr);

    // From any thread: the transmission under way ends after its current text or wait slice,
    // and later ones send nothing. Used when the program ends under an upload.
    void stop() { stopped_.store(true); }
    bool stopped() const { return stopped_.load(); }

  private:
    bool wait(std::uint32_t ms, SendProgress progress, std::uint32_t afterMs,
              SendObserver* observer);

    EncoderLink& link_;
    std::atomic<bool> stopped_{false};
};

}  // namespace kvx
