#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

// A text field of a parameter record as the encoder's blocks define it: N bytes of room,
// terminator included, so it holds at most N - 1 characters. Assigning a longer value cuts it on
// purpose; nothing is ever written past the room.
template <std::size_t N>
class FixedText {
    static_assert(N >= 1, "a text field needs room for its terminator");

  public:
    static constexpr std::size_t capacity = N - 1;

    FixedText() = default;
    FixedText(std::string_view text) { assign(text); }  // NOLINT: records are filled from text

    FixedText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    void assign(std::string_view text) {
        // An empty view may have no data at all: copy_n copies nothing then.
        const std::size_t n = std::min(text.size(), capacity);
        std::copy_n(text.data(), n, data_.data());
        std::fill(data_.begin() + static_cast<std::ptrdiff_t>(n), data_.end(), '\0');
    }

    void clear() { data_.fill('\0'); }

    // The text up to its terminator (a value may carry a NUL of its own).
    std::string_view view() const { return std::string_view(data_.data()); }
    const char* c_str() const { return data_.data(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return data_[0] == '\0'; }
    std::size_t size() const { return view().size(); }

    bool contains(std::string_view part) const { return view().find(part) != npos; }

    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }

  private:
    static constexpr std::size_t npos = std::string_view::npos;
    std::array<char, N> data_{};
};

}  // namespace kvx
