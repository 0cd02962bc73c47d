#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// One piece of a transmission: a text sent as it stands (it carries its own line end), then the
// wait the encoder needs before the next one. Two texts that go out together have a wait of 0
// between them; an empty text sends nothing and only waits.
struct Step {
    std::string text;
    std::uint32_t waitMs = 0;

    bool operator==(const Step&) const = default;
};

// Everything the configurator sends is a transmission: the encoder acknowledges nothing, so what
// it needs is these texts in this order with these waits between them. `name` says what is sent
// ("KVX", "LAN1", the exit command) for the operator's progress indication.
struct Transmission {
    std::string name;
    std::vector<Step> steps;

    // Appends a text and the wait after it.
    Transmission& add(std::string text, std::uint32_t waitMs = 0) {
        steps.push_back({std::move(text), waitMs});
        return *this;
    }
    // The sum of the waits the encoder requires.
    std::uint64_t totalWaitMs() const {
        std::uint64_t total = 0;
        for (const Step& step : steps) {
            total += step.waitMs;
        }
        return total;
    }

    bool operator==(const Transmission&) const = default;
};

}  // namespace kvx
