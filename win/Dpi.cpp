/*
 * Scales a pixel size by a window's DPI over 96, falling back from the window's own DPI to the
 * screen's and then to 96, so a failed query still gives a usable factor.
 */
#include "Dpi.h"

namespace {

constexpr int kDefaultDpi = USER_DEFAULT_SCREEN_DPI;

UINT WindowDpi(HWND window) {
    // Looked up at run time: Windows 7 and 8 lack it, and the program must start there.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        // Zero is the answer for an invalid window; the screen's DPI then stands in.
        if (dpi != 0) return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return kDefaultDpi;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

}  // namespace

int ScaleForWindowDpi(HWND window, int pixelsAt96Dpi) {
    // MulDiv multiplies in 64 bits and rounds to the nearest: 15 pixels at 120 DPI are 18.75, so
    // 19.
    return ::MulDiv(pixelsAt96Dpi, static_cast<int>(WindowDpi(window)), kDefaultDpi);
}
