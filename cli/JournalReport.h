#pragma once
// "pelvaro-cli protokoll": the journal's entries as a table or as JSON, oldest first.
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "JournalEntry.h"

inline constexpr int kJournalReportFormatVersion = 1;

std::wstring JournalTable(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                          const std::wstring& folder);
std::string JournalJson(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                        const std::wstring& folder);
