#include "WorkerThread.h"

#include "UniqueWinResource.h"

bool StartWorkerThread(WorkerProc procedure, void* argument) {
    win::UniqueHandle thread(
        ::CreateThread(nullptr, 0, procedure, argument, CREATE_SUSPENDED, nullptr));
    if (!thread) return false;
    ::SetThreadPriority(thread.Get(), THREAD_PRIORITY_TIME_CRITICAL);
    if (::ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
        // It never ran a line of the procedure: ending it here leaves nothing half done.
        ::TerminateThread(thread.Get(), 1);
        return false;
    }
    return true;
}
