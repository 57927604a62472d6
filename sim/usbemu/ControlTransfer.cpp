/*
 * Splits a raw setup packet into its fields; the 16-bit ones are little-endian, so 0x34 0x12 reads
 * as 0x1234.
 */
#include "ControlTransfer.h"

ControlSetup ControlSetupOf(std::span<const std::uint8_t, kSetupPacketSize> packet) {
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(packet[at] | packet[at + 1] << 8);
    };
    return {packet[0], packet[1], word(2), word(4), word(6)};
}
