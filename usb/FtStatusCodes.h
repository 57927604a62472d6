#pragma once
// The D2XX status values our stand-ins return. Callers only test for FT_OK; distinct values make
// a failing test say which check refused.
#include "ConverterLibrary.h"

namespace ft_status {
inline constexpr FtStatus kInvalidHandle = 1;
inline constexpr FtStatus kDeviceNotFound = 2;
inline constexpr FtStatus kDeviceNotOpened = 3;
inline constexpr FtStatus kIoError = 4;
inline constexpr FtStatus kInvalidParameter = 6;
inline constexpr FtStatus kEepromReadFailed = 11;
inline constexpr FtStatus kEepromWriteFailed = 12;
inline constexpr FtStatus kNotSupported = 17;
inline constexpr FtStatus kOtherError = 18;
}  // namespace ft_status
