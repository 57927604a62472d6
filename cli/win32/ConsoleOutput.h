#pragma once
// Standard output or standard error of the console program. A console window gets the text as
// UTF-16 (WriteConsoleW), so umlauts show whatever its code page; a file or pipe gets UTF-8.
#include <windows.h>

#include <string_view>

class CConsoleOutput {
public:
    // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    explicit CConsoleOutput(DWORD standardHandle);
    void Write(std::string_view utf8) const;

private:
    HANDLE m_handle;
    bool m_isConsole;
};
