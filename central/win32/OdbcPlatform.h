#pragma once
// The ODBC headers of Windows (mingw-w64's), which need <windows.h> before them; SQLWCHAR is
// wchar_t, 16 bits.
#include <windows.h>

#include <sql.h>
#include <sqlext.h>
