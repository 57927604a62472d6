#include "PelvaroApp.h"

#include <windows.h>

#include <commctrl.h>

#include "PelvaroDlg.h"

static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);

BOOL CPelvaroApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    EnableControlContainer();
    SetRegistryKey(L"Vom lokalen Anwendungs-Assistenten generierte Anwendungen");

    CPelvaroDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // No message loop of our own: the process ends with the dialog.
    return FALSE;
}
