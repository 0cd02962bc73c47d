#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvx {

// The three ways the encoder's block values are turned into numbers. They behave like the C
// library conversions of the encoder's 32-bit world (strtol and strtoul with a 32-bit long):
// leading blanks are skipped, an optional sign is taken, conversion stops at the first character
// that is not a digit of the base, and text without digits gives 0. They read only inside the
// view and allocate nothing. Narrowing into 8- or 16-bit record fields is plain truncation and is
// done by the caller.

// Decimal with an optional sign; a value outside the 32-bit range saturates at INT32_MIN or
// INT32_MAX.
std::int32_t parseDecimal(std::string_view text);

// Base by prefix: "0x"/"0X" hexadecimal, a leading "0" octal, otherwise decimal. The result is
// unsigned 32-bit: a "-" sign negates it modulo 2^32, and a magnitude above 0xFFFFFFFF saturates
// at 0xFFFFFFFF whatever the sign.
std::uint32_t parseBase0(std::string_view text);

// Hexadecimal with an optional "0x"/"0X" prefix; sign and saturation as for parseBase0.
std::uint32_t parseHex(std::string_view text);

// A number an operator typed, read as strtoul reads it in base 10 or 16 (blanks, sign, "0x" in
// base 16; saturating), with the position where the conversion stopped: just past the last
// digit, or 0 when the text holds no number at all.
struct TypedNumber {
    std::uint32_t value = 0;
    std::size_t stop = 0;
};
TypedNumber parseTypedNumber(std::string_view text, unsigned base);

}  // namespace kvx
