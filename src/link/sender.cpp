/*
 * Plays a transmission step by step: each step's text goes out with SendText, then its wait is
 * slept in slices on the link's clock. Before each text and at each slice, the observer hears how
 * much waiting is left until the next text. A stop or a failed send ends the play early.
 */
#include "link/sender.h"

namespace kvx {

namespace {

// The waits of the pure-wait steps that follow step `index`.
std::uint32_t pureWaitsAfter(const Transmission& transmission, std::size_t index) {
    std::uint32_t total = 0;
    for (std::size_t i = index + 1; i < transmission.steps.size(); ++i) {
        const Step& step = transmission.steps[i];
        // A step with text ends the run of pure waits. Example: waits 100 (text), 200, 300 (no
        // text), then 50 (text): after index 0 the total is 500.
        if (!step.text.empty()) {
            break;
        }
        total += step.waitMs;
    }
    return total;
}

}  // namespace

bool Sender::play(const Transmission& transmission, SendObserver* observer) {
    const std::size_t count = transmission.steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (stopped()) {
            return false;
        }
        const Step& step = transmission.steps[i];
        // Counted per step, so the observer's figure spans every wait up to the next text.
        const std::uint32_t after = pureWaitsAfter(transmission, i);
        SendProgress progress{transmission.name, i + 1, count, step.waitMs + after,
                              !step.text.empty()};
        if (observer != nullptr) {
            observer->progress(progress);
        }
        link_.SendText(step.text);
        if (link_.sendFailed()) {
            return false;
        }
        if (!wait(step.waitMs, progress, after, observer)) {
            return false;
        }
    }
    return !stopped();
}

bool Sender::wait(std::uint32_t ms, SendProgress progress, std::uint32_t afterMs,
                  SendObserver* observer) {
    return waitInSlices(
        link_.clock(), ms, kSliceMs, [this] { return stopped(); },
        [&](std::uint32_t elapsed) {
            if (observer != nullptr) {
                // Example: ms 100, elapsed 40, afterMs 500 gives 560.
                progress.waitLeftMs = ms - elapsed + afterMs;
                observer->progress(progress);
            }
        });
}

}  // namespace kvx
