#pragma once
// "pelvaro-cli protokoll": the journal's entries as a table or as JSON, oldest first.
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "JournalEntry.h"

inline constexpr int kJournalReportFormatVersion = 1;

// With `stations` (one per record, UTF-8) the line's journal: a station column, and `folder`
// names where it was read ("Linie" and the station's own name).
std::wstring JournalTable(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                          const std::wstring& folder,
                          const std::vector<std::string>* stations = nullptr);
std::string JournalJson(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                        const std::wstring& folder,
                        const std::vector<std::string>* stations = nullptr);
