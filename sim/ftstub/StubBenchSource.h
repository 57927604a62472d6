#pragma once
// Where the stand-in libraries get their converters: the bench file named by PELVARO_BENCH,
// read anew whenever a scan begins, so tests can change it between scans.
#include <string>
#include <string_view>

#include "BenchFile.h"

struct StubBench {
    std::wstring path;
    std::string text;  // as read, so a write-back keeps what the setup does not describe
    BenchSetup setup;
};

inline constexpr const wchar_t* kBenchVariable = L"PELVARO_BENCH";

// The bench, or a one-line error that names the file and the problem. Every error is also shown
// on stderr and to a debugger, once while it stays the same, prefixed with `libraryName`.
BenchResult<StubBench> LoadStubBench(std::wstring_view libraryName);

// Shows `message` on stderr and to a debugger, prefixed with `libraryName`.
void ReportStubProblem(std::wstring_view libraryName, const std::string& message);
