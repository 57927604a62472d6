/*
 * Keeps a named mutex as the program lock and finds or calls up the dialog that is running. The
 * constructor only opens the mutex and notes a refusal; Acquire then waits for ownership, and the
 * destructor gives it back. A dialog shows itself in two independent ways: a second mutex name,
 * which Acquire checks to tell who is in the way, and a window property, by which another process
 * finds the window to post to.
 */
#include "ProgramLock.h"

#include <atomic>
#include <utility>

#include "MachineMutex.h"
#include "Win32NamedMutexCalls.h"

namespace {

std::atomic<bool> g_markedAsDialog{false};

BOOL CALLBACK FindMarkedWindow(HWND window, LPARAM found) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    // Windows of this process are skipped, so a dialog never finds itself.
    if (processId != ::GetCurrentProcessId() &&
        ::GetPropW(window, kMainWindowProperty) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        // Ends the enumeration at the first match. EnumWindows then returns FALSE as well, so its
        // result cannot tell a find from a failure and FindRunningDialog goes by the handle
        // instead.
        return FALSE;
    }
    return TRUE;
}

MachineMutexOpening WaitableMutex(const std::wstring& name) {
    CWin32NamedMutexCalls calls;
    return OpenMachineMutex(calls, name);
}

// The system's words for an error, in the user's language; empty when it has none.
std::wstring SystemWords(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words(text != nullptr ? text : L"", text != nullptr ? length : 0);
    if (text != nullptr) ::LocalFree(text);
    // System messages end with a line break, often after a full stop; FailureText sets the words
    // inside a bracket, so both are cut off.
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                              words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    return words;
}

// Looked for by the rule its holder made it by, so a dialog of another user or one run as
// administrator is found as well.
bool DialogIsRunning(const std::wstring& markName) {
    CWin32NamedMutexCalls calls;
    return MachineMutexExists(calls, markName);
}

}  // namespace

CProgramLock::CProgramLock(ProgramLockNames names) : m_names(std::move(names)) {
    const MachineMutexOpening opening = WaitableMutex(m_names.lock);
    m_mutex.Reset(opening.mutex);
    m_refusedName = opening.refusedName;
    m_refusedError = opening.error;
}

CProgramLock::~CProgramLock() {
    // Only the thread that owns a mutex can release it, so the object must be destroyed on the
    // thread that called Acquire.
    if (m_owned) ::ReleaseMutex(m_mutex.Get());
}

LockResult CProgramLock::Acquire(std::uint32_t milliseconds, const std::function<bool()>& stop) {
    if (!m_mutex) return LockResult::Failed;
    constexpr DWORD kSlice = 50;
    for (std::uint64_t waited = 0;; waited += kSlice) {
        // Waits in whole slices, then tries once more without waiting: 120 ms gives slices at 0,
        // 50 and 100 and the last try at 150; 0 ms goes straight to the last try.
        const DWORD slice = waited >= milliseconds ? 0 : kSlice;
        switch (::WaitForSingleObject(m_mutex.Get(), slice)) {
            case WAIT_OBJECT_0:
                m_owned = true;
                return LockResult::Acquired;
            case WAIT_ABANDONED:
                m_owned = true;
                return LockResult::AcquiredAbandoned;
            case WAIT_TIMEOUT:
                break;
            default:
                return LockResult::Failed;
        }
        if (slice == 0)
            return DialogIsRunning(m_names.dialogMark) ? LockResult::HeldByDialog
                                                       : LockResult::HeldByConsole;
        if (stop && stop()) return LockResult::Interrupted;
    }
}

void CProgramLock::MarkAsDialog() {
    // The mark is not waited on: the open handle keeps the name in existence, and that is what
    // DialogIsRunning looks for.
    m_dialogMark.Reset(WaitableMutex(m_names.dialogMark).mutex);
    g_markedAsDialog.store(true);
}

std::wstring CProgramLock::FailureText() const {
    std::wstring text = L"Die Sperre " + m_refusedName +
                        L", mit der immer nur ein Pelvaro-Programm zugleich an den Wandlern "
                        L"arbeitet, l\u00E4sst sich weder \u00F6ffnen noch anlegen (Fehler " +
                        std::to_wstring(m_refusedError);
    const std::wstring words = SystemWords(m_refusedError);
    if (!words.empty()) text += L": " + words;
    text +=
        L"). Ein Programm eines anderen Benutzers oder ein anderes Objekt belegt diesen Namen. "
        L"Ohne die Sperre k\u00F6nnten zwei Pelvaro-Programme zugleich mit den Wandlern arbeiten; "
        L"es wurde nichts geladen oder ge\u00F6ffnet.";
    return text;
}

bool ThisProcessIsTheMarkedDialog() {
    return g_markedAsDialog.load();
}

HWND FindRunningDialog() {
    HWND found = nullptr;
    ::EnumWindows(FindMarkedWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool BringRunningDialogToFront() {
    const HWND dialog = FindRunningDialog();
    if (dialog == nullptr) return false;
    DWORD processId = 0;
    ::GetWindowThreadProcessId(dialog, &processId);
    // We were just started by the user and may hand the foreground on.
    ::AllowSetForegroundWindow(processId);
    // The same string registers as the same message number in both processes; posting does not
    // wait for the dialog to react.
    return ::PostMessageW(dialog, ::RegisterWindowMessageW(kBringToFrontMessage), 0, 0) != FALSE;
}
