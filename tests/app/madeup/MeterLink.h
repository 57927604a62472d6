#pragma once
// A made-up fourth device kind for the tests, a meter: its whole protocol is this file's
// handshake, and its row is a test's table. Nothing of the link or of identification knows it.
#include <cstdint>

#include "DeviceHandshake.h"

namespace meter {
inline constexpr std::uint32_t kBaudRate = 38400;
inline constexpr std::uint8_t kProbeCode = 0x20;
// The meter answers in the stick's frames, echoing its letter in parameter 0.
inline constexpr std::uint8_t kLetter = 0x4D;  // "M"
}  // namespace meter

extern const DeviceHandshake kMeterHandshake;
