#include "PelvaroApp.h"

#include <windows.h>

#include <commctrl.h>

#include "PelvaroDlg.h"
#include "ProgramLock.h"
#include "ProgramServices.h"

namespace {

// Not "Pelvaro" alone: that is the main dialog's caption.
constexpr const wchar_t* kConsoleWorkingCaption = L"Pelvaro \u2013 Wandler belegt";
constexpr const wchar_t* kConsoleWorkingText =
    L"Das Konsolenprogramm pelvaro-cli arbeitet gerade mit den Wandlern. Zwei Pelvaro-Programme "
    L"zugleich w\u00FCrden sich die Wandler und COM-Ports streitig machen.\n\n"
    L"\u201EWiederholen\u201C, sobald es fertig ist; \u201EAbbrechen\u201C beendet Pelvaro.";

// Takes the one-Pelvaro-at-a-time lock before anything is loaded or opened. False: this start
// ends here (the running dialog was brought to the front, or the user gave up waiting).
bool TakeProgramLock(CProgramLock& lock) {
    for (;;) {
        switch (lock.Acquire(0)) {
            case LockResult::Acquired:
                return true;
            case LockResult::AcquiredAbandoned:
                ProgramTraceNote("instance.Lock", "", "abandoned by a program that was ended");
                return true;
            case LockResult::Failed:
                // No lock to be had at all: working is better than refusing to.
                ProgramTraceNote("instance.Lock", "", "failed");
                return true;
            case LockResult::HeldByDialog:
                BringRunningDialogToFront();
                return false;
            case LockResult::HeldByConsole:
            case LockResult::Interrupted:
                if (::MessageBoxW(nullptr, kConsoleWorkingText, kConsoleWorkingCaption,
                                  MB_RETRYCANCEL | MB_ICONINFORMATION | MB_TOPMOST) != IDRETRY)
                    return false;
                break;
        }
    }
}

}  // namespace

static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);

BOOL CPelvaroApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    EnableControlContainer();
    SetRegistryKey(L"Vom lokalen Anwendungs-Assistenten generierte Anwendungen");

    CProgramLock lock;
    if (!TakeProgramLock(lock)) return FALSE;
    lock.MarkAsDialog();

    CPelvaroDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // No message loop of our own: the process ends with the dialog.
    return FALSE;
}
