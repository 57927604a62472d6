#pragma once
// Where the one-at-a-time lock's names live: machine-wide ("Global\") wherever the name can be
// created or opened there, since the converters belong to the PC and not to one session; the
// session's own ("Local\") only where Windows refuses both.
#include <string_view>

#include "NamedMutexCalls.h"

// How often a name found and then gone again is tried anew before giving up on "Global\".
inline constexpr int kGlobalMutexRounds = 3;

// The mutex `name` (without namespace) by that rule, or null where neither namespace gives it.
NamedMutex OpenMachineMutex(INamedMutexCalls& calls, std::wstring_view name);
// Whether a program holds the mutex `name` by the same rule, in either namespace.
bool MachineMutexExists(INamedMutexCalls& calls, std::wstring_view name);
