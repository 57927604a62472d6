#include "PelvaroApp.h"

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>

#include "LibrarySearch.h"
#include "LinePlatform.h"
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

// How the start's turn at the converters went.
enum class LockTake {
    Taken,
    TakenFromAnEndedProgram,  // its last holder ended without giving it back
    Failed,                   // the lock could not be had at all
    Ended,                    // the running dialog was brought to the front, or the user gave up
};

// Takes the one-Pelvaro-at-a-time lock before anything is loaded or opened, asking the user to
// wait while another Pelvaro works.
LockTake TakeProgramLock(CProgramLock& lock) {
    for (;;) {
        switch (lock.Acquire(0)) {
            case LockResult::Acquired:
                return LockTake::Taken;
            case LockResult::AcquiredAbandoned:
                return LockTake::TakenFromAnEndedProgram;
            case LockResult::Failed:
                return LockTake::Failed;
            case LockResult::HeldByDialog:
                if (ReachRunningDialog()) return LockTake::Ended;
                // Ending without a word would leave the user wondering why nothing opened.
                if (::MessageBoxW(nullptr, kDialogElsewhereText, kConsoleWorkingCaption,
                                  MB_RETRYCANCEL | MB_ICONINFORMATION | MB_TOPMOST) != IDRETRY)
                    return LockTake::Ended;
                break;
            case LockResult::HeldByConsole:
            case LockResult::Interrupted:
                if (::MessageBoxW(nullptr, kConsoleWorkingText, kConsoleWorkingCaption,
                                  MB_RETRYCANCEL | MB_ICONINFORMATION | MB_TOPMOST) != IDRETRY)
                    return LockTake::Ended;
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

    // Read once, here: the rest of the program is handed the file, never the environment.
    const std::wstring tracePath = TraceFileFromEnvironment();
    CProgramLock lock;
    const LockTake taken = TakeProgramLock(lock);
    if (taken == LockTake::Ended) return FALSE;
    CProgramServices services(tracePath);
    if (taken == LockTake::Failed) {
        // Without the lock two programs could write one converter at once: the user is told
        // why, and nothing is loaded or opened.
        services.TraceNote("instance.Lock", "", "failed");
        ::MessageBoxW(nullptr, lock.FailureText().c_str(), kConsoleWorkingCaption,
                      MB_OK | MB_ICONERROR | MB_TOPMOST);
        return FALSE;
    }
    if (taken == LockTake::TakenFromAnEndedProgram)
        services.TraceNote("instance.Lock", "", "abandoned by a program that was ended");
    lock.MarkAsDialog();

    CWin32LinePlatform line(std::filesystem::path(services.Journal().Folder()));
    CPelvaroDlg dialog(services.Libraries(), services.Ports(), services.Journal(), &line);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // No message loop of our own: the process ends with the dialog.
    return FALSE;
}
