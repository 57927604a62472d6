// Entry point of a program built on CWinApp: its one application object exists already
// (static initialisation); hand it the instance and let it start.
#include <windows.h>

#include "WinApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    CWinApp* app = CWinApp::GetApp();
    if (app == nullptr) return 1;
    app->m_hInstance = instance;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
