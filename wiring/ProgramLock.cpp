/*
 * Admits one program at a time by a named mutex and tells a waiting one whether the dialog is
 * running. When Acquire runs out of time, it looks for the second mutex that MarkAsDialog creates.
 * The dialog's window is found separately, by a property set on it. A mutex belongs to the thread
 * that acquired it, so the lock must be destroyed on the thread that called Acquire.
 */
#include "ProgramLock.h"

#include <atomic>
#include <string>

namespace {

std::atomic<bool> g_markedAsDialog{false};

// Tries the Global namespace first; a session that may not create objects there (older
// Windows without the right, or a locked-down terminal server) falls back to its own.
HANDLE CreateNamedMutex(const wchar_t* name, bool initiallyOwned) {
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        const std::wstring fullName = std::wstring(space) + name;
        const HANDLE mutex =
            ::CreateMutexW(nullptr, initiallyOwned ? TRUE : FALSE, fullName.c_str());
        // An existing mutex gives a handle too, so success here does not mean that the name was
        // free.
        if (mutex != nullptr) return mutex;
        if (::GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
    }
    return nullptr;
}

bool DialogIsRunning() {
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        const std::wstring fullName = std::wstring(space) + kDialogMarkName;
        // The mark's existence is the whole signal and nobody waits on it. Windows removes it with
        // its last handle, so a dialog that crashed leaves no mark behind.
        const HANDLE mark = ::OpenMutexW(SYNCHRONIZE, FALSE, fullName.c_str());
        if (mark != nullptr) {
            ::CloseHandle(mark);
            return true;
        }
    }
    return false;
}

BOOL CALLBACK FindMarkedWindow(HWND window, LPARAM found) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    // Windows of this process are passed over, so a dialog does not find itself.
    if (processId != ::GetCurrentProcessId() &&
        ::GetPropW(window, kMainWindowProperty) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

CProgramLock::CProgramLock() : m_mutex(CreateNamedMutex(kProgramLockName, false)) {}

CProgramLock::~CProgramLock() {
    if (m_owned) ::ReleaseMutex(m_mutex.Get());
}

LockResult CProgramLock::Acquire(std::uint32_t milliseconds, const std::function<bool()>& stop) {
    if (!m_mutex) return LockResult::Failed;
    constexpr DWORD kSlice = 50;
    for (std::uint64_t waited = 0;; waited += kSlice) {
        // For 120 ms the waits are 50, 50, 50 and then 0: the time is rounded up to whole slices
        // and the last try does not block. With 0 there is just that one try.
        const DWORD slice = waited >= milliseconds ? 0 : kSlice;
        switch (::WaitForSingleObject(m_mutex.Get(), slice)) {
            case WAIT_OBJECT_0:
                m_owned = true;
                return LockResult::Acquired;
            // The last owner ended without releasing it. The mutex is ours all the same and must
            // be released, but what it protects may have been left half done.
            case WAIT_ABANDONED:
                m_owned = true;
                return LockResult::AcquiredAbandoned;
            case WAIT_TIMEOUT:
                break;
            default:
                return LockResult::Failed;
        }
        if (slice == 0)
            return DialogIsRunning() ? LockResult::HeldByDialog : LockResult::HeldByConsole;
        if (stop && stop()) return LockResult::Interrupted;
    }
}

void CProgramLock::MarkAsDialog() {
    m_dialogMark.Reset(CreateNamedMutex(kDialogMarkName, false));
    g_markedAsDialog.store(true);
}

bool ThisProcessIsTheMarkedDialog() {
    return g_markedAsDialog.load();
}

HWND FindRunningDialog() {
    HWND found = nullptr;
    ::EnumWindows(FindMarkedWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The message is posted, not sent, so a dialog that hangs cannot block this program. The right to
// the foreground is granted first, since the dialog needs it by the time it handles the message.
void BringRunningDialogToFront() {
    const HWND dialog = FindRunningDialog();
    if (dialog == nullptr) return;
    DWORD processId = 0;
    ::GetWindowThreadProcessId(dialog, &processId);
    // We were just started by the user and may hand the foreground on.
    ::AllowSetForegroundWindow(processId);
    ::PostMessageW(dialog, ::RegisterWindowMessageW(kBringToFrontMessage), 0, 0);
}
