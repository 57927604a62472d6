#pragma once
// The program is per-monitor DPI aware: dialog templates scale by themselves (dialog units),
// sizes given in pixels must be scaled by the code that sets them.
#include <windows.h>

// `pixelsAt96Dpi` at the DPI of `window`: GetDpiForWindow where Windows has it (Windows 10,
// version 1607 and later), else the screen's logical DPI. Unchanged at 96 DPI.
int ScaleForWindowDpi(HWND window, int pixelsAt96Dpi);
