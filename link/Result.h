#pragma once
// Result codes in the HRESULT manner: 0 for success, E_FAIL for any failure; callers test for a
// negative value. On Windows they come from the system headers, elsewhere they are defined here
// with the same values so the portable core reads the same on both.
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
using HRESULT = std::int32_t;
#ifndef S_OK
#define S_OK static_cast<HRESULT>(0)
#endif
#ifndef E_FAIL
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#endif
#ifndef FAILED
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif
#endif

static_assert(sizeof(HRESULT) == 4, "result codes are signed 32-bit");
