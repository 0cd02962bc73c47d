/*
 * Tests escapeWireBytes, which turns raw bytes into printable text, against an independent escape
 * written here. Each of the 256 byte values is checked alone and then all of them in one string.
 * The output must hold only printable ASCII, with every double quote preceded by a backslash.
 */
#include "protocol/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kvx {
namespace {

// The escape every byte must get, written out from the definition both the transcript and the trace
// use.
std::string expectedEscape(int byte) {
    // The named escapes are tested first because backslash and the double quote lie inside
    // 0x20–0x7E and would otherwise pass through bare.
    switch (byte) {
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\\':
            return "\\\\";
        case '"':
            return "\\\"";
    }
    if (byte >= 0x20 && byte <= 0x7E) {
        return std::string(1, static_cast<char>(byte));
    }
    // Every other byte, for example 0x7F or 0x80, becomes \x and two lower-case hex digits. That
    // is five characters plus the terminating NUL, which fit in eight.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    return hex;
}

TEST(WireBytesEscape, EveryByteAloneAndInOneChunk) {
    std::string all;
    std::string allEscaped;
    // Escaping the whole 256-byte chunk must equal joining the single-byte escapes, so no byte's
    // escape may depend on its neighbours.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(escapeWireBytes(one), expectedEscape(byte)) << "byte " << byte;
        all += one;
        allEscaped += expectedEscape(byte);
    }
    EXPECT_EQ(escapeWireBytes(all), allEscaped);
}

TEST(WireBytesEscape, EscapedTextIsPrintableWithoutBareQuotes) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string escaped = escapeWireBytes(all);
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // The cast makes bytes above 0x7F compare as 128–255 rather than as negative values where
        // char is signed.
        const auto c = static_cast<unsigned char>(escaped[i]);
        ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << "position " << i;
        if (c == '"') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(escaped[i - 1], '\\');
        }
    }
}

}  // namespace
}  // namespace kvx
