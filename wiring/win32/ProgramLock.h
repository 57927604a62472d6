#pragma once
// One Pelvaro at a time on a PC: both programs hold one named mutex from before their first
// library load or port open until they end, since two of them would fight over the same
// converters and COM ports. The dialog program also holds a second name, so a second start can
// tell whether the dialog or the console program is working.
//
// Names: "Global\Pelvaro-Wandler" and "Global\Pelvaro-Dialog", machine-wide since the converters
// belong to the PC, not to one user session. Every user may wait on them, so neither another
// user's session nor a start with or without administrator rights gets past them. A Global name
// that exists but is refused to us fails the lock with words that name it; "Local\" (this
// session) only where the Global namespace itself is closed to us (MachineMutex.h).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "UniqueWinResource.h"

inline constexpr const wchar_t* kProgramLockName = L"Pelvaro-Wandler";
inline constexpr const wchar_t* kDialogMarkName = L"Pelvaro-Dialog";

// The two names without namespace; tests give their own, so they run beside a Pelvaro.
struct ProgramLockNames {
    std::wstring lock = kProgramLockName;
    std::wstring dialogMark = kDialogMarkName;
};

// The window message a second pelvaro.exe posts to the running dialog: come to the front.
inline constexpr const wchar_t* kBringToFrontMessage = L"Pelvaro.InDenVordergrund";
// The window property that marks the running dialog, so a second start finds it.
inline constexpr const wchar_t* kMainWindowProperty = L"Pelvaro.Hauptfenster";

enum class LockResult {
    Acquired,
    AcquiredAbandoned,  // its holder was killed: the lock is ours all the same
    HeldByDialog,
    HeldByConsole,
    Interrupted,
    Failed,  // no mutex to be had: FailureText() says why
};

class CProgramLock {
public:
    explicit CProgramLock(ProgramLockNames names = {});
    ~CProgramLock();
    CProgramLock(const CProgramLock&) = delete;
    CProgramLock& operator=(const CProgramLock&) = delete;

    // Waits up to `milliseconds` (0: only tries) for the lock; `stop` is asked every 50 ms and
    // ends the wait with Interrupted when it says so.
    LockResult Acquire(std::uint32_t milliseconds, const std::function<bool()>& stop = {});
    // The dialog program marks itself once it holds the lock.
    void MarkAsDialog();

    // After Failed: in German, the name Windows refused and its words for why.
    std::wstring FailureText() const;

private:
    ProgramLockNames m_names;
    std::wstring m_refusedName;
    DWORD m_refusedError = 0;
    win::UniqueHandle m_mutex;
    win::UniqueHandle m_dialogMark;
    bool m_owned = false;
};

// True once this process has marked itself as the dialog program: only then does its dialog
// carry the window property a second start looks for (dialogs of tests do not).
bool ThisProcessIsTheMarkedDialog();

// The running dialog of another pelvaro.exe, or null.
HWND FindRunningDialog();
// Asks the running dialog to come to the front (restored if minimised) and allows it to. False
// when no such window is on this desktop or Windows refused the message (a dialog in another
// user's session, or one with higher rights).
bool BringRunningDialogToFront();
