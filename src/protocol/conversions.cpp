#include "protocol/conversions.h"

#include <cstddef>
#include <limits>

namespace kvx {
namespace {

constexpr std::uint64_t kUnsignedMax = std::numeric_limits<std::uint32_t>::max();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of `c` as a digit, or a value no base accepts.
unsigned digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned>(c - 'a') + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned>(c - 'A') + 10;
    }
    return 99;
}

// What precedes the digits: blanks, a sign and, for base 0 and 16, the prefix that picks the base.
struct Prefix {
    std::size_t digitsStart = 0;
    bool negative = false;
    unsigned base = 10;
};

Prefix scanPrefix(std::string_view text, unsigned base) {
    Prefix prefix;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        prefix.negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the "0" alone is the number.
    const bool hexPrefix = i + 2 < text.size() && text[i] == '0' &&
                           (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           digitValue(text[i + 2]) < 16;
    if ((base == 0 || base == 16) && hexPrefix) {
        i += 2;
        base = 16;
    } else if (base == 0) {
        base = (i < text.size() && text[i] == '0') ? 8 : 10;
    }
    prefix.digitsStart = i;
    prefix.base = base;
    return prefix;
}

// The magnitude of the digits from `prefix.digitsStart`, stopping early once it exceeds the
// unsigned 32-bit range (the exact size of an overflowing value does not matter).
std::uint64_t magnitude(std::string_view text, const Prefix& prefix) {
    std::uint64_t value = 0;
    for (std::size_t i = prefix.digitsStart; i < text.size(); ++i) {
        const unsigned digit = digitValue(text[i]);
        if (digit >= prefix.base) {
            break;
        }
        value = value * prefix.base + digit;
        if (value > kUnsignedMax) {
            break;
        }
    }
    return value;
}

std::uint32_t parseUnsigned(std::string_view text, unsigned base) {
    const Prefix prefix = scanPrefix(text, base);
    const std::uint64_t value = magnitude(text, prefix);
    if (value > kUnsignedMax) {
        return static_cast<std::uint32_t>(kUnsignedMax);
    }
    const auto result = static_cast<std::uint32_t>(value);
    return prefix.negative ? static_cast<std::uint32_t>(0u - result) : result;
}

}  // namespace

std::int32_t parseDecimal(std::string_view text) {
    const Prefix prefix = scanPrefix(text, 10);
    const std::uint64_t value = magnitude(text, prefix);
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
    if (prefix.negative) {
        if (value > kMaxPositive + 1) {
            return std::numeric_limits<std::int32_t>::min();
        }
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > kMaxPositive) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

std::uint32_t parseBase0(std::string_view text) {
    return parseUnsigned(text, 0);
}

std::uint32_t parseHex(std::string_view text) {
    return parseUnsigned(text, 16);
}

TypedNumber parseTypedNumber(std::string_view text, unsigned base) {
    const Prefix prefix = scanPrefix(text, base);
    std::size_t stop = prefix.digitsStart;
    while (stop < text.size() && digitValue(text[stop]) < prefix.base) {
        ++stop;
    }
    if (stop == prefix.digitsStart) {
        return {};
    }
    return {parseUnsigned(text, base), stop};
}

}  // namespace kvx
