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
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseHex(text);
    }
    return static_cast<std::uint32_t>(parseDecimal(text));
}

}  // namespace kvx::legacy
