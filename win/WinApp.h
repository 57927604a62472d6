#pragma once
// The application object: exactly one per process, constructed during static initialisation.
// The program's entry point hands control to its InitInstance.
#include <windows.h>

class CWnd;

class CWinApp {
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    // The one application object, or null before its construction.
    static CWinApp* GetApp();

    // Start-up: true keeps the process in Run's message loop, false ends it at once.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // This program hosts no ActiveX controls: nothing to prepare.
    void EnableControlContainer() {}
    // Nothing is stored under this key, so nothing is kept of it: the program's one setting, the
    // folder the journal's CSV was saved to last, lives under its own key (dialog/CsvFile).
    void SetRegistryKey(const wchar_t* /*companyName*/) {}

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
};

// Resources live in the program's own image (the test programs carry a copy of them too).
HINSTANCE GetResourceInstance();
