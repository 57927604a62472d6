#pragma once
// What the station watches: the attached converters' serial numbers by index, as the chip-id
// library lists them without opening any converter (so a converter in work is never disturbed).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConverterLibrary.h"

// More than a USB host can attach: a count above it is a library fault, not converters.
inline constexpr std::uint32_t kMostWatchedConverters = 127;
// The longest serial number a converter can be listed with: a USB string holds at most 126
// characters. The listing asks for room for it and its zero, so a serial number longer than an
// EEPROM record's is listed whole too, never cut to another converter's.
inline constexpr std::size_t kLongestListedSerial = 126;

// The serial numbers (8-bit, up to their zero) by index; nothing when the count or one of the
// serial numbers could not be read, or the count is beyond reason.
std::optional<std::vector<std::string>> WatchAttachedConverters(IConverterLibrary& library);

// The index of the one converter listed with `serial`; nothing when none or several are.
std::optional<std::uint32_t> IndexOfSerial(const std::vector<std::string>& serials,
                                           const std::string& serial);
