#pragma once
// Which chip IDs can tell one converter from another. The FT232R's chip ID is derived from two
// factory words; where they are blank (0xFFFF) or zero, every such chip reports the same value,
// and clones are known to report one value for all their chips. Such a value is kept where it
// was read, but it never decides which converter is meant.
#include <cstdint>

// The values blank or zero factory words give: as the words stand, and as libftdi and the vendor's
// chip-id library scramble them.
inline constexpr std::uint32_t kFillerChipIds[] = {0x00000000u, 0xFFFFFFFFu, 0x5A0F082Eu,
                                                   0xA5F0F7D1u};

constexpr bool IsFillerChipId(std::uint32_t chipId) {
    for (const std::uint32_t filler : kFillerChipIds)
        if (chipId == filler) return true;
    return false;
}
