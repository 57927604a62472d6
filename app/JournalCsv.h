#pragma once
// The journal as a CSV file for a spreadsheet: UTF-8 with a byte order mark, semicolons between
// cells, CRLF after each row, every cell holding text in double quotes; a header row, then one row
// per entry with every field of its three records (as read, as written, as read back), outside
// text guarded against being taken for a formula (docs/cli.md). The dialog's "Speichern unter…"
// and "pelvaro-cli protokoll --csv" write exactly this.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiCodec.h"
#include "JournalEntry.h"

// Hands the file to `write` in pieces (the byte order mark and header first, then a row at a
// time), so a journal of any size is never held whole as text. With `stations` (one per record,
// UTF-8: the line's journal) a first column "Station" names the station that wrote each entry.
void WriteJournalCsv(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                     const std::function<void(std::string_view)>& write,
                     const std::vector<std::string>* stations = nullptr);
