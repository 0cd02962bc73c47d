#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kvx {

// A fixed 2000-byte text area that always keeps its terminator, so it holds at most 1999
// characters. The encoder's answers are collected here and searched as plain text; what does not
// fit is dropped, never written past the end.
class ReceiveBuffer {
  public:
    static constexpr std::size_t kSize = 2000;
    static constexpr std::size_t kMaxText = kSize - 1;

    // The text up to the first NUL.
    std::string_view text() const { return std::string_view(bytes_.data()); }
    // The first `count` bytes (at most kMaxText) as they stand, NULs included: what one read
    // stored.
    std::string_view bytes(std::size_t count) const {
        return std::string_view(bytes_.data(), count < kMaxText ? count : kMaxText);
    }
    bool contains(std::string_view part) const { return text().find(part) != npos; }

    // Zero-fills all 2000 bytes.
    void clear() { bytes_.fill('\0'); }

    // Appends bytes after the current text, dropping NUL bytes and whatever no longer fits.
    // Returns how many of the `count` bytes were taken up (kept or dropped as NUL) before the
    // buffer was full: the bytes from there on did not fit.
    std::size_t appendText(const char* bytes, std::size_t count);

    // Zero-fills the first `count` bytes (at most kMaxText) and gives them out for a read that
    // stores bytes exactly as received; what lies behind them stays.
    char* prepareRead(std::size_t count);

  private:
    static constexpr std::size_t npos = std::string_view::npos;
    std::array<char, kSize> bytes_{};
};

// The LAN path's collecting buffer: the text of an answer is appended at a write position until
// the block's end line has arrived.
class AccumulationBuffer {
  public:
    std::string_view text() const { return std::string_view(bytes_.data()); }
    bool contains(std::string_view part) const { return text().find(part) != npos; }
    std::size_t position() const { return position_; }

    // Copies every non-NUL byte of `chunk` at the write position while the position is below
    // 1999; bytes that do not fit are dropped. False when some were.
    bool append(std::string_view chunk);

    // Position 0, all bytes zero.
    void reset();

  private:
    static constexpr std::size_t npos = std::string_view::npos;
    std::array<char, ReceiveBuffer::kSize> bytes_{};
    std::size_t position_ = 0;
};

// One socket read of the LAN path: zero-filled before each read, which takes at most 1999 bytes so
// that the chunk stays terminated.
class ChunkBuffer {
  public:
    static constexpr std::size_t kSize = ReceiveBuffer::kSize;
    static constexpr std::size_t kMaxRead = kSize - 1;

    std::string_view text() const { return std::string_view(bytes_.data()); }
    bool contains(std::string_view part) const { return text().find(part) != npos; }

    // All 2000 bytes, NULs included, as the accumulation walks them.
    std::string_view bytes() const { return std::string_view(bytes_.data(), bytes_.size()); }

    // Zero-fills the buffer and gives out its first kMaxRead bytes for one read.
    char* prepareRead() {
        bytes_.fill('\0');
        return bytes_.data();
    }

  private:
    static constexpr std::size_t npos = std::string_view::npos;
    std::array<char, kSize> bytes_{};
};

}  // namespace kvx
