#pragma once
// One running pelvaro.exe, started as its own process from a folder that holds it with the
// converter DLLs, for tests that drive it from outside by window messages.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "UniqueWinResource.h"

namespace testsupport {

// The folder of the running test program, with a trailing backslash.
std::wstring FolderOfThisProgram();

class ProgramProcess {
public:
    // Starts <folder>pelvaro.exe in that folder. A non-empty `benchPath` is put into
    // PELVARO_BENCH first; otherwise the program inherits the variable as it stands.
    explicit ProgramProcess(const std::wstring& folder, const std::wstring& benchPath = {});
    // Starts <folder><program> with `arguments` (may be empty) in that folder.
    ProgramProcess(const std::wstring& folder, const std::wstring& program,
                   const std::wstring& arguments, const std::wstring& benchPath);
    // Ends the program by force only if it is still running.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool Started() const { return static_cast<bool>(m_process); }
    DWORD ProcessId() const { return m_processId; }
    // The main dialog, once it exists (null after the wait's deadline).
    HWND Dialog() const;
    // A top-level dialog window with this caption, once it exists (e.g. a message box).
    HWND WaitForBox(const wchar_t* caption) const;
    bool HasExited() const;
    // The exit code once the process has ended within the deadline.
    std::optional<DWORD> WaitForExit(DWORD milliseconds = 60000) const;
    // Caption and texts of every dialog window of the program other than `dialog`.
    std::vector<std::wstring> OpenBoxTexts(HWND dialog) const;

private:
    win::UniqueHandle m_process;
    DWORD m_processId = 0;
};

}  // namespace testsupport
