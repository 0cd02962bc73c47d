/*
 * Checks the simulator's output stage, which queues answers and releases their bytes on a
 * millisecond tick according to fault settings and a seed. The caller pushes answers, takes
 * due(now) bytes, reports consumed(n, now), and asks msUntilDue(now) when to look again; drain
 * runs this loop on a manual clock. Each fault is judged by the writes it produces: their count,
 * size, tick and joined content. A last test covers the cap on queued bytes against a reader that
 * never reads.
 */
#include "sim/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvx::sim {
namespace {

using namespace std::string_literals;

// One write as drain saw it: the tick it happened at and its bytes.
struct Write {
    std::uint32_t tick;
    std::string bytes;
};

// Writes whatever is due, sleeping on a manual tick count until the stage has nothing more, as
// the simulator's loop does with a connection that takes every byte.
std::vector<Write> drain(OutputStage& stage, std::uint32_t& now, std::uint32_t limitMs = 60000) {
    std::vector<Write> writes;
    const std::uint32_t start = now;
    for (;;) {
        // Reports all due bytes consumed, modelling a reader that takes everything, then asks
        // again at the same tick.
        const std::string_view bytes = stage.due(now);
        if (!bytes.empty()) {
            writes.push_back({now, std::string(bytes)});
            stage.consumed(bytes.size(), now);
            continue;
        }
        const auto wait = stage.msUntilDue(now);
        // Stops when nothing is queued, or when the next wait would end past limitMs after start.
        // Unsigned subtraction keeps the elapsed time right across tick wraparound.
        if (!wait || now - start + *wait > limitMs) {
            break;
        }
        // A zero wait still advances 1 ms, so the loop cannot spin at one tick.
        now += std::max<std::uint32_t>(*wait, 1);
    }
    return writes;
}

std::string joined(const std::vector<Write>& writes) {
    std::string all;
    for (const Write& write : writes) {
        all += write.bytes;
    }
    return all;
}

// The second field is true for block answers, which end in an End line, and false for prompts; the
// faults treat the two kinds differently.
const Answer kBlockA{"mode=0x0002\r\npriority=0\r\nstartTime=28\r\nEndLAN1\r\n", true};
const Answer kBlockB{"mode=0x0001\r\nEndLAN2\r\n", true};
const Answer kPrompt{"\r\nLogin: ", false};

TEST(OutputStage, WithoutFaultsEachAnswerIsOneWriteAtOnce) {
    OutputStage stage({}, 1);
    std::uint32_t now = 100;
    // An empty stage has no due time at all.
    EXPECT_FALSE(stage.msUntilDue(now));
    stage.push(kPrompt, now);
    stage.push(kBlockA, now);
    const auto writes = drain(stage, now);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, kPrompt.text);
    EXPECT_EQ(writes[1].bytes, kBlockA.text);
    // Without faults the clock never moves: both answers go out at tick 100.
    EXPECT_EQ(now, 100u);
    EXPECT_EQ(stage.queuedBytes(), 0u);
}

TEST(OutputStage, PartialWriteLeavesTheRestDueAtOnce) {
    OutputStage stage({}, 1);
    stage.push(kBlockB, 0);
    // After 5 bytes are consumed, the rest is due at once with a zero wait.
    stage.consumed(5, 0);
    EXPECT_EQ(stage.due(0), kBlockB.text.substr(5));
    EXPECT_EQ(stage.msUntilDue(0), 0u);
}

TEST(OutputStage, SplitWritesPiecesOfNBytesWithAPause) {
    OutputStage stage({.splitSize = 16}, 1);
    std::uint32_t now = 0;
    stage.push(kBlockA, now);
    const auto writes = drain(stage, now);
    // kBlockA is 48 bytes, so (48 + 15) / 16 gives 3 pieces, written at ticks 0, p and 2p, where p
    // is kSplitPauseMs.
    ASSERT_EQ(writes.size(), (kBlockA.text.size() + 15) / 16);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_LE(writes[i].bytes.size(), 16u);
        EXPECT_EQ(writes[i].tick, i * OutputStage::kSplitPauseMs);
    }
    EXPECT_EQ(joined(writes), kBlockA.text);
}

