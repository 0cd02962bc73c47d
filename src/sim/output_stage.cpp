/*
 * Shapes and paces the bytes that answers send on one connection, following the OutputFaults
 * switches. push() rewrites a block answer by padding it and inserting NUL bytes, may put seeded
 * noise before it, and may hold back its end line for the merge fault. It then cuts each write
 * into pieces through enqueueWrite(). due() hands out the rest of the front piece, and consumed()
 * starts the pause that follows each finished piece. queuedBytes_ counts the bytes in the pieces
 * plus the held end line, and push() refuses an answer that would take it past kMaxQueuedBytes.
 */
#include "sim/output_stage.h"

#include <algorithm>
#include <vector>

namespace kvx::sim {

namespace {

// Noise characters: nothing the configurator looks for. No capitals (every keyword and marker
// has one), no "=" (a key's value starts there), no "!" (older software) and no line ends.
constexpr std::string_view kNoiseCharacters = "abcdefghijklmnopqrstuvwxyz0123456789 .,;:-_/()#+*?";

// A 9600 baud line sends 960 characters a second: 3125/3 microseconds each.
std::uint64_t lineTimeUs(std::size_t bytes) {
    // Multiplies before dividing so the fraction survives: 16 bytes give 50000/3 = 16666
    // microseconds.
    return static_cast<std::uint64_t>(bytes) * 3125 / 3;
}

bool reached(std::uint32_t now, std::uint32_t when) {
    // Uses the signed difference so the 32-bit clock may wrap: now 5 and when 0xFFFFFFFE differ by
    // 7, which counts as reached.
    return static_cast<std::int32_t>(now - when) >= 0;
}

}  // namespace

// Skips the trailing CR and LF bytes, then finds the LF before them. For "a\r\nEND\r\n" the end
// stops at 6, rfind gives 2, and the result is 3. A text made only of line ends gives 0.
std::size_t lastLineStart(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
        --end;
    }
    if (end == 0) {
        return 0;
    }
    const std::size_t newline = text.rfind('\n', end - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

// For "a\nEND\n" the first NUL goes before the end line at 2, giving "a\n\0END\n". The second goes
// at firstEnd + 1 = 2, so a two-line answer gets both NULs side by side.
std::string insertNulBytes(std::string_view blockAnswer) {
    const std::size_t endLine = lastLineStart(blockAnswer);
    std::string out(blockAnswer.substr(0, endLine));
    out += '\0';
    out.append(blockAnswer.substr(endLine));
    if (endLine > 0) {
        // The first line end lies before the end line's start.
        const std::size_t firstEnd = blockAnswer.find('\n');
        out.insert(firstEnd + 1, 1, '\0');
    }
    return out;
}

std::string padBlockAnswer(std::string_view blockAnswer, std::size_t length) {
    const std::size_t endLine = lastLineStart(blockAnswer);
    static constexpr std::string_view kKey = "filler=";
    static constexpr std::string_view kLineEnd = "\r\n";
    std::size_t fill = 1;
    // The filler line is endLine + 7 + fill + 2 characters long in total, which puts the end line
    // at length + 1. With length 2000 and endLine 100, fill is 1892. An answer already past that
    // length still gets a filler line of one x.
    if (endLine + kKey.size() + kLineEnd.size() < length + 1) {
        fill = length + 1 - endLine - kKey.size() - kLineEnd.size();
    }
    std::string out(blockAnswer.substr(0, endLine));
    out += kKey;
    out.append(fill, 'x');
    out += kLineEnd;
    out.append(blockAnswer.substr(endLine));
    return out;
}

OutputStage::OutputStage(OutputFaults faults, std::uint64_t seed)
    : faults_(faults), random_(seed) {}

std::uint64_t OutputStage::nextRandom() {
    // splitmix64: the same seed gives the same noise on every machine.
    std::uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string OutputStage::noise() {
    const std::size_t length = kMinNoise + nextRandom() % (kMaxNoise - kMinNoise + 1);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        out += kNoiseCharacters[nextRandom() % kNoiseCharacters.size()];
    }
    return out;
}

bool OutputStage::push(const Answer& answer, std::uint32_t now) {
    if (answer.text.empty()) {
        return true;
    }
    std::string text = answer.text;
    if (answer.isBlock && faults_.oversize) {
        text = padBlockAnswer(text, kOversizeLength);
    }
    if (answer.isBlock && faults_.nul) {
        text = insertNulBytes(text);
    }
    // Counts the largest possible noise, whether or not noise will actually be added.
    const std::size_t total = text.size() + (faults_.garbage ? kMaxNoise : 0);
    if (queuedBytes_ + total > kMaxQueuedBytes) {
        return false;
    }

    std::vector<std::string> writes;
    // No noise goes before the first answer.
    if (faults_.garbage && answered_) {
        writes.push_back(noise());
    }
    answered_ = true;
    std::string endLine;
    const bool holdEnd = faults_.merge && answer.isBlock;
    if (holdEnd) {
        const std::size_t start = lastLineStart(text);
        endLine = text.substr(start);
        if (start > 0) {
            writes.push_back(text.substr(0, start));
        }
    } else {
        writes.push_back(std::move(text));
    }
    // A previously held end line goes in front of this answer's first write. When there is none,
    // it goes in front of this answer's own end line and stays held with it. It is taken out of
    // queuedBytes_ because enqueueWrite() or the hold below counts it again.
    if (held_) {
        std::string& first = writes.empty() ? endLine : writes.front();
        first.insert(0, *held_);
        queuedBytes_ -= held_->size();
        held_.reset();
    }
    for (std::string& write : writes) {
        enqueueWrite(std::move(write));
    }
    // The held line is not cut into pieces yet; flushHeldIfDue() enqueues it once kMergeFlushMs
    // have passed.
    if (holdEnd) {
        queuedBytes_ += endLine.size();
        held_ = std::move(endLine);
        heldSince_ = now;
    }
    return true;
}

void OutputStage::enqueueWrite(std::string bytes) {
    std::size_t pieceSize = bytes.size();
    // splitSize wins over slow for the piece size, but a split piece still gets at least its slow
    // line time as its gap.
    if (faults_.splitSize > 0) {
        pieceSize = faults_.splitSize;
    } else if (faults_.slow) {
        pieceSize = kSlowPieceBytes;
    }
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        Piece piece;
        piece.bytes = bytes.substr(at, pieceSize);
        if (faults_.splitSize > 0) {
            piece.gapAfterUs = std::uint64_t{kSplitPauseMs} * 1000;
        }
        if (faults_.slow) {
            piece.gapAfterUs = std::max(piece.gapAfterUs, lineTimeUs(piece.bytes.size()));
        }
        queuedBytes_ += piece.bytes.size();
        pieces_.push_back(std::move(piece));
    }
}

void OutputStage::flushHeldIfDue(std::uint32_t now) {
    if (held_ && reached(now, heldSince_ + kMergeFlushMs)) {
        std::string line = std::move(*held_);
        held_.reset();
        queuedBytes_ -= line.size();
        enqueueWrite(std::move(line));
    }
}

std::string_view OutputStage::due(std::uint32_t now) {
    flushHeldIfDue(now);
    // Empty while a pause runs, even if pieces are queued.
    if (pieces_.empty() || (lineBusy_ && !reached(now, readyAt_))) {
        return {};
    }
    return std::string_view(pieces_.front().bytes).substr(frontOffset_);
}

void OutputStage::consumed(std::size_t count, std::uint32_t now) {
    if (pieces_.empty() || count == 0) {
        return;
    }
    Piece& front = pieces_.front();
    count = std::min(count, front.bytes.size() - frontOffset_);
    frontOffset_ += count;
    queuedBytes_ -= count;
    if (frontOffset_ < front.bytes.size()) {
        return;  // the rest goes as soon as the connection takes it
    }
    // Sub-millisecond rest carries over: 16666 µs waits 16 ms and carries 666, and the next 16666
    // + 666 waits 17 ms and carries 332. Under 1 ms in total, the line is never marked busy.
    const std::uint64_t gapUs = front.gapAfterUs + carryUs_;
    pieces_.pop_front();
    frontOffset_ = 0;
    lineBusy_ = gapUs >= 1000;
    readyAt_ = now + static_cast<std::uint32_t>(gapUs / 1000);
    carryUs_ = gapUs % 1000;
}

std::optional<std::uint32_t> OutputStage::msUntilDue(std::uint32_t now) const {
    std::optional<std::uint32_t> wait;
    if (!pieces_.empty()) {
        wait = (lineBusy_ && !reached(now, readyAt_)) ? readyAt_ - now : 0;
    }
    if (held_) {
        const std::uint32_t flushAt = heldSince_ + kMergeFlushMs;
        const std::uint32_t heldWait = reached(now, flushAt) ? 0 : flushAt - now;
        wait = wait ? std::min(*wait, heldWait) : heldWait;
    }
    return wait;
}

}  // namespace kvx::sim
