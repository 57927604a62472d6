#pragma once
// Starts a worker thread at time-critical priority: created suspended, given its priority, then
// resumed. The thread's handle is closed at once; the thread object goes when the procedure
// returns. False when the thread could not be started (it then runs nothing).
#include <windows.h>

using WorkerProc = DWORD(WINAPI*)(void* argument);

bool StartWorkerThread(WorkerProc procedure, void* argument);
