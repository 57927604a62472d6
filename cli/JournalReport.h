#pragma once
// "pelvaro-cli protokoll": the journal's entries as a table or as JSON, oldest first.
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "JournalEntry.h"

inline constexpr int kJournalReportFormatVersion = 1;

// Entries whose serial number before or after is one of `serials` (8-bit); all when empty.
std::vector<JournalRecord> FilterJournal(const std::vector<JournalRecord>& records,
                                         const std::vector<std::string>& serials);

std::wstring JournalTable(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                          const std::wstring& folder);
std::string JournalJson(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                        const std::wstring& folder);
