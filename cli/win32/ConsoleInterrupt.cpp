#include "ConsoleInterrupt.h"

#include "Report.h"

namespace {

// One per process: the handler is a plain function the system calls on a thread of its own.
std::atomic<bool> g_interrupted{false};
HANDLE g_finished = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    g_interrupted.store(true);
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Returning would let Windows end the process with a code of its own, racing the
            // main thread's return: wait for the report, then end it ourselves with "interrupted"
            // (Windows gives up waiting after its own time-out).
            if (g_finished != nullptr) ::WaitForSingleObject(g_finished, INFINITE);
            ::ExitProcess(kExitInterrupted);
        default:
            return FALSE;
    }
}

}  // namespace

CConsoleInterrupt::CConsoleInterrupt() {
    g_finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

CConsoleInterrupt::~CConsoleInterrupt() {
    Finished();
}

const std::atomic<bool>& CConsoleInterrupt::Flag() const {
    return g_interrupted;
}

void CConsoleInterrupt::Finished() {
    if (g_finished != nullptr) ::SetEvent(g_finished);
}