TEST(OutputStage, MergeHoldsTheEndLineForTheNextAnswer) {
    OutputStage stage({.merge = true}, 1);
    std::uint32_t now = 0;
    stage.push(kBlockA, now);
    const auto first = drain(stage, now, 500);
    ASSERT_EQ(first.size(), 1u);
    // The answer goes out without its last line, which is held back.
    EXPECT_EQ(first[0].bytes, "mode=0x0002\r\npriority=0\r\nstartTime=28\r\n");
    // The held line's wait is the flush time counted from tick 0, when it was held.
    EXPECT_EQ(stage.msUntilDue(now), OutputStage::kMergeFlushMs - now);

    stage.push(kBlockB, now);
    const auto second = drain(stage, now, 500);
    ASSERT_EQ(second.size(), 1u);
    // The held line goes out ahead of the next answer, whose own end line is held in turn.
    EXPECT_EQ(second[0].bytes, "EndLAN1\r\nmode=0x0001\r\n");

    // No answer follows: the held end line goes out alone after the flush time.
    const std::uint32_t heldAt = now;
    const auto last = drain(stage, now);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].bytes, "EndLAN2\r\n");
    EXPECT_EQ(last[0].tick - heldAt, OutputStage::kMergeFlushMs);
}

TEST(OutputStage, MergeJoinsAnEmptyBlockAndAPrompt) {
    OutputStage stage({.merge = true}, 1);
    std::uint32_t now = 0;
    stage.push({"EndCAP\r\n", true}, now);
    // A block that is only an end line is held whole, so nothing is written within 500 ms; it then
    // leads the prompt's write.
    EXPECT_TRUE(drain(stage, now, 500).empty());
    stage.push(kPrompt, now);
    const auto writes = drain(stage, now, 500);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, "EndCAP\r\n" + kPrompt.text);
}

TEST(OutputStage, OversizePutsTheEndLineBeyondTheReceiveBuffer) {
    OutputStage stage({.oversize = true}, 1);
    std::uint32_t now = 0;
    stage.push(kBlockA, now);
    const std::string all = joined(drain(stage, now));
    // The padded text passes 2000 bytes, ends with the end line, and the end line starts at offset
    // 2000 or later.
    EXPECT_GT(all.size(), 2000u);
    EXPECT_EQ(all.rfind("EndLAN1\r\n"), all.size() - 9);
    EXPECT_GT(all.find("EndLAN1"), 1999u);
    // The keys come first, as the configurator's parser should still find them.
    EXPECT_EQ(all.find("mode=0x0002\r\npriority=0\r\nstartTime=28\r\nfiller=xxx"), 0u);
    // Prompts stay as they are.
    stage.push(kPrompt, now);
    EXPECT_EQ(joined(drain(stage, now)), kPrompt.text);
}

TEST(OutputStage, NulBytesLandInsideBlockAnswers) {
    OutputStage stage({.nul = true}, 1);
    std::uint32_t now = 0;
    stage.push(kBlockA, now);
    const std::string all = joined(drain(stage, now));
    // The NULs fall after the first line and before the end line; a block holding only an end line
    // gets one at its start.
    EXPECT_EQ(all, "mode=0x0002\r\n\0priority=0\r\nstartTime=28\r\n\0EndLAN1\r\n"s);

    stage.push({"EndCAP\r\n", true}, now);
    EXPECT_EQ(joined(drain(stage, now)), "\0EndCAP\r\n"s);
    stage.push(kPrompt, now);
    EXPECT_EQ(joined(drain(stage, now)), kPrompt.text);
}

