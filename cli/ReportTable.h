#pragma once
// The report as text for a person: for "liste" the dialog's list as a table, for "setzen" one
// block per converter with what was read, written and read back, and the outcome.
#include <string>

#include "Report.h"

std::wstring ReportTable(const RunReport& report);
