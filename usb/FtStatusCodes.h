#pragma once
// The converter library's status values and their names. A failed call's status is kept with its
// name in the results, the trace, the console report and the journal, so support can tell an
// EEPROM that refused a write from a converter that was pulled out.
#include <string>

#include "ConverterLibrary.h"

namespace ft_status {
inline constexpr FtStatus kInvalidHandle = 1;
inline constexpr FtStatus kDeviceNotFound = 2;
inline constexpr FtStatus kDeviceNotOpened = 3;
inline constexpr FtStatus kIoError = 4;
inline constexpr FtStatus kInsufficientResources = 5;
inline constexpr FtStatus kInvalidParameter = 6;
inline constexpr FtStatus kEepromReadFailed = 11;
inline constexpr FtStatus kEepromWriteFailed = 12;
inline constexpr FtStatus kEepromEraseFailed = 13;
inline constexpr FtStatus kEepromNotPresent = 14;
inline constexpr FtStatus kEepromNotProgrammed = 15;
inline constexpr FtStatus kInvalidArgs = 16;
inline constexpr FtStatus kNotSupported = 17;
inline constexpr FtStatus kOtherError = 18;
}  // namespace ft_status

// "FT_OK", "FT_EEPROM_WRITE_FAILED", …; "FT_STATUS_<n>" for a value the library does not name.
std::string FtStatusName(FtStatus status);

// A failed call's status as the trace and the console show it: "12 (FT_EEPROM_WRITE_FAILED)".
std::string FtStatusText(FtStatus status);
