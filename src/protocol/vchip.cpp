/*
 * Converts between the V-chip fields of VchipState (system, rating text, flag text) and the 16-bit
 * code of two characters. encodeVchip finds the rating's position in its system's list and ORs it
 * into a base that holds bit 6 of both characters and the system bits. decodeVchip tests the
 * system bits to choose the system, then maps the 3-bit rating value back through the same lists.
 * Flags are handled only for TV Parental Guidelines, where flagBits and tvFlagSet translate
 * between the bit set a Flags list position stands for and the content bits in the code.
 */
#include "protocol/vchip.h"

#include <cstddef>
#include <optional>

namespace kvx {
namespace {

// Bit 6 of both characters; the system bits of character 1 (a0 for the TV guidelines, a1 and a0
// for Canadian English, a2, a1 and a0 for Canadian French).
constexpr std::uint16_t kMpaaBase = 0x4040;
constexpr std::uint16_t kTvpgBase = 0x4840;
constexpr std::uint16_t kCanadianEnglishBase = 0x5840;
constexpr std::uint16_t kCanadianFrenchBase = 0x7840;

// The TV content flags in the code.
constexpr std::uint16_t kDialogueBit = 0x2000;
constexpr std::uint16_t kLanguageBit = 0x0008;
constexpr std::uint16_t kSexBit = 0x0010;
constexpr std::uint16_t kViolenceBit = 0x0020;  // FV for "TV-Y7"

// The flag sets in kVchipFlags.
constexpr std::size_t kFlagD = 1;
constexpr std::size_t kFlagL = 2;
constexpr std::size_t kFlagS = 4;
constexpr std::size_t kFlagV = 8;
constexpr std::size_t kFlagF = 16;

// The rating "TV-Y7", whose only flag is fantasy violence.
constexpr std::uint32_t kTvY7 = 2;

// A linear search that returns the first position whose entry equals `text`, or nullopt when no
// entry does.
template <typename List>
std::optional<std::size_t> positionOf(const List& list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) {
            return i;
        }
    }
    return std::nullopt;
}

// The flags list's "no flags" entry is a single space.
std::uint16_t flagBits(std::string_view flags) {
    // The list position is itself the flag set, so ",DV" at position 9 means D (1) plus V (8). The
    // single-space entry and any text not in the list give no flags.
    const std::size_t set = flags == " " ? 0 : positionOf(kVchipFlags, flags).value_or(0);
    std::uint16_t bits = 0;
    if ((set & kFlagD) != 0) {
        bits |= kDialogueBit;
    }
    if ((set & kFlagL) != 0) {
        bits |= kLanguageBit;
    }
    if ((set & kFlagS) != 0) {
        bits |= kSexBit;
    }
    // V and F share the one violence bit in the code, and tvFlagSet tells them apart by the
    // rating.
    if ((set & (kFlagV | kFlagF)) != 0) {
        bits |= kViolenceBit;
    }
    return bits;
}

std::size_t tvFlagSet(std::uint32_t code, std::uint32_t rating) {
    // For TV-Y7 only the violence bit is read, and it means F, so any D, L or S bits in such a
    // code are dropped.
    if (rating == kTvY7) {
        return (code & kViolenceBit) != 0 ? kFlagF : 0;
    }
    std::size_t set = 0;
    if ((code & kDialogueBit) != 0) {
        set |= kFlagD;
    }
    if ((code & kLanguageBit) != 0) {
        set |= kFlagL;
    }
    if ((code & kSexBit) != 0) {
        set |= kFlagS;
    }
    if ((code & kViolenceBit) != 0) {
        set |= kFlagV;
    }
    return set;
}

std::string_view ratingAt(int system, std::uint32_t index) {
    const std::span<const std::string_view> ratings = vchipRatings(system);
    // A value past the end of the list gives an empty rating; TVPG lists seven ratings, so the
    // value 7 gives an empty view.
    return index < ratings.size() ? ratings[index] : std::string_view();
}

}  // namespace

std::span<const std::string_view> vchipRatings(int system) {
    switch (system) {
        case VchipSystem::MPAA:
            return kMpaaRatings;
        case VchipSystem::TVPG:
            return kTvpgRatings;
        case VchipSystem::CanadianEnglish:
            return kCanadianEnglishRatings;
        case VchipSystem::CanadianFrench:
            return kCanadianFrenchRatings;
        default:
            return {};
    }
}

std::uint16_t encodeVchip(const VchipState& state) {
    const auto index = static_cast<std::uint16_t>(
        positionOf(vchipRatings(state.vchipSystem), state.vchipRating).value_or(0));
    switch (state.vchipSystem) {
        case VchipSystem::TVPG:
            // For example, "TV-14" (5) with ",DV" gives 0x4840 | 5 | 0x2000 | 0x0020 = 0x6865, and
            // decodeVchip reads back TV-14 and ",DV".
            return kTvpgBase | index | flagBits(state.vchipFlags);
        case VchipSystem::CanadianEnglish:
            // Canadian ratings go in the low bits of character 2 beside the system bits, and no
            // flags are added.
            return kCanadianEnglishBase | index;
        case VchipSystem::CanadianFrench:
            return kCanadianFrenchBase | index;
        default:
            // The MPAA rating goes in character 1: "PG" (2) gives 0x4040 | 0x0200 = 0x4240, which
            // decodes through the MPAA branch as (0x4240 >> 8) & 7 = 2.
            return static_cast<std::uint16_t>(kMpaaBase | (index << 8));
    }
}

void decodeVchip(std::uint32_t code, VchipState& state) {
    const std::uint32_t tvRating = code & 0x7;
    // The order of the tests matters: TVPG needs 0x0800 set and 0x1000 clear, which rules out both
    // Canadian bases since they have 0x1000 set. The Canadian tests then check the 0x3808 bits,
    // and any other code is read as MPAA.
    if ((code & 0x1800) == 0x0800) {
        state.vchipSystem = VchipSystem::TVPG;
        state.vchipRating = ratingAt(VchipSystem::TVPG, tvRating);
        // The flag set is at most 15, or 16 for F, so the index always stays inside kVchipFlags.
        state.vchipFlags = kVchipFlags[tvFlagSet(code, tvRating)];
    } else if ((code & 0x3808) == 0x1800) {
        state.vchipSystem = VchipSystem::CanadianEnglish;
        state.vchipRating = ratingAt(VchipSystem::CanadianEnglish, tvRating);
    } else if ((code & 0x3808) == 0x3800) {
        state.vchipSystem = VchipSystem::CanadianFrench;
        state.vchipRating = ratingAt(VchipSystem::CanadianFrench, tvRating);
    } else {
        state.vchipSystem = VchipSystem::MPAA;
        state.vchipRating = ratingAt(VchipSystem::MPAA, (code >> 8) & 0x7);
    }
}

}  // namespace kvx
