#pragma once
// Ctrl+C, Ctrl+Break and a closing console set the interruption flag instead of ending the
// process: the workflows finish the converter in hand (never cut mid-write), every opened port
// gets its farewell, and the report is written. For a closing console Windows ends the process
// once the handler returns, so the handler waits until the program says it is done.
#include <windows.h>

#include <atomic>

class CConsoleInterrupt {
public:
    CConsoleInterrupt();
    ~CConsoleInterrupt();
    CConsoleInterrupt(const CConsoleInterrupt&) = delete;
    CConsoleInterrupt& operator=(const CConsoleInterrupt&) = delete;

    const std::atomic<bool>& Flag() const;
    // The report is out: a waiting close handler may let the process go.
    void Finished();
};
