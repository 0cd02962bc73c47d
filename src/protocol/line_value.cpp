/*
 * Cleans block values of CR, LF and NUL and formats them as key=value lines ending in CRLF.
 */
#include "protocol/line_value.h"

namespace kvx {

std::string lineValue(std::string_view value) {
    std::string clean;
    clean.reserve(value.size());
    for (const char c : value) {
        if (c != '\r' && c != '\n' && c != '\0') {
            clean.push_back(c);
        }
    }
    return clean;
}

std::string keyValueLine(std::string_view key, std::string_view value) {
    std::string line;
    // Room for '=', CR and LF; cleaning can only shorten the value.
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(lineValue(value)).append("\r\n");
    return line;
}

}  // namespace kvx
