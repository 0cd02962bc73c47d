// Looks keys up in arbitrary answer texts. The first byte gives the key's length (up to 31), the
// key follows, the rest is the answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/block_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t keyLength =
        std::min<std::size_t>(static_cast<std::uint8_t>(input[0]) % 32, input.size() - 1);
    const std::string_view key = input.substr(1, keyLength);
    const std::string_view text = input.substr(1 + keyLength);

    const auto value = kvx::findValue(text, key);
    if (value) {
        // A value lies inside the answer, after the key's first occurrence, and holds no CR.
        const bool inside = value->data() >= text.data() &&
                            value->data() + value->size() <= text.data() + text.size();
        const std::size_t offset = static_cast<std::size_t>(value->data() - text.data());
        if (!inside || value->find('\r') != std::string_view::npos || offset < text.find(key)) {
            std::abort();
        }
    }
    return 0;
}
