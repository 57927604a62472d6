#pragma once
// The journal of every write to a converter's EEPROM. An entry is on the disk before the
// programming call is made; its outcome follows as a line of its own. Nothing is changed or
// deleted in place.
#include <string>
#include <vector>

#include "JournalEntry.h"

class IRewriteJournal {
public:
    virtual ~IRewriteJournal() = default;
    // Appends `entry` (id, time, program and version filled in here) and returns once it is on
    // the disk. False, with the cause in German in `problem`, when it could not be written.
    virtual bool Append(JournalEntry& entry, std::wstring& problem) = 0;
    virtual bool AppendOutcome(JournalOutcomeLine& outcome, std::wstring& problem) = 0;
    // Every entry with its outcome, oldest first. Lines that cannot be read (a line cut off by a
    // power loss, a later format) are passed over. False with `problem` when the journal exists
    // but cannot be read; a journal never written is empty.
    virtual bool ReadAll(std::vector<JournalRecord>& records, std::wstring& problem) const = 0;
    // Where the journal lives, for messages: its folder.
    virtual std::wstring Folder() const = 0;
};
