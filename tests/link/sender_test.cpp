#include "link/sender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_endpoints.h"

namespace kvx {
namespace {

using test::LinkEvent;

// A link on a manual clock whose socket records every text with its tick.
class SenderTest : public ::testing::Test {
  protected:
    SenderTest() {
        auto socket = std::make_unique<test::RecordingSocket>(clock, &events);
        socket_ = socket.get();
        link.attachTcp(std::move(socket));
    }

    std::vector<LinkEvent> writes(std::uint32_t start) const {
        return test::writesSince(events, start);
    }

    ManualClock clock{0xFFFFFF00u};  // the waits cross the wrap of the tick count
    std::vector<LinkEvent> events;
    EncoderLink link{clock};
    Sender sender{link};
    test::RecordingSocket* socket_ = nullptr;
};

// Every report the sender gives, and optionally a stop after the N-th.
class Recorder final : public SendObserver {
  public:
    explicit Recorder(Sender* stopAfter = nullptr, std::size_t count = 0)
        : stopAfter_(stopAfter), count_(count) {}

    void progress(const SendProgress& progress) override {
        seen.push_back(
            {std::string(progress.name), progress.step, progress.steps, progress.waitLeftMs});
        if (stopAfter_ != nullptr && seen.size() == count_) {
            stopAfter_->stop();
        }
    }

    struct Seen {
        std::string name;
        std::size_t step;
        std::size_t steps;
        std::uint32_t waitLeftMs;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;

  private:
    Sender* stopAfter_;
    std::size_t count_;
};

TEST_F(SenderTest, PlaysTextsWithTheirWaitsInOrder) {
    Transmission block{"LAN1", {}};
    block.add("Setup\r\n").add("LAN1\r\n", 200).add("", 300).add("EndLAN1\r\n").add("EndSetup\r\n");
    const std::uint32_t start = clock.tickCount();

    EXPECT_TRUE(sender.play(block));

    // The empty text sends nothing and only waits.
    EXPECT_EQ(writes(start),
              (std::vector<LinkEvent>{{LinkEvent::Kind::Write, 0, "Setup\r\n"},
                                      {LinkEvent::Kind::Write, 0, "LAN1\r\n"},
                                      {LinkEvent::Kind::Write, 500, "EndLAN1\r\n"},
                                      {LinkEvent::Kind::Write, 500, "EndSetup\r\n"}}));
    EXPECT_EQ(clock.tickCount() - start, 500u);
}

TEST_F(SenderTest, ReportsEachStepAndCountsDownLongWaits) {
    Transmission save{"SaveChangesPerm", {}};
    save.add("EndReset\r\n", 100).add("", 250).add("", 250);
    Recorder recorder;

    EXPECT_TRUE(sender.play(save, &recorder));

    // Before each text, and again after each slice of a wait (slices of 100 ms), what is left of
    // the waiting until the next text: the pure waits that follow count too.
    using Seen = Recorder::Seen;
    EXPECT_EQ(recorder.seen, (std::vector<Seen>{{"SaveChangesPerm", 1, 3, 600},
                                                {"SaveChangesPerm", 2, 3, 500},
                                                {"SaveChangesPerm", 2, 3, 400},
                                                {"SaveChangesPerm", 2, 3, 300},
                                                {"SaveChangesPerm", 3, 3, 250},
                                                {"SaveChangesPerm", 3, 3, 150},
                                                {"SaveChangesPerm", 3, 3, 50}}));
}

TEST_F(SenderTest, AStopEndsTheTransmissionAndEveryLaterOne) {
    Transmission block{"KVX", {}};
    block.add("a\r\n", 1000).add("b\r\n", 200).add("c\r\n");
    Recorder stopInFirstWait(&sender, 3);  // the step report and two slices of the first wait
    const std::uint32_t start = clock.tickCount();

    EXPECT_FALSE(sender.play(block, &stopInFirstWait));

    EXPECT_EQ(writes(start), (std::vector<LinkEvent>{{LinkEvent::Kind::Write, 0, "a\r\n"}}));
    // Stopped within one slice of the wait, not at its end.
    EXPECT_EQ(clock.tickCount() - start, 300u);
    EXPECT_FALSE(sender.play(block));
    EXPECT_EQ(writes(start).size(), 1u);
}

// An encoder that has gone away takes nothing more: the sender stops at the first text it cannot
// send instead of waiting out every step of the transmission.
TEST_F(SenderTest, AConnectionLostEndsTheTransmission) {
    Transmission block{"LAN1", {}};
    block.add("Setup\r\n").add("LAN1\r\n", 200).add("LANport=0x1F90\r\n", 200).add("EndLAN1\r\n");
    socket_->sendsBeforeLoss = 2;
    const std::uint32_t start = clock.tickCount();
    EXPECT_FALSE(sender.play(block));
    EXPECT_TRUE(link.sendFailed());
    EXPECT_EQ(writes(start), (std::vector<LinkEvent>{{LinkEvent::Kind::Write, 0, "Setup\r\n"},
                                                     {LinkEvent::Kind::Write, 0, "LAN1\r\n"}}));
    EXPECT_EQ(clock.tickCount() - start, 200u);
    // A new connection starts afresh.
    link.attachTcp(std::make_unique<test::RecordingSocket>(clock, &events));
    EXPECT_FALSE(link.sendFailed());
    EXPECT_TRUE(sender.play(block));
}

}  // namespace
}  // namespace kvx
