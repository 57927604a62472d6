#pragma once
// unixODBC's headers; its SQLWCHAR is 16 bits as on Windows, so both builds speak UTF-16 to the
// W functions.
#include <sql.h>
#include <sqlext.h>
