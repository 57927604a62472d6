#pragma once
// Where the one-at-a-time lock's names live: machine-wide ("Global\") wherever the name can be
// created or opened there, since the converters belong to the PC and not to one session. A Global
// name that exists but is refused to us is said, not replaced: a session's own ("Local\") name is
// another mutex, and two Pelvaros would then run at once. "Local\" only where Windows refuses to
// create the Global name and it is not there to be opened either.
#include <cstdint>
#include <string>
#include <string_view>

#include "NamedMutexCalls.h"

// How often a name found and then gone again is tried anew before giving up on "Global\".
inline constexpr int kGlobalMutexRounds = 3;

// What the rule found for a name.
struct MachineMutexOpening {
    NamedMutex mutex = nullptr;  // null: none to be had
    // When there is none: the full name Windows refused (the Global one where it exists but can
    // be neither opened nor created, else the Local one) and the system error of that refusal.
    std::wstring refusedName;
    std::uint32_t error = 0;
};

// The mutex `name` (without namespace) by that rule.
MachineMutexOpening OpenMachineMutex(INamedMutexCalls& calls, std::wstring_view name);
// Whether a program holds the mutex `name` by the same rule, in either namespace.
bool MachineMutexExists(INamedMutexCalls& calls, std::wstring_view name);
