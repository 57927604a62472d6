/*
 * Undoes libftdi's chip ID decoding step by step in reverse: first the XOR, then the bit shuffle
 * of each byte, then the byte swap of both halves. For example 0xA5F0F7D3 leaves 0x02 after the
 * XOR, 0x01 after unshuffling, and so word43 = 0 and word44 = 0x0100.
 */
#include "ChipIdWords.h"

#include <array>

namespace {

// Where libftdi's per-byte shuffle moves bit i.
constexpr std::array<unsigned, 8> kShuffledBit = {1, 6, 0, 7, 3, 4, 2, 5};

// Fetches each bit from where the shuffle put it: 0x02 has bit 1 set, where bit 0 went, so it
// gives 0x01.
std::uint8_t UnshuffleByte(std::uint8_t shuffled) {
    std::uint8_t plain = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
        if ((shuffled >> kShuffledBit[bit] & 1U) != 0)
            plain = static_cast<std::uint8_t>(plain | 1U << bit);
    return plain;
}

std::uint16_t SwapBytes(std::uint16_t value) {
    return static_cast<std::uint16_t>(value << 8 | value >> 8);
}

}  // namespace

ChipIdFactoryWords FactoryWordsForChipId(std::uint32_t chipId) {
    const std::uint32_t shuffled = chipId ^ 0xA5F0F7D1U;
    std::uint32_t joined = 0;
    for (unsigned byte = 0; byte < 4; ++byte) {
        const auto piece = static_cast<std::uint8_t>(shuffled >> (8 * byte));
        joined |= static_cast<std::uint32_t>(UnshuffleByte(piece)) << (8 * byte);
    }
    return {SwapBytes(static_cast<std::uint16_t>(joined >> 16)),
            SwapBytes(static_cast<std::uint16_t>(joined & 0xFFFF))};
}
