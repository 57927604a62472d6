#pragma once
// Which journaled write a restore undoes, and whether it may: a record goes back only into the
// converter it came from. Two converters can hold the same record after a rewrite (the maker's
// form replaces the first two characters of the serial number), so the chip ID decides where a
// usable one can be read; where none can, a restore that could hit the wrong converter is
// refused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JournalEntry.h"

// Why a converter has no chip ID to choose by.
enum class ChipIdStanding {
    Usable,      // read, and told it from every other converter
    Unreadable,  // the library could not read it
    NotUnique,   // another converter listed reports it too, or it is a blank chip's value
};

// The converter a restore is about.
struct RestoreTarget {
    std::string serialNumber;  // 8-bit, as the converter holds it now, or as the user named it
    // Only a usable chip ID: one that tells this converter from every other.
    std::optional<std::uint32_t> chipId;
    int convertersShowingSerial = 1;  // listed converters with that serial number
    std::string entryId;              // the entry the user named, if any
    ChipIdStanding chipStanding = ChipIdStanding::Usable;  // why `chipId` is empty
    // Of the converters that could be meant, this one alone sits on the port the named entry
    // wrote through: where no chip tells converters apart, the user's naming of the entry and
    // its port decide.
    bool onNamedEntrysPort = false;
    // The converter's record could not be read (a write cut short leaves a wrong checksum): it
    // is found through the journal by the serial number before or after an unfinished write.
    bool contentsUnreadable = false;
};

enum class RestoreRefusal {
    None,
    NoEntry,         // no journaled write to undo for this converter
    Ambiguous,       // several converters or writes could be meant: name one with its entry id
    OtherConverter,  // the named entry wrote a converter with another chip ID
    // The converter has no usable chip ID, and the entries that could be meant were written to
    // converters that had one: only an entry named by the user may go back.
    ChipUnknown,
};

struct RestoreChoice {
    std::optional<JournalRecord> undone;
    RestoreRefusal refusal = RestoreRefusal::None;
    // Ambiguous, ChipUnknown: the entries that could be meant, oldest first.
    std::vector<std::string> candidates;
    // A write whose programming failed or never ended: what the converter holds then may be
    // anything, so its contents are not compared before the write-back.
    bool contentsUnknown = false;
};

// Whether the entry's programming failed or never ended: the converter may hold anything.
bool LeftContentsUnknown(const JournalRecord& record);

// Rules, in order. A chip ID counts only where it is usable (UsableChipIdOf, the target's
// `chipId`); an entry whose record before could not be read is never undone.
// - A named entry (`entryId`) of another chip is refused. One of this chip is taken; if its
//   programming failed or never ended, with `contentsUnknown`. Without this chip's ID to compare,
//   a named entry must have written the serial number and only this converter may show it (or
//   sit on the entry's port); one that left the contents unknown is taken only for the
//   converter on its port, and one whose contents cannot be read only then too.
// - Otherwise the last entry of this chip that wrote the serial number, passing over entries of
//   other chips; for a converter whose contents cannot be read, the last entry of this chip that
//   left them unknown, by the serial number before or after. Entries without a usable chip ID
//   count only when all of them gave the serial number the same way (the same records) and one
//   converter shows it; else the choice is Ambiguous. Entries with a chip ID are never chosen for
//   a converter without a usable one (ChipUnknown).
RestoreChoice ChooseRestoreEntry(const std::vector<JournalRecord>& records,
                                 const RestoreTarget& target);
