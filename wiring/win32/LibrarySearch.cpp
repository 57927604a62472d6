#include "LibrarySearch.h"

#include <windows.h>

bool LimitLibrarySearch() {
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return false;
    // GetProcAddress hands out a generic function pointer; the detour over void (*)() is the
    // cast the compiler accepts without a warning.
    const auto set = reinterpret_cast<SetDefaultDirectories>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    return set != nullptr &&
           set(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}
