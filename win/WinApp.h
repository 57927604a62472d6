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
    // The program keeps no settings: the name is remembered, the registry is never touched.
    void SetRegistryKey(const wchar_t* companyName) { m_pszRegistryKey = companyName; }
    const wchar_t* GetRegistryKey() const { return m_pszRegistryKey; }

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    const wchar_t* m_pszRegistryKey = nullptr;
};

// Resources live in the program's own image (the test programs carry a copy of them too).
HINSTANCE GetResourceInstance();
