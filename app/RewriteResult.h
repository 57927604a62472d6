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
#include "WriteOutcomes.h"

enum class LeftAloneReason {
    None,
    NoDeviceKnown,    // no required description
    AlreadyRequired,  // the description is already the required one
    NotSelected,      // its serial number was not asked for
};

struct ConverterWriteResult {
    int row = 0;
    std::wstring listedSerial;  // the serial number the last scan listed
    std::optional<EepromRecord> read;
    std::optional<EepromRecord> programmed;  // handed to programming (or would have been)
    std::optional<EepromRecord> readBack;
    WriteOutcome outcome = WriteOutcome::LeftAlone;
    LeftAloneReason leftAlone = LeftAloneReason::None;
    std::vector<std::string> differingFields;  // ReadBackDiffers, ChangedSinceWrite
    bool closeFailed = false;                  // also set when another failure came first
    // The library call that ended the work (open, read, programming, read-back) and its status.
    std::optional<LibraryFailure> libraryFailure;
    std::optional<FtStatus> closeStatus;  // when the close failed
    std::string journalEntry;             // the id of the entry written for it
    std::vector<ShownMessage> messages;
};

struct WriteRunResult {
    std::vector<ConverterWriteResult> converters;  // one per row walked, in row order
    bool stopped = false;        // a stop was asked for before every row was walked
    bool journalFailed = false;  // the journal could not be written; nothing more programmed
    std::vector<ShownMessage> generalMessages;  // shown for no converter in particular
    ScanResult closingScan;                     // the scan after the write (none in a probe)
};