TEST(OutputStage, GarbageGoesBetweenAnswersAndFollowsTheSeed) {
    const auto run = [](std::uint64_t seed) {
        OutputStage stage({.garbage = true}, seed);
        std::uint32_t now = 0;
        stage.push(kPrompt, now);
        stage.push(kBlockA, now);
        stage.push(kBlockB, now);
        return drain(stage, now);
    };
    const auto writes = run(1);
    // Seed 1 gives five writes: prompt, noise, block, noise, block, with no noise after the last
    // answer.
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[0].bytes, kPrompt.text);  // nothing before the first answer
    EXPECT_EQ(writes[2].bytes, kBlockA.text);
    EXPECT_EQ(writes[4].bytes, kBlockB.text);
    for (const std::size_t i : {1u, 3u}) {
        const std::string& noise = writes[i].bytes;
        EXPECT_GE(noise.size(), OutputStage::kMinNoise);
        EXPECT_LE(noise.size(), OutputStage::kMaxNoise);
        for (const char c : noise) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::string_view(" .,;:-_/()#+*?").find(c) != std::string_view::npos)
                << "unexpected noise byte " << static_cast<int>(c);
        }
    }
    // The same seed repeats the output exactly, and seed 2 changes it.
    EXPECT_EQ(joined(run(1)), joined(writes));
    EXPECT_NE(joined(run(2)), joined(writes));
}

TEST(OutputStage, SlowPacesBytesAtNineThousandSixHundredBaud) {
    OutputStage stage({.slow = true}, 1);
    std::uint32_t now = 0;
    stage.push({std::string(960, 'a'), false}, now);
    const auto writes = drain(stage, now);
    EXPECT_EQ(joined(writes).size(), 960u);
    for (const Write& write : writes) {
        EXPECT_LE(write.bytes.size(), OutputStage::kSlowPieceBytes);
    }
    // 960 characters take a second on the line; the last piece starts one piece-time earlier.
    const std::uint32_t lastPiece = writes.back().tick + 17;
    // The check allows 10 ms either side of one second.
    EXPECT_GE(lastPiece, 990u);
    EXPECT_LE(lastPiece, 1010u);
}

TEST(OutputStage, SplitAndMergeTogether) {
    OutputStage stage({.splitSize = 10, .merge = true}, 1);
    std::uint32_t now = 0;
    stage.push(kBlockA, now);
    stage.push(kBlockB, now);
    const auto writes = drain(stage, now);
    for (const Write& write : writes) {
        EXPECT_LE(write.bytes.size(), 10u);
    }
    // Every piece stays within 10 bytes, and the joined writes equal both answers in order, held
    // end line included.
    EXPECT_EQ(joined(writes), kBlockA.text + kBlockB.text);
}

TEST(OutputStage, AReaderThatNeverReadsCannotGrowTheQueue) {
    OutputStage stage({}, 1);
    const Answer big{std::string(10000, 'x'), false};
    int accepted = 0;
    // Pushes 10000-byte answers without draining until push refuses one; the 1000 bound stops the
    // loop if it never does.
    while (stage.push(big, 0) && accepted < 1000) {
        ++accepted;
    }
    EXPECT_LT(accepted, 1000);
    EXPECT_LE(stage.queuedBytes(), OutputStage::kMaxQueuedBytes);
    // Once the reader takes the bytes, answers go in again.
    std::uint32_t now = 0;
    drain(stage, now);
    EXPECT_TRUE(stage.push(big, now));
}

TEST(OutputStageHelpers, LastLineAndPadding) {
    // The offset of the final line: 5 for "a=1\r\nEndX\r\n", and 0 for a single line or empty
    // text.
    EXPECT_EQ(lastLineStart("EndX\r\n"), 0u);
    EXPECT_EQ(lastLineStart("a=1\r\nEndX\r\n"), 5u);
    EXPECT_EQ(lastLineStart(""), 0u);
    const std::string padded = padBlockAnswer("EndX\r\n", 2000);
    // Padding to 2000 puts filler lines first and the end line at offset 2001.
    EXPECT_EQ(padded.find("EndX"), 2001u);
    EXPECT_EQ(padded.find("filler=x"), 0u);
}

}  // namespace
}  // namespace kvx::sim
