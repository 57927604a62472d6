// A hand-written D2XX substitute of the kind known under Wine: every function the program calls,
// but FT_GetComPortNumber at ordinal 79 and another function at 80. It counts every call made to
// it, so a test can tell that the loader called none.
#include <windows.h>

namespace {
LONG calls = 0;
}

extern "C" {
ULONG WINAPI FT_Open(int, void**) {
    InterlockedIncrement(&calls);
    return 2;
}
ULONG WINAPI FT_Close(void*) {
    InterlockedIncrement(&calls);
    return 1;
}
ULONG WINAPI FT_EE_Program(void*, void*) {
    InterlockedIncrement(&calls);
    return 1;
}
ULONG WINAPI FT_EE_Read(void*, void*) {
    InterlockedIncrement(&calls);
    return 1;
}
ULONG WINAPI FT_GetComPortNumber(void*, LONG*) {
    InterlockedIncrement(&calls);
    return 1;
}
ULONG WINAPI SubstituteOther(void*, void*) {
    InterlockedIncrement(&calls);
    return 1;
}
LONG WINAPI SubstituteCalls() {
    return calls;
}
}
