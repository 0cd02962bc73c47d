#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "protocol/records.h"

namespace kvx {

// The V-chip code the caption module sends in its constant data is the two characters of the XDS
// Content Advisory packet: character 1 in the high byte, character 2 in the low byte, bit 6 of
// each always set. Character 1 holds the MPAA rating and the system bits, character 2 the TV or
// Canadian rating and the TV content flags.

// The rating systems of `VchipState::vchipSystem`.
namespace VchipSystem {
enum : int {
    None = 0,
    MPAA = 1,
    TVPG = 2,  // U.S. TV Parental Guidelines
    CanadianEnglish = 3,
    CanadianFrench = 4,
};
}  // namespace VchipSystem

// The ratings of each system as the Rating list shows them; the position is the rating's value in
// the code.
inline constexpr std::array<std::string_view, 8> kMpaaRatings{"N/A", "G",     "PG", "PG-13",
                                                              "R",   "NC-17", "X",  "Not Rated"};
inline constexpr std::array<std::string_view, 7> kTvpgRatings{"None",  "TV-Y",  "TV-Y7", "TV-G",
                                                              "TV-PG", "TV-14", "TV-MA"};
inline constexpr std::array<std::string_view, 7> kCanadianEnglishRatings{"E",  "C",   "C8+", "G",
                                                                         "PG", "14+", "18+"};
inline constexpr std::array<std::string_view, 6> kCanadianFrenchRatings{
    "E", "G", "8ANS+", "13ANS+", "16ANS+", "18ANS+"};

// The TV content flags as the Flags list shows them. The position is a set of bits: 1 D (dialogue),
// 2 L (language), 4 S (sex), 8 V (violence); 16 is F, the fantasy violence of "TV-Y7".
inline constexpr std::array<std::string_view, 17> kVchipFlags{
    "",    ",D",  ",L",   ",DL", ",S",   ",DS",  ",LS",   ",DLS", ",V",
    ",DV", ",LV", ",DLV", ",SV", ",DSV", ",LSV", ",DLSV", ",F"};

// The ratings of `system`; none for a system outside 1-4.
std::span<const std::string_view> vchipRatings(int system);

// The code of the chosen system, rating and (TV Parental Guidelines only) flags. A rating its
// system does not list counts as the system's first rating, and flags found nowhere add none. A
// system outside 1-4 gives the code of MPAA "N/A", which rates nothing.
std::uint16_t encodeVchip(const VchipState& state);

// Sets the system and rating of a code the encoder reported, and for TV Parental Guidelines also
// the flags (the other systems' flags stay as they were). A rating value beyond its system's list
// leaves the rating empty. Bits above the code's 16 are ignored.
void decodeVchip(std::uint32_t code, VchipState& state);

}  // namespace kvx
