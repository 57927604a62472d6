/*
 * Answers the line's platform questions by passing settings and passwords on to the Win32 settings
 * functions and asking Windows for the computer's name, returned as UTF-8.
 */
#include "LinePlatform.h"

#include <windows.h>

#include "Utf8.h"
#include "Win32CentralSettings.h"

CentralSettingsRead CWin32LinePlatform::ReadSettings() {
    return ReadCentralSettings();
}

std::string CWin32LinePlatform::ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size)) return "unbekannt";
    // On success size no longer counts the terminator: PC7 gives 3.
    return ToUtf8(std::wstring(name, size));
}

std::optional<SettingsSourceProblem> CWin32LinePlatform::StorePassword(const std::string& password,
                                                                       bool forThePc) {
    return StoreProtectedPassword(password, forThePc);
}
