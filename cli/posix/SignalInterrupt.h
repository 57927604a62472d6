#pragma once
// Ctrl+C (SIGINT), SIGTERM and a closed terminal (SIGHUP) set the interruption flag instead of
// ending the process: the workflows finish the converter in hand (never cut mid-write), every
// opened port gets its farewell, and the report is written. A closed pipe on standard output
// fails the write instead of ending the process.
#include <atomic>

class CSignalInterrupt {
public:
    CSignalInterrupt();
    CSignalInterrupt(const CSignalInterrupt&) = delete;
    CSignalInterrupt& operator=(const CSignalInterrupt&) = delete;

    const std::atomic<bool>& Flag() const;
};
