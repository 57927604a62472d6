/*
 * Turns a journal timestamp into local date and time, falling back to the stored text when parsing
 * or conversion fails.
 */
#include "LocalTime.h"

#include <windows.h>

#include <cstdio>

std::wstring LocalTimeText(const std::string& utc) {
    const std::wstring asStored(utc.begin(), utc.end());
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    int consumed = 0;
    // %n does not count towards the 7 and is reached only if the Z matched; otherwise consumed
    // stays 0. "2026-12-18T09:25:30.123Z" gives 24, its full length, so trailing text is refused
    // too.
    if (std::sscanf(utc.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%3uZ%n", &year, &month, &day, &hour,
                    &minute, &second, &millis, &consumed) != 7 ||
        static_cast<std::size_t>(consumed) != utc.size()) {
        return asStored;
    }
    SYSTEMTIME universal{};
    universal.wYear = static_cast<WORD>(year);
    universal.wMonth = static_cast<WORD>(month);
    universal.wDay = static_cast<WORD>(day);
    universal.wHour = static_cast<WORD>(hour);
    universal.wMinute = static_cast<WORD>(minute);
    universal.wSecond = static_cast<WORD>(second);
    universal.wMilliseconds = static_cast<WORD>(millis);
    SYSTEMTIME local{};
    // The null zone means the PC's current one. Values that parse but are no date, such as month
    // 13, fail here.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) return asStored;
    wchar_t text[32];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%02u.%02u.%04u %02u:%02u:%02u",
                  local.wDay, local.wMonth, local.wYear, local.wHour, local.wMinute, local.wSecond);
    return text;
}
