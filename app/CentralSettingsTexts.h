#pragma once
// The German words for settings of the line that cannot be used: where (the file and its line,
// or the registry value and its key) and what is wrong, each cause worded once.
#include <string>

#include "CentralSettings.h"

std::wstring SettingsProblemText(const SettingsProblem& problem);
std::wstring SettingsSourceProblemText(const SettingsSourceProblem& problem);
// Either of the two a reading left, or empty when it left none.
std::wstring CentralSettingsReadProblemText(const CentralSettingsRead& read);
