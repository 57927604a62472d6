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

// The serial numbers (8-bit, up to their zero) by index; nothing when the count or one of the
// serial numbers could not be read, or the count is beyond reason.
std::optional<std::vector<std::string>> WatchAttachedConverters(IConverterLibrary& library);

// The index of the one converter listed with `serial`; nothing when none or several are.
std::optional<std::uint32_t> IndexOfSerial(const std::vector<std::string>& serials,
                                           const std::string& serial);
