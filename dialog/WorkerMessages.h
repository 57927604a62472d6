#pragma once
// Private window messages between the workers, the serial link and the main dialog. The begin
// and end messages carry 0 in both parameters.
#include <windows.h>

#include "PortOwner.h"  // WM_PORT_TRY, posted by the serial link

inline constexpr UINT WM_SCAN_BEGIN = WM_APP + 6;
inline constexpr UINT WM_SCAN_END = WM_APP + 7;
inline constexpr UINT WM_WRITE_BEGIN = WM_APP + 8;
inline constexpr UINT WM_WRITE_END = WM_APP + 9;
// Posted by the line's forwarder when it has ended a forwarding.
inline constexpr UINT WM_LINE_FORWARDED = WM_APP + 10;

static_assert(WM_PORT_TRY == 0x8002 && WM_SCAN_BEGIN == 0x8006 && WM_SCAN_END == 0x8007 &&
              WM_WRITE_BEGIN == 0x8008 && WM_WRITE_END == 0x8009);
