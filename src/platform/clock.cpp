/*
 * Implements the waits on a Clock, the scaled steady clock and the parsing of the time scale. The
 * waits only read tickCount and call sleep, so they behave the same on a real, scaled or manual
 * clock. Each wait measures elapsed time as an unsigned difference from its start.
 */
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kvx {

void waitMilliseconds(Clock& clock, std::uint32_t ms) {
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        // The difference holds across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. Sleeping only the
        // remainder and checking again keeps early or late wakeups from changing the total.
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= ms) {
            return;
        }
        clock.sleep(ms - elapsed);
    }
}

bool waitInSlices(Clock& clock, std::uint32_t ms, std::uint32_t sliceMs,
                  const std::function<bool()>& stopped,
                  const std::function<void(std::uint32_t elapsed)>& eachSlice) {
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        // This is asked before the time check, so a stop at the very end still returns false.
        if (stopped()) {
            return false;
        }
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= ms) {
            return true;
        }
        // There is no report before the first slice: with ms 250 and slices of 100, eachSlice is
        // told about 100 and then about 200.
        if (elapsed > 0 && eachSlice) {
            eachSlice(elapsed);
        }
        waitMilliseconds(clock, std::min(sliceMs, ms - elapsed));
    }
}

// A scale that is not positive, NaN included, falls back to 1.
SteadyClock::SteadyClock(double scale, std::uint32_t startTick)
    : scale_(scale > 0 ? scale : 1.0),
      startTick_(startTick),
      origin_(std::chrono::steady_clock::now()) {}

std::uint32_t SteadyClock::tickCount() {
    const auto real = std::chrono::steady_clock::now() - origin_;
    const double ms = std::chrono::duration<double, std::milli>(real).count() / scale_;
    // Taking the remainder modulo 2^32 keeps the conversion in range. With a scale of 0.02, one
    // real millisecond advances the tick by 50.
    return startTick_ + static_cast<std::uint32_t>(std::fmod(ms, 4294967296.0));
}

void SteadyClock::sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(realDuration(ms));
}

std::chrono::microseconds SteadyClock::realDuration(std::uint32_t ms) const {
    // Round up so that a scaled wait never becomes zero and the caller's loop never spins.
    const double us = std::ceil(static_cast<double>(ms) * 1000.0 * scale_);
    return std::chrono::microseconds(static_cast<std::int64_t>(us));
}

std::optional<double> timeScaleFromText(const char* text) {
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // Rejects overflow, trailing text such as "2x", zero, negatives, NaN and infinity.
    if (errno != 0 || end == text || *end != '\0' || !(value > 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> timeScaleFromEnvironment(std::string& error) {
    const char* text = std::getenv("VARLON_TIME_SCALE");
    const auto scale = timeScaleFromText(text);
    if (!scale) {
        error = std::string("VARLON_TIME_SCALE must be a positive number, not \"") + text + "\"";
    }
    return scale;
}

}  // namespace kvx
