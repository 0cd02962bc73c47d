/*
 * Fills 2000-byte text buffers that keep a final NUL: appending skips NUL bytes and stops at 1999
 * characters.
 */
#include "link/receive_buffer.h"

#include <algorithm>
#include <cstring>

namespace kvx {

std::size_t ReceiveBuffer::appendText(const char* bytes, std::size_t count) {
    std::size_t end = text().size();
    std::size_t taken = 0;
    for (; taken < count; ++taken) {
        // A NUL counts as taken though nothing is stored.
        if (bytes[taken] == '\0') {
            continue;
        }
        // With 1998 characters held, appending "abc" stores 'a' and returns 1.
        if (end >= kMaxText) {
            break;
        }
        bytes_[end++] = bytes[taken];
    }
    return taken;
}

char* ReceiveBuffer::prepareRead(std::size_t count) {
    std::memset(bytes_.data(), 0, std::min(count, kMaxText));
    return bytes_.data();
}

bool AccumulationBuffer::append(std::string_view chunk) {
    for (const char c : chunk) {
        if (c == '\0') {
            continue;
        }
        // Bytes copied before the buffer filled stay.
        if (position_ >= ReceiveBuffer::kMaxText) {
            return false;
        }
        bytes_[position_++] = c;
    }
    return true;
}

void AccumulationBuffer::reset() {
    bytes_.fill('\0');
    position_ = 0;
}

}  // namespace kvx
