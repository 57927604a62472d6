#pragma once
// What a write workflow (the rewrite "QV setzen", the restore of journaled values) did, converter
// by converter: the records as read, as handed to programming and as read back, the outcome and
// the messages shown. Callers report from this instead of working it out again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EepromRecord.h"
#include "ScanResult.h"

enum class WriteOutcome {
    LeftAlone,   // see LeftAloneReason; nothing opened
    NotReached,  // the walk was stopped before this converter
    OpenFailed,
    ReadFailed,
    Guard,                   // another converter sits at the row's index now
    DescriptionNotStorable,  // the required description has no EEPROM form
    JournalNotWritable,      // nothing programmed: the journal could not take the entry
    ChangedSinceWrite,       // restore: the converter no longer holds what the entry wrote
    NoJournaledWrite,        // restore: the journal holds no write to undo
    NotListed,               // restore: no listed converter has the serial number
    RestoreAmbiguous,        // restore: several converters or writes could be meant
    OtherConverter,          // restore: the named entry wrote a converter with another chip
    WouldWrite,              // probe: nothing programmed
    ProgramFailed,
    ReadBackFailed,   // programmed, but the record could not be read again
    ReadBackDiffers,  // programmed, but the converter holds something else
    WrittenAndChecked,
    CloseFailed,  // everything else went well, but the converter could not be closed
};

enum class LeftAloneReason {
    None,
    NoDeviceKnown,    // no required description
    AlreadyRequired,  // the description is already the required one
    NotSelected,      // its serial number was not asked for
};

struct ShownMessage {
    std::wstring caption;
    std::wstring text;
    std::uint32_t style = 0;
};

struct ConverterWriteResult {
    int row = 0;
    std::wstring listedSerial;  // column 4 as the last scan left it
    std::optional<EepromRecord> read;
    std::optional<EepromRecord> programmed;  // handed to programming (or would have been)
    std::optional<EepromRecord> readBack;
    WriteOutcome outcome = WriteOutcome::LeftAlone;
    LeftAloneReason leftAlone = LeftAloneReason::None;
    std::vector<std::string> differingFields;  // ReadBackDiffers, ChangedSinceWrite
    bool closeFailed = false;                  // also set when another failure came first
    std::string journalEntry;                  // the id of the entry written for it
    std::vector<ShownMessage> messages;
};

struct WriteRunResult {
    std::vector<ConverterWriteResult> converters;  // one per row walked, in row order
    bool stopped = false;        // a stop was asked for before every row was walked
    bool journalFailed = false;  // the journal could not be written; nothing more programmed
    std::vector<ShownMessage> generalMessages;  // shown for no converter in particular
    ScanResult closingScan;                     // the scan after the write (none in a probe)
};

// True for the outcomes that mean a converter did not end as it should.
bool IsFailure(WriteOutcome outcome);

// "leftAlone", "notReached", "openFailed", … as the report and the journal documentation name
// them.
const char* WriteOutcomeName(WriteOutcome outcome);
