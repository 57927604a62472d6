/*
 * Decodes bytes in the thread's ANSI code page with two calls, one to measure and one to fill;
 * empty, oversized or unconvertible input gives an empty string.
 */
#include "Win32AnsiCodec.h"

#include <windows.h>

#include <climits>

std::wstring CWin32AnsiCodec::Decode(std::string_view bytes) const {
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int byteCount = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), byteCount, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), byteCount, text.data(), length);
    return text;
}
