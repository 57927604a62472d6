#pragma once
// The line's settings on Windows: the PC's under HKEY_LOCAL_MACHINE\Software\Pelvaro (where an
// installer or group policy puts them), the user's under HKEY_CURRENT_USER\Software\Pelvaro, and
// the password as the platform protects it (DPAPI) in the value "Passwort" of the same key.
// PELVARO_SETTINGS_KEY names another key below both roots, so tests never touch the PC's.
#include <windows.h>

#include <optional>
#include <string>

#include "CentralSettings.h"

CentralSettingsRead ReadCentralSettings();

// Keeps `password` protected in the value "Passwort" of the settings' key: for this user under
// HKEY_CURRENT_USER, or with `forThePc` for the PC under HKEY_LOCAL_MACHINE (readable by every
// user of the PC who may read the key). The problem when it could not.
std::optional<SettingsSourceProblem> StoreProtectedPassword(const std::string& password,
                                                            bool forThePc);

// The password protected for this user (HKEY_CURRENT_USER) or for the PC (HKEY_LOCAL_MACHINE,
// readable by every user of the PC that may read the key).
std::optional<std::string> ProtectPassword(const std::string& password, bool forThePc,
                                           DWORD& error);
