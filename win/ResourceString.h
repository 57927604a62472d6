#pragma once
// A string from the program's string table; empty when it is missing.
#include <windows.h>

#include <string>

#include "WinApp.h"

inline std::wstring LoadResourceString(UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0 the system hands out a pointer to the resource itself.
    const int length =
        ::LoadStringW(GetResourceInstance(), id, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || text == nullptr) return {};
    return std::wstring(text, static_cast<std::size_t>(length));
}
