#include "PelvaroApp.h"

#include <windows.h>

#include <commctrl.h>

#include "LibrarySearch.h"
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

constexpr const wchar_t* kDialogElsewhereText =
    L"Pelvaro l\u00E4uft bereits, aber sein Fenster ist von hier aus nicht zu erreichen: in der "
    L"Sitzung eines anderen Benutzers oder mit anderen Rechten (z. B. als Administrator) "
    L"gestartet. Zwei Pelvaro-Programme zugleich w\u00FCrden sich die Wandler und COM-Ports "
    L"streitig machen.\n\n\u201EWiederholen\u201C, sobald es beendet ist; \u201EAbbrechen\u201C "
    L"beendet diesen Start.";

// A dialog that holds the lock may not have shown its window yet; it is given a moment.
bool ReachRunningDialog() {
    constexpr int kTries = 20;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (BringRunningDialogToFront()) return true;
        ::Sleep(100);
    }
    return false;
}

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
                // Without the lock two programs could write one converter at once: the user is
                // told why, and nothing is loaded or opened.
                ProgramTraceNote("instance.Lock", "", "failed");
                ::MessageBoxW(nullptr, lock.FailureText().c_str(), kConsoleWorkingCaption,
                              MB_OK | MB_ICONERROR | MB_TOPMOST);
                return false;
            case LockResult::HeldByDialog:
                if (ReachRunningDialog()) return false;
                // Ending without a word would leave the user wondering why nothing opened.
                if (::MessageBoxW(nullptr, kDialogElsewhereText, kConsoleWorkingCaption,
                                  MB_RETRYCANCEL | MB_ICONINFORMATION | MB_TOPMOST) != IDRETRY)
                    return false;
                break;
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
    LimitLibrarySearch();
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
