#pragma once
// What the station did with each converter, as its line reports it: the serial number before
// and after, the port, the device kind, the outcome and, where it did not end well, the step
// it had reached and why.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceIdentification.h"
#include "RewriteResult.h"
#include "RowTables.h"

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
    Count             // not an outcome: the number of rows the table must have
};

// What each outcome means for the station, in one table: its name, whether it counts as ended
// well and whether the line names the step it stopped at. An outcome added to the enumeration
// without its row does not compile.
struct StationOutcomeRow {
    StationOutcome outcome;
    const char* name;  // the JSON lines' "outcome" and the summary's counts
    bool endedWell;    // a station whose every converter ended so ends with 0
    bool stopsAtStep;  // `step` says where it stopped
};

inline constexpr StationOutcomeRow kStationOutcomes[] = {
    {StationOutcome::WrittenAndChecked, "writtenAndChecked", true, false},
    {StationOutcome::AlreadyRequired, "alreadyRequired", true, false},
    {StationOutcome::NoDeviceKnown, "noDeviceKnown", true, false},
    {StationOutcome::Unplugged, "unplugged", false, true},
    {StationOutcome::Failed, "failed", false, true},
    {StationOutcome::SerialAmbiguous, "serialAmbiguous", false, false},
    {StationOutcome::CutShort, "cutShort", false, true},
};

static_assert(OneRowPerValue(kStationOutcomes, static_cast<std::size_t>(StationOutcome::Count),
                             [](const StationOutcomeRow& row) { return row.outcome; }),
              "one row per outcome, in the enumeration's order");

constexpr const StationOutcomeRow& RowOf(StationOutcome outcome) {
    return kStationOutcomes[static_cast<std::size_t>(outcome)];
}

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
constexpr bool EndedWell(StationOutcome outcome) {
    return RowOf(outcome).endedWell;
}

// "writtenAndChecked", "alreadyRequired", … as the JSON lines name them.
constexpr const char* StationOutcomeName(StationOutcome outcome) {
    return RowOf(outcome).name;
}
