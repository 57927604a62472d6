#pragma once
// Which journaled write a restore undoes, and whether it may: a record goes back only into the
// converter it came from. Two converters can hold the same record after a rewrite (the maker's
// form replaces the first two characters of the serial number), so the chip ID decides where
// one can be read; where none can, a restore that could hit the wrong converter is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JournalEntry.h"

// The converter a restore is about.
struct RestoreTarget {
    std::string serialNumber;             // 8-bit, as the converter holds it now
    std::optional<std::uint32_t> chipId;  // where the library could read it
    int convertersShowingSerial = 1;      // listed converters with that serial number
    std::string entryId;                  // the entry the user named, if any
};

enum class RestoreRefusal {
    None,
    NoEntry,         // no journaled write to undo for this converter
    Ambiguous,       // several converters or writes could be meant: name one with its entry id
    OtherConverter,  // the named entry wrote a converter with another chip ID
};

struct RestoreChoice {
    std::optional<JournalRecord> undone;
    RestoreRefusal refusal = RestoreRefusal::None;
    // Ambiguous: the entries that could be meant, oldest first.
    std::vector<std::string> candidates;
    // A named entry of this chip whose programming failed or never ended: what the converter
    // holds then may be anything, so its contents are not compared before the write-back.
    bool contentsUnknown = false;
};

// Rules, in order:
// - A named entry (`entryId`) of another chip is refused. One of this chip is taken; if its
//   programming failed or never ended, with `contentsUnknown`. Without chip IDs to compare, a
//   named entry must have written the serial number, must not have failed, and the serial number
//   must be shown by one converter only.
// - Otherwise the last entry of this chip that wrote the serial number, passing over entries whose
//   programming failed (nothing was written) and entries of other chips. Entries without a chip ID
//   count only when all of them gave the serial number the same way (the same records) and one
//   converter shows it; else the choice is Ambiguous.
RestoreChoice ChooseRestoreEntry(const std::vector<JournalRecord>& records,
                                 const RestoreTarget& target);
