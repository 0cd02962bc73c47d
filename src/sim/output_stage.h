#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "sim/encoder_protocol.h"

namespace kvx::sim {

// The faults that shape what goes out on a connection.
struct OutputFaults {
    bool garbage = false;       // printable noise between answers
    bool nul = false;           // NUL bytes inside block answers
    bool oversize = false;      // block answers padded past 2000 characters
    std::size_t splitSize = 0;  // answers written in pieces of this many bytes (0: whole)
    bool merge = false;         // a block's end line goes out with the start of the next answer
    bool slow = false;          // bytes paced as a 9600 baud line sends them

    friend bool operator==(const OutputFaults&, const OutputFaults&) = default;
};

// The output of one connection: a queue of writes, each due at a clock millisecond. Answers go in
// whole; what comes out is the bytes of each write as the faults shape and pace them. The caller
// writes what due() gives, tells consumed() how much went out, and sleeps until msUntilDue().
class OutputStage {
  public:
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    static constexpr std::uint32_t kSplitPauseMs = 20;
    static constexpr std::uint32_t kMergeFlushMs = 1000;
    static constexpr std::size_t kOversizeLength = 2000;
    static constexpr std::size_t kSlowPieceBytes = 16;
    static constexpr std::size_t kMinNoise = 8;
    static constexpr std::size_t kMaxNoise = 40;

    OutputStage(OutputFaults faults, std::uint64_t seed);

    // Queues an answer produced at `now`. False when the queue is full: a reader that does not
    // read cannot make the simulator grow; the answer is dropped as a full line would drop it.
    bool push(const Answer& answer, std::uint32_t now);

    // The bytes to write at `now` in one write, empty when nothing is due.
    std::string_view due(std::uint32_t now);

    // `count` bytes of what due() gave went out at `now`.
    void consumed(std::size_t count, std::uint32_t now);

    // Clock milliseconds until something is due (0: now); nothing when there is nothing to send.
    std::optional<std::uint32_t> msUntilDue(std::uint32_t now) const;

    std::size_t queuedBytes() const { return queuedBytes_; }

  private:
    struct Piece {
        std::string bytes;
        std::uint64_t gapAfterUs = 0;  // clock microseconds the line stays busy after the piece
    };

    void enqueueWrite(std::string bytes);
    void flushHeldIfDue(std::uint32_t now);
    std::string noise();
    std::uint64_t nextRandom();

    OutputFaults faults_;
    std::uint64_t random_;
    std::deque<Piece> pieces_;
    std::size_t frontOffset_ = 0;  // bytes of the front piece already written
    std::size_t queuedBytes_ = 0;
    std::optional<std::string> held_;  // merge: the end line waiting for the next answer
    std::uint32_t heldSince_ = 0;
    bool answered_ = false;      // an answer has been queued before (noise goes between answers)
    bool lineBusy_ = false;      // a pause after the last piece is still running
    std::uint32_t readyAt_ = 0;  // when it ends
    std::uint64_t carryUs_ = 0;  // sub-millisecond rest of the pauses, so slow pacing keeps rate
};

// The block answer with a NUL byte after its first line end and one before its end line.
std::string insertNulBytes(std::string_view blockAnswer);

// The block answer with a filler line before its end line, so that the end line begins beyond
// `length` characters.
std::string padBlockAnswer(std::string_view blockAnswer, std::size_t length);

// Where the last line of a text ending in a line end begins (0 when it has only one line).
std::size_t lastLineStart(std::string_view text);

}  // namespace kvx::sim
