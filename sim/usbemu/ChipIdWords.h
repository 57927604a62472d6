#pragma once
// The FT232R's chip ID as its factory words hold it. libftdi's ftdi_read_chipid reads EEPROM
// words 0x43 and 0x44, swaps the bytes of each, joins them (0x43 high), moves the bits of every
// byte about and XORs the result with 0xA5F0F7D1; this is the way back.
#include <cstdint>

inline constexpr std::uint16_t kChipIdHighWord = 0x43;
inline constexpr std::uint16_t kChipIdLowWord = 0x44;

struct ChipIdFactoryWords {
    std::uint16_t word43 = 0;
    std::uint16_t word44 = 0;
};

ChipIdFactoryWords FactoryWordsForChipId(std::uint32_t chipId);
