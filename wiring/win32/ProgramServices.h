#pragma once
// What both programs (the dialog and pelvaro-cli) work with while they run: the vendor's
// converter libraries, the system's COM ports and the user's journal in
// %LOCALAPPDATA%\Pelvaro\Protokoll. Each program's entry point makes one and hands it down.
// When the trace file it is given can be written, libraries and ports are traced to it (for
// support); otherwise the program runs untraced.
#include <string>

#include "AssembledServices.h"

class CProgramServices final : public CAssembledServices {
public:
    // An empty `tracePath`, or a file that cannot be opened, leaves everything untraced.
    explicit CProgramServices(const std::wstring& tracePath);
};

// The trace file the environment variable PELVARO_TRACE names; empty without it.
std::wstring TraceFileFromEnvironment();
