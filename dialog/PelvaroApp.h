#pragma once
// The application object: opens the main dialog and ends the process when it closes.
#include "WinApp.h"

class CPelvaroApp : public CWinApp {
public:
    BOOL InitInstance() override;
};
