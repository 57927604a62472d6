/*
 * Converts between UTF-16 and the calling thread's ANSI code page, with one call to measure and a
 * second to fill the buffer. Decode returns an empty string for failure as well as for empty
 * input, while Encode reports failure by false and then leaves bytes empty.
 */
#include "Win32AnsiCodec.h"

#include <windows.h>

#include <climits>

std::wstring CWin32AnsiCodec::Decode(std::string_view bytes) const {
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int byteCount = static_cast<int>(bytes.size());
    // With an explicit byte count the result has no terminator, so length is exactly the size of
    // the text.
    const int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), byteCount, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), byteCount, text.data(), length);
    return text;
}

bool CWin32AnsiCodec::Encode(std::wstring_view text, std::string& bytes) const {
    bytes.clear();
    if (text.empty()) return true;
    // Leaves room for four bytes per UTF-16 unit, so the encoded length still fits an int.
    if (text.size() > INT_MAX / 4) return false;
    const int charCount = static_cast<int>(text.size());
    // Best-fit mapping would turn, say, an unknown letter into a look-alike; refuse instead.
    BOOL usedDefault = FALSE;
    int length = ::WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text.data(), charCount,
                                       nullptr, 0, nullptr, &usedDefault);
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL* usedDefaultOut = &usedDefault;
    if (length <= 0 && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        // A UTF-8 thread code page takes neither flag nor default character: it can say every
        // character, and reports broken text by failing.
        flags = WC_ERR_INVALID_CHARS;
        usedDefaultOut = nullptr;
        length = ::WideCharToMultiByte(CP_THREAD_ACP, flags, text.data(), charCount, nullptr, 0,
                                       nullptr, nullptr);
    }
    // The measuring call already tells whether a character was replaced, so such text is refused
    // before anything is written. On the UTF-8 path usedDefault stays FALSE and only the length
    // decides.
    if (length <= 0 || usedDefault) return false;
    bytes.assign(static_cast<std::size_t>(length), '\0');
    const int written = ::WideCharToMultiByte(CP_THREAD_ACP, flags, text.data(), charCount,
                                              bytes.data(), length, nullptr, usedDefaultOut);
    if (written != length || usedDefault) {
        bytes.clear();
        return false;
    }
    return true;
}
