/*
 * Checks that waitMilliseconds lasts its full length even when the 32-bit tick count wraps, and
 * returns at once for zero. It also checks that SteadyClock turns ticks into scaled real time of
 * at least one microsecond, and that timeScaleFromText accepts only positive finite numbers.
 * ManualClock and SteppingClock give tick counts the test sets, and SteppingClock also counts its
 * sleeps so the wait's loop can be checked.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kvx {
namespace {

// A clock whose sleeps move it on by at most `step` ms, so a wait needs several of them, and
// which counts them.
class SteppingClock final : public Clock {
  public:
    SteppingClock(std::uint32_t start, std::uint32_t step) : now_(start), step_(step) {}

    std::uint32_t tickCount() override { return now_; }
    void sleep(std::uint32_t ms) override {
        ++sleeps;
        // A sleep moves time on by the smaller of the request and step_. For a wait of 50 with
        // step 7, the test expects 8 sleeps ending at exactly 50: seven sleeps of 7 make 49, and
        // the last asks only for the 1 left.
        now_ += ms < step_ ? ms : step_;
    }
    std::chrono::microseconds realDuration(std::uint32_t ms) const override {
        return std::chrono::milliseconds(ms);
    }

    int sleeps = 0;

  private:
    std::uint32_t now_;
    std::uint32_t step_;
};

TEST(WaitMilliseconds, LastsItsFullLengthAcrossTheTickWrap) {
    // 0xFFFFFF00 plus 0x200 is 0x100000100, which wraps to 0x100 in 32 bits.
    ManualClock clock(0xFFFFFF00u);
    waitMilliseconds(clock, 0x200);
    EXPECT_EQ(clock.tickCount(), 0x100u);

    SteppingClock stepping(0xFFFFFFF0u, 7);
    waitMilliseconds(stepping, 50);
    // The difference is taken in 32 bits: the clock ends at 0x22, and 0x22 minus 0xFFFFFFF0 gives
    // 50.
    EXPECT_EQ(static_cast<std::uint32_t>(stepping.tickCount() - 0xFFFFFFF0u), 50u);
    EXPECT_EQ(stepping.sleeps, 8);
}

TEST(WaitMilliseconds, ZeroReturnsAtOnce) {
    // The clock starts at the largest tick, so any sleep at all would show as a wrapped count.
    SteppingClock clock(0xFFFFFFFFu, 7);
    waitMilliseconds(clock, 0);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(clock.tickCount(), 0xFFFFFFFFu);
}

TEST(SteadyClock, ScaledWaitSleepsTheScaledRealTime) {
    // At scale 0.1, a wait of 200 ticks should take at least 20 ms of real time. The start is near
    // the wrap, so the tick difference is also taken in 32 bits.
    SteadyClock clock(0.1, 0xFFFFFFF0u);
    const std::uint32_t startTick = clock.tickCount();
    const auto start = std::chrono::steady_clock::now();
    waitMilliseconds(clock, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_GE(static_cast<std::uint32_t>(clock.tickCount() - startTick), 200u);
}

TEST(SteadyClock, RealDurationIsScaledAndNeverZero) {
    EXPECT_EQ(SteadyClock(0.02).realDuration(1000), std::chrono::microseconds(20000));
    EXPECT_EQ(SteadyClock().realDuration(805), std::chrono::microseconds(805000));
    // 1e-9 of 1 ms is far below one microsecond, so it is raised to one rather than rounded to
    // zero.
    EXPECT_EQ(SteadyClock(1e-9).realDuration(1), std::chrono::microseconds(1));
    EXPECT_EQ(SteadyClock(0.0).scale(), 1.0) << "a scale that is not positive counts as 1";
}

TEST(TimeScaleFromText, AcceptsOnlyPositiveFiniteNumbers) {
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {nullptr, 1.0},
        {"", 1.0},
        {"0.02", 0.02},
        {"1e-3", 0.001},
        {"2", 2.0},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"0.5x", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    // A null or empty text means unset and gives 1. Zero, negatives, trailing text, inf and nan
    // give nullopt.
    for (const auto& c : cases) {
        EXPECT_EQ(timeScaleFromText(c.text), c.expected) << (c.text ? c.text : "(unset)");
    }
}

}  // namespace
}  // namespace kvx
