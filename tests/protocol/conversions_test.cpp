#include "protocol/conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace kvx {
namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kUnsignedMax = std::numeric_limits<std::uint32_t>::max();

TEST(Conversions, Decimal) {
    struct Case {
        std::string_view text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"  \t42", 42},
        {"-17", -17},
        {"+8", 8},
        {"12 34", 12},
        {"7abc", 7},
        {"007", 7},
        {"0x10", 0},
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {" - 5", 0},
        {"2147483647", kIntMax},
        {"2147483648", kIntMax},
        {"99999999999999999999999", kIntMax},
        {"-2147483648", kIntMin},
        {"-2147483649", kIntMin},
        {"-99999999999999999999999", kIntMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDecimal(c.text), c.expected);
    }
}

TEST(Conversions, BaseByPrefix) {
    struct Case {
        std::string_view text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"0x1F", 0x1F},
        {"0X1f", 0x1F},
        {"017", 15},
        {"09", 0},  // octal: the 9 ends the number after the 0
        {"17", 17},
        {" +0x20", 0x20},
        {"0", 0},
        {"0x", 0},
        {"0xg", 0},
        {"", 0},
        {"zz", 0},
        {"-1", kUnsignedMax},
        {"-0x10", 0xFFFFFFF0},
        {"0xFFFFFFFF", kUnsignedMax},
        {"0x100000000", kUnsignedMax},
        {"-0x100000000", kUnsignedMax},
        {"4294967295", kUnsignedMax},
        {"4294967296", kUnsignedMax},
        {"037777777777", kUnsignedMax},
        {"040000000000", kUnsignedMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseBase0(c.text), c.expected);
    }
}

TEST(Conversions, Hex) {
    struct Case {
        std::string_view text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"ff", 0xFF},
        {"0x1FF", 0x1FF},
        {"0XAbC", 0xABC},
        {"10", 0x10},
        {"010", 0x10},
        {" 7", 7},
        {"4a21 ", 0x4A21},
        {"0x", 0},
        {"", 0},
        {"g1", 0},
        {"-1", kUnsignedMax},
        {"FFFFFFFF", kUnsignedMax},
        {"123456789", kUnsignedMax},
        {"0x0000000000000001", 1},  // leading zeros do not count as overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseHex(c.text), c.expected);
    }
}

// What an operator typed: the value and where the number ends, so that a field holding more
// than a number can be told apart from one holding only a number.
TEST(Conversions, TypedNumberSaysWhereTheNumberStops) {
    struct Case {
        std::string_view text;
        unsigned base;
        std::uint32_t value;
        std::size_t stop;
    };
    const Case cases[] = {
        {"E7", 16, 0xE7, 2},
        {" 0x1f", 16, 0x1F, 5},
        {"1G", 16, 1, 1},
        {"G", 16, 0, 0},
        {"", 16, 0, 0},
        {"-", 10, 0, 0},
        {"0x", 16, 0, 1},  // the "0" is the number, the "x" follows it
        {"12 ", 10, 12, 2},
        {"-1", 10, kUnsignedMax, 2},
        {"99999999999", 10, kUnsignedMax, 11},  // saturates, yet every digit belongs to it
        {"0x123456789", 16, kUnsignedMax, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TypedNumber number = parseTypedNumber(c.text, c.base);
        EXPECT_EQ(number.value, c.value);
        EXPECT_EQ(number.stop, c.stop);
    }
}

// A value is a view into a larger answer: the digits that follow it in the buffer are not its own.
TEST(Conversions, StopAtTheEndOfTheView) {
    constexpr std::string_view buffer = "0x1F99";
    EXPECT_EQ(parseDecimal(buffer.substr(4, 1)), 9);
    EXPECT_EQ(parseBase0(buffer.substr(0, 2)), 0u);
    EXPECT_EQ(parseBase0(buffer.substr(0, 3)), 1u);
    EXPECT_EQ(parseHex(buffer.substr(0, 4)), 0x1Fu);
}

}  // namespace
}  // namespace kvx
