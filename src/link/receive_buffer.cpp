#include "link/receive_buffer.h"

#include <algorithm>
#include <cstring>

namespace kvx {

void ReceiveBuffer::appendText(const char* bytes, std::size_t count) {
    std::size_t end = text().size();
    for (std::size_t i = 0; i < count && end < kMaxText; ++i) {
        if (bytes[i] != '\0') {
            bytes_[end++] = bytes[i];
        }
    }
}

char* ReceiveBuffer::prepareRead(std::size_t count) {
    std::memset(bytes_.data(), 0, std::min(count, kMaxText));
    return bytes_.data();
}

void AccumulationBuffer::append(std::string_view chunk) {
    for (const char c : chunk) {
        if (position_ >= ReceiveBuffer::kMaxText) {
            return;
        }
        if (c != '\0') {
            bytes_[position_++] = c;
        }
    }
}

void AccumulationBuffer::reset() {
    bytes_.fill('\0');
    position_ = 0;
}

}  // namespace kvx
