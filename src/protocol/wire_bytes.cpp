/*
 * Renders raw wire bytes as one printable line, escaping control characters, quotes, backslashes
 * and bytes outside ASCII.
 */
#include "protocol/wire_bytes.h"

namespace kvx {

std::string escapeWireBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Reserves only the unescaped size, since each escape adds one to three characters.
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Works on the unsigned value so that bytes from 0x80 up index kHex in range; for example,
        // 0xE9 becomes "\xe9".
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (byte >= 0x20 && byte <= 0x7E) {
                    out += c;
                } else {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                }
        }
    }
    return out;
}

}  // namespace kvx
