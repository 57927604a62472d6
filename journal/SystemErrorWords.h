#pragma once
// The system's own words for an error number (strerror, FormatMessage), looked up where the
// program runs; empty when this system has none for it.
#include <string>

#include "JournalProblem.h"

std::wstring SystemErrorWords(const SystemError& error);

// A Windows error's words, without the full stop and line break the system ends them with;
// empty away from Windows (each platform's folder has its own).
std::wstring WindowsErrorWords(unsigned long error);
