#pragma once
// The line's settings on Linux: the PC's in /etc/pelvaro/pelvaro.conf, the user's in
// $XDG_CONFIG_HOME/pelvaro/pelvaro.conf (~/.config without it), and the password from a file only
// its owner can read. PELVARO_SETTINGS_DIR names another folder for the PC's file and
// PELVARO_USER_SETTINGS_DIR for the user's, so tests never touch the machine's.
#include <filesystem>
#include <optional>
#include <string>

#include "CentralSettings.h"

// Both files, the PC's before the user's; a file that does not exist is no setting. The password
// file the settings name is read too.
CentralSettingsRead ReadCentralSettings();

// The password in `file` (its first line), where only its owner, this user, can read it.
std::optional<std::string> ReadPasswordFile(const std::filesystem::path& file,
                                            std::optional<SettingsSourceProblem>& problem);
