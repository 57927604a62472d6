#pragma once
// The journal of every write to a converter's EEPROM. An entry is on the disk before the
// programming call is made; its outcome follows as a line of its own. Nothing is changed or
// deleted in place.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "JournalEntry.h"
#include "JournalProblem.h"

// Which entries a read keeps: those whose record as read or as written has one of the serial
// numbers (8-bit, as the EEPROM holds them), and the one with the id; everything when both are
// empty.
struct JournalQuery {
    std::vector<std::string> serialNumbers;
    std::string entryId;

    bool Everything() const { return serialNumbers.empty() && entryId.empty(); }
    bool Matches(const JournalEntry& entry) const;
};

// What a read of the journal gives: the entries asked for with their outcomes, oldest first, and
// how many lines were passed over as damaged (cut off, not whole JSON, a later format, too long).
struct JournalContents {
    std::vector<JournalRecord> records;
    std::size_t skippedLines = 0;
};

class IRewriteJournal {
public:
    virtual ~IRewriteJournal() = default;
    // Appends `entry` (id, time, program and version filled in here) and returns once it is on
    // the disk. False, with the cause in `problem`, when it could not be written.
    virtual bool Append(JournalEntry& entry, JournalProblem& problem) = 0;
    virtual bool AppendOutcome(JournalOutcomeLine& outcome, JournalProblem& problem) = 0;
    // The entries the query asks for with their outcomes, oldest first. Lines that cannot be read
    // (a line cut off by a power loss, a later format) are passed over. False with `problem` when
    // the journal exists but cannot be read; a journal never written is empty.
    virtual bool Read(const JournalQuery& query, JournalContents& contents,
                      JournalProblem& problem) const = 0;
    bool Read(const JournalQuery& query, std::vector<JournalRecord>& records,
              JournalProblem& problem) const {
        JournalContents contents;
        if (!Read(query, contents, problem)) return false;
        records = std::move(contents.records);
        return true;
    }
    // The journal file's whole text, for an index over it (JournalIndex.h); empty when it was
    // never written. False with `problem` as Read.
    virtual bool ReadText(std::string& text, JournalProblem& problem) const = 0;
    bool ReadAll(std::vector<JournalRecord>& records, JournalProblem& problem) const {
        return Read({}, records, problem);
    }
    // Where the journal lives, for messages: its folder.
    virtual std::wstring Folder() const = 0;
};
