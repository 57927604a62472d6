#pragma once
// The journal's lines: one JSON object each, UTF-8, format version kJournalFormatVersion
// (docs/journal.md). Strings of the EEPROM are kept as their bytes in hex, so any byte a
// converter held comes back exactly.
#include <optional>
#include <string>
#include <variant>

#include "JournalEntry.h"

inline constexpr int kJournalFormatVersion = 1;

std::string EntryLine(const JournalEntry& entry);
std::string OutcomeLine(const JournalOutcomeLine& outcome);

// One line read back; nothing for a line that is not a whole line of this format (cut off,
// damaged, of a later format version, or with a value out of its field's range).
using JournalLine = std::variant<JournalEntry, JournalOutcomeLine>;
std::optional<JournalLine> ParseJournalLine(const std::string& line);
