/*
 * Starts a child process, finds its windows from outside and sees that it is gone at the end. Both
 * constructors end in the same CreateProcessW call, which fills the process handle and id. Waits
 * and the exit code go through the handle, window searches through the id. If the start fails, the
 * handle stays empty, so a test asks Started() or checks a window before relying on the rest.
 */
#include "ProgramProcess.h"

#include "WindowQueries.h"

namespace testsupport {

std::wstring FolderOfThisProgram() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // The + 1 keeps the separator, so a file name can be appended directly; with no separator at
    // all, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

ProgramProcess::ProgramProcess(const std::wstring& folder, const std::wstring& benchPath)
    : ProgramProcess(folder, L"pelvaro.exe", L"", benchPath) {}

ProgramProcess::ProgramProcess(const std::wstring& folder, const std::wstring& program,
                               const std::wstring& arguments, const std::wstring& benchPath) {
    // Set in this process because the child inherits its environment; it stays set for later
    // children.
    if (!benchPath.empty()) ::SetEnvironmentVariableW(L"PELVARO_BENCH", benchPath.c_str());
    std::wstring commandLine = L"\"" + folder + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         folder.c_str(), &startup, &process)) {
        m_process.Reset(process.hProcess);
        ::CloseHandle(process.hThread);
        m_processId = process.dwProcessId;
    }
}

ProgramProcess::~ProgramProcess() {
    // A wait of 0 just asks for the state. Termination is asynchronous, hence the second wait.
    if (m_process && ::WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_process.Get(), 99);
        ::WaitForSingleObject(m_process.Get(), 60000);
    }
}

HWND ProgramProcess::Dialog() const {
    return WaitForBox(L"Pelvaro");
}

HWND ProgramProcess::WaitForBox(const wchar_t* caption) const {
    HWND found = nullptr;
    WaitUntil([&] {
        const auto windows = TopLevelWindows(m_processId, L"#32770", caption);
        found = windows.empty() ? nullptr : windows.front();
        return found != nullptr;
    });
    return found;
}

bool ProgramProcess::HasExited() const {
    return ::WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0;
}

std::optional<DWORD> ProgramProcess::WaitForExit(DWORD milliseconds) const {
    // Asking for the code of a running process would yield STILL_ACTIVE (259), which looks like an
    // exit code.
    if (::WaitForSingleObject(m_process.Get(), milliseconds) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.Get(), &code);
    return code;
}

std::vector<std::wstring> ProgramProcess::OpenBoxTexts(HWND dialog) const {
    std::vector<std::wstring> texts;
    for (HWND window : TopLevelWindows(m_processId, L"#32770")) {
        // With a null `dialog` nothing is skipped.
        if (window == dialog) continue;
        texts.push_back(WindowText(window));
        for (const std::wstring& text : ChildTexts(window)) texts.push_back(text);
    }
    return texts;
}

}  // namespace testsupport
