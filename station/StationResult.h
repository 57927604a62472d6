#pragma once
// What the station did with each converter, as its line reports it: the serial number before
// and after, the port, the device kind, the outcome and, where it did not end well, the step
// it had reached and why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceIdentification.h"
#include "RewriteResult.h"

// The steps of one converter, in their order (the table of write outcomes names the step each
// outcome ends at).
using StationStep = WriteStep;

enum class StationOutcome {
    WrittenAndChecked,
    AlreadyRequired,  // its description is the one its device requires: nothing written
    NoDeviceKnown,    // no device answered (or no COM port): left alone
    Unplugged,        // pulled out at `step`; nothing after that step was done
    Failed,           // the library or the journal refused at `step`; `failure` says how
    SerialAmbiguous,  // no serial number, or one another attached converter has too: left alone
    CutShort,         // the station was ended while its device was being identified
};

struct StationConverter {
    std::string serialBefore;   // 8-bit, as the library listed it
    std::string serialAfter;    // read back after a checked write; empty otherwise
    std::string serialWritten;  // handed to programming; empty when nothing was
    PortName port;              // empty: the converter has no port
    std::uint32_t deviceType = kDeviceTypeNone;
    StationOutcome outcome = StationOutcome::NoDeviceKnown;
    StationStep step = StationStep::Read;
    // Failed: which failure (OpenFailed, ReadFailed, Guard, DescriptionNotStorable,
    // JournalNotWritable, ProgramFailed, ReadBackFailed, ReadBackDiffers, CloseFailed).
    WriteOutcome failure = WriteOutcome::LeftAlone;
    std::vector<std::string> differingFields;      // Guard, ReadBackDiffers
    std::optional<LibraryFailure> libraryFailure;  // the library call that failed, with its status
    std::string journalEntry;                      // the id of the journal entry written for it
    std::wstring message;                          // the message a write step showed, if any
};

// True for the outcomes that count as ended well.
bool EndedWell(StationOutcome outcome);

// "writtenAndChecked", "alreadyRequired", … as the JSON lines name them.
const char* StationOutcomeName(StationOutcome outcome);
