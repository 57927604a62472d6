// A D2XX library with a hole: open, close and read, but no FT_EE_Program.
#include <windows.h>

extern "C" {
ULONG WINAPI FT_Open(int, void**) {
    return 2;
}
ULONG WINAPI FT_Close(void*) {
    return 1;
}
ULONG WINAPI FT_EE_Read(void*, void*) {
    return 1;
}
ULONG WINAPI FT_GetComPortNumber(void*, LONG*) {
    return 1;
}
}
