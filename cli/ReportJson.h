#pragma once
// The report as JSON (UTF-8), format described in docs/cli.md; "formatVersion" changes whenever
// a key changes meaning or goes away.
#include <string>

#include "Report.h"

inline constexpr int kReportFormatVersion = 1;

std::string ReportJson(const RunReport& report);
