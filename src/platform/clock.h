#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// The millisecond tick count every wait of the configurator is measured on. It is a 32-bit
// counter that wraps after about 49.7 days, so callers measure intervals as the unsigned
// difference of two readings.
class Clock {
  public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary origin, wrapping at 2^32.
    virtual std::uint32_t tickCount() = 0;

    // Blocks the caller for `ms` clock milliseconds. Never spins.
    virtual void sleep(std::uint32_t ms) = 0;

    // The wall-clock length of `ms` clock milliseconds, for time-outs handed to the operating
    // system (serial reads, socket polls).
    virtual std::chrono::microseconds realDuration(std::uint32_t ms) const = 0;
};

// Blocks until at least `ms` milliseconds of `clock` have passed, across a wrap of the tick count.
void waitMilliseconds(Clock& clock, std::uint32_t ms);

// Waits `ms` milliseconds of `clock` in slices of at most `sliceMs`, measured from the start so
// that the slices add up to the wait exactly. `stopped` is asked before every slice and once the
// wait is over; `eachSlice`, when given, is told the time passed after every slice that leaves
// some of the wait. False when stopped.
bool waitInSlices(Clock& clock, std::uint32_t ms, std::uint32_t sliceMs,
                  const std::function<bool()>& stopped,
                  const std::function<void(std::uint32_t elapsed)>& eachSlice = {});

// The steady clock of the machine, optionally scaled: with a scale of 0.02 one clock millisecond
// lasts 20 real microseconds, so a protocol run full of fixed waits keeps its order and ratios but
// finishes fifty times faster.
class SteadyClock final : public Clock {
  public:
    explicit SteadyClock(double scale = 1.0, std::uint32_t startTick = 0);

    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    std::chrono::microseconds realDuration(std::uint32_t ms) const override;

    double scale() const { return scale_; }

  private:
    double scale_;
    std::uint32_t startTick_;
    std::chrono::steady_clock::time_point origin_;
};

// Reads VARLON_TIME_SCALE: a positive decimal number, 1 when unset. Returns nothing when the
// value is set but is not a positive number.
std::optional<double> timeScaleFromText(const char* text);

// The scale of this process's VARLON_TIME_SCALE; nothing, with `error` saying why, when it is set
// but is not a positive number.
std::optional<double> timeScaleFromEnvironment(std::string& error);

// A clock that only moves when something sleeps on it (or a test advances it). Tests start it
// anywhere, including just before the 32-bit wrap, and read back how long a protocol run
// would have taken. Safe to share between threads.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(std::uint32_t startTick = 0) : now_(startTick) {}

    std::uint32_t tickCount() override { return now_.load(); }
    void sleep(std::uint32_t ms) override { now_.fetch_add(ms); }
    // Time on a manual clock passes only when something sleeps on it: the operating system is
    // never asked to wait for it.
    std::chrono::microseconds realDuration(std::uint32_t) const override {
        return std::chrono::microseconds(0);
    }

    void advance(std::uint32_t ms) { now_.fetch_add(ms); }

  private:
    std::atomic<std::uint32_t> now_;
};

}  // namespace kvx
