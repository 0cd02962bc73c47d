/*
 * Turns the encoder's text records into numbers: the enabled-module mask, and line masks too wide
 * for 32 bits.
 */
#include "legacy/legacy_records.h"

#include "protocol/conversions.h"

namespace kvx::legacy {

// The encoder writes the mask in decimal, or in hexadecimal with "0x" in front; a leading zero
// does not make it octal.
std::uint32_t enabledModules(const LegacyStatus& status) {
    std::string_view text = status.enabled.view();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // Only an explicit "0x" or "0X" selects hexadecimal, so "010" reads as ten.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseHex(text);
    }
    return static_cast<std::uint32_t>(parseDecimal(text));
}

std::uint64_t wideLineMask(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t");
    // Empty or all-blank text reads as no lines.
    if (at == std::string_view::npos) {
        return 0;
    }
    if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") {
        at += 2;
    }
    std::uint64_t mask = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            // Reading stops at the first character that is not a hex digit, keeping the digits
            // before it.
            break;
        }
        // A mask with its top four bits in use cannot shift again without losing them, so a
        // seventeenth significant digit saturates.
        if (mask > (UINT64_MAX >> 4)) {
            return UINT64_MAX;
        }
        mask = (mask << 4) | digit;
    }
    return mask;
}

}  // namespace kvx::legacy
