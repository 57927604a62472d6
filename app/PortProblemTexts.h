#pragma once
// The words people read for a port call that failed: in the console report, its JSON and the
// support trace. Mostly the system's own; where the driver knows what the user can do about it,
// that instead.
#include <string>

#include "OpeningOutcome.h"
#include "PortDriver.h"

// The words for a failure of `fault` whose system error the system words as `systemWords`.
std::wstring PortFailureWords(PortFault fault, const std::wstring& systemWords);

// The words for the system error that ended an opening; empty where none did or the system has
// no words for it.
std::wstring SystemErrorWords(const OpeningOutcome& outcome);
