#pragma once
// Where the stand-in libraries get their converters: the bench file named by PELVARO_BENCH,
// read anew whenever a scan begins, so tests can change it between scans.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "BenchFile.h"
#include "OpenComPorts.h"

struct StubBench {
    std::wstring path;
    std::string text;  // as read, so a write-back keeps what the setup does not describe
    BenchSetup setup;
};

inline constexpr const wchar_t* kBenchVariable = L"PELVARO_BENCH";
// Names the file in which the device simulator keeps the COM ports open now.
inline constexpr const wchar_t* kOpenPortsVariable = L"PELVARO_OPEN_PORTS";

// The bench, or a one-line error that names the file and the problem. Every error is also shown
// on stderr and to a debugger, once while it stays the same, prefixed with `libraryName`.
BenchResult<StubBench> LoadStubBench(std::wstring_view libraryName);

// Shows `message` on stderr and to a debugger, prefixed with `libraryName`.
void ReportStubProblem(std::wstring_view libraryName, const std::string& message);

// The COM ports open now, from the file PELVARO_OPEN_PORTS names; none without the variable, and
// none (said once, prefixed with `libraryName`) when the file cannot be read.
std::set<std::int32_t> LoadOpenComPorts(std::wstring_view libraryName);
