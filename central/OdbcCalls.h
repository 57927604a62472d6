#pragma once
// What the ODBC layer's files share inside central/: text in the W functions' form and the
// failure a call left on its handle.
#include <string>
#include <string_view>
#include <vector>

#include "OdbcFailure.h"
#include "OdbcHandle.h"
#include "OdbcPlatform.h"

// UTF-8 as a null-terminated SQLWCHAR buffer.
std::vector<SQLWCHAR> OdbcTextOf(std::string_view utf8);
// `length` SQLWCHARs as UTF-8.
std::string Utf8OfOdbcText(const SQLWCHAR* text, std::size_t length);

inline bool Succeeded(SQLRETURN result) {
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}

// The diagnostics the driver left on the handle: the first record's SQLSTATE and native error,
// the messages of all of them, secrets removed.
OdbcFailure FailureOf(OdbcStep step, const OdbcHandle& handle);
// A failure with no handle to ask (its allocation failed).
OdbcFailure FailureWithoutDiagnostics(OdbcStep step);
