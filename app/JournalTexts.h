#pragma once
// The journal's entries in the German words the dialog's journal window and the CSV export show:
// the action, the outcome, the device and each record field by field. Portable, so the console
// program's export and the dialog say the same.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "JournalEntry.h"

// "Umschreiben" (to the maker's form) or "Zurückschreiben".
std::wstring JournalActionText(JournalAction action);

// An entry's outcome in the words of each place that shows it: the journal window's and the
// export's column, and the console table's sentence. One row per outcome (JournalTexts.cpp),
// and one for an entry without its outcome line.
struct JournalOutcomeWords {
    const wchar_t* column;    // "geprüft"
    const wchar_t* sentence;  // "geschrieben und geprüft"
    bool namesFields;         // the differing fields follow both
};
const JournalOutcomeWords& JournalOutcomeWordsOf(const JournalRecord& record);

// "geprüft", "abweichend: Description, Cbus0", "Zurücklesen fehlgeschlagen",
// "Programmieren fehlgeschlagen", "unvollendet" (no outcome line).
std::wstring JournalOutcomeText(const JournalRecord& record);

// The fields the read-back found different, "Description, Cbus0"; empty when none.
std::wstring JournalDifferingFieldsText(const JournalRecord& record);

// Anything but a write read back equal: unfinished, failed, or read back different.
bool JournalNeedsAttention(const JournalRecord& record);

// The entry's write can be undone: it kept the record its converter held before. Every entry
// may have changed its converter, a failed programming call too (it can stop half-way), so only
// an entry whose converter's record could not be read is left out.
bool JournalCanBeUndone(const JournalRecord& record);

// The device behind the converter by the description its kind requires ("Norvalt USB-Stick"),
// "kein Gerät erkannt" for "none", the journal's own word for a kind this program does not know.
std::wstring JournalDeviceText(const std::string& deviceKind);

// The port's name, or "–" for none.
std::wstring JournalPortText(const PortName& port);

// One field of an entry's three records, for the details: as read, as written, as read back
// (nothing without a read-back), and which of them differ.
struct JournalFieldRow {
    std::wstring name;  // the field's name in the vendor's record ("Description", "Cbus0")
    std::wstring read;
    std::wstring written;
    std::optional<std::wstring> readBack;
    bool changedByWrite = false;   // read != written
    bool readBackDiffers = false;  // a read-back exists and != written
};

// The four strings, then the FT232R's scalar fields, in the order the console report uses.
std::vector<JournalFieldRow> JournalEntryFields(const JournalRecord& record,
                                                const IAnsiCodec& codec);

// The journal file in its folder, joined with the separator the folder already uses ('\\' when
// it holds one, else '/').
std::wstring JournalFilePath(const std::wstring& folder);

// "Im Protokoll "<file>" wurden 3 beschädigte Zeilen übersprungen." (one: "wurde 1 beschädigte
// Zeile"), for a read that passed over damaged lines.
std::wstring JournalSkippedLinesText(const std::wstring& file, std::size_t skipped);
