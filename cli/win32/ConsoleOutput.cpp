#include "ConsoleOutput.h"

#include <algorithm>
#include <climits>
#include <string>

CConsoleOutput::CConsoleOutput(DWORD standardHandle)
    : m_handle(::GetStdHandle(standardHandle)), m_isConsole(false) {
    DWORD mode = 0;
    m_isConsole = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE &&
                  ::GetConsoleMode(m_handle, &mode) != FALSE;
}

void CConsoleOutput::Write(std::string_view utf8) const {
    if (m_handle == nullptr || m_handle == INVALID_HANDLE_VALUE || utf8.empty()) return;
    if (utf8.size() > INT_MAX) utf8 = utf8.substr(0, INT_MAX);
    if (!m_isConsole) {
        std::size_t done = 0;
        while (done < utf8.size()) {
            DWORD written = 0;
            const DWORD size = static_cast<DWORD>(utf8.size() - done);
            if (!::WriteFile(m_handle, utf8.data() + done, size, &written, nullptr) || written == 0)
                return;
            done += written;
        }
        return;
    }
    const int utf8Size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8Size, nullptr, 0);
    if (length <= 0) return;
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8Size, text.data(), length);
    // Windows 7's console refuses a single call above about 64 KB; pieces of 8192 characters
    // (16 KB) stay well below it. A piece never ends between the two halves of a surrogate pair.
    constexpr std::size_t kPiece = 8192;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t size = std::min(kPiece, text.size() - done);
        if (done + size < text.size() && IS_HIGH_SURROGATE(text[done + size - 1]) && size > 1)
            --size;
        DWORD written = 0;
        if (!::WriteConsoleW(m_handle, text.data() + done, static_cast<DWORD>(size), &written,
                             nullptr) ||
            written == 0)
            return;
        done += written;
    }
}
