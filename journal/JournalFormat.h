#pragma once
// The journal's lines: one JSON object each, UTF-8, written in format version
// kJournalFormatVersion and read in it and every earlier one (docs/journal.md). A record comes
// back byte for byte: format 1 kept each string's bytes in hex and every field by name, formats 2
// to 4 keep a record's bytes once and the records derived from it as the fields that differ.
// Formats 3 and 4 name the converter's port ("port": "COM7"), where 1 and 2 gave COMn's n.
// Format 4 keeps the FT232R's fields of our own record; formats 1 to 3 kept every field of the
// vendor's record, of which the reader keeps the FT232R's.
#include <optional>
#include <string>
#include <variant>

#include "JournalEntry.h"

inline constexpr int kJournalFormatVersion = 4;

std::string EntryLine(const JournalEntry& entry);
std::string OutcomeLine(const JournalOutcomeLine& outcome);

// One line read back; nothing for a line that is not a whole line of this format (cut off,
// damaged, of a later format version, or with a value out of its field's range).
using JournalLine = std::variant<JournalEntry, JournalOutcomeLine>;
std::optional<JournalLine> ParseJournalLine(const std::string& line);

// How a string of bytes (a serial number, an id) stands in a line this program writes: in hex
// inside a record's bytes, and as a JSON string, quotes included. For a quick look at a line
// before it is parsed.
std::string JournalHexText(const std::string& bytes);
std::string JournalStringToken(const std::string& bytes);
