#pragma once
// How a converter's write ended, in one table: for each outcome its name, whether it is a
// failure, the step it ended at, the console report's failed step, the journal's outcome and the
// German text of the station's line. Everything else reads it from here; an outcome added to the
// enumeration without its row does not compile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JournalEntry.h"
#include "RowTables.h"

enum class WriteOutcome : std::uint8_t {
    LeftAlone,   // see LeftAloneReason; nothing opened
    NotReached,  // the walk was stopped before this converter
    OpenFailed,
    ReadFailed,
    Guard,                   // not the converter, or not the record, that was read before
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
    // The settings require the line's database before every write, and it is not reached (or
    // the settings cannot be read): nothing opened, nothing written.
    LineRequired,
    Count  // not an outcome: the number of rows the table must have
};

// The steps of one converter's work, in their order; where an outcome leaves it.
enum class WriteStep : std::uint8_t {
    Read,      // opened, EEPROM (and port) read, closed again
    Identify,  // the device behind the port asked
    Check,     // opened again and read: still the converter and the record that were read
    Write,     // journal entry, then the programming call
    ReadBack,  // read again and compared with what was written
    Close,
};

// What became of the converter, as the console report counts it.
enum class WriteEnd : std::uint8_t { NothingToDo, NotReached, WouldWrite, Written, Failed };

struct WriteOutcomeRow {
    WriteOutcome outcome;
    const char* name;        // the report's "writeOutcome", the station's "failure"
    WriteEnd end;            // Failed: the converter did not end as it should
    WriteStep step;          // where a write ending so stopped
    const char* failedStep;  // the console report's "failedStep"; null unless a failure
    // The outcome line the journal gets once programming was tried; none: nothing programmed.
    std::optional<JournalOutcome> journalOutcome;
    const wchar_t* text;  // German, for the station's line
    // German with the differing fields in place of "{}"; null where no fields are named.
    const wchar_t* textWithFields;
};

// clang-format off
inline constexpr WriteOutcomeRow kWriteOutcomes[] = {
    {WriteOutcome::LeftAlone, "leftAlone", WriteEnd::NothingToDo, WriteStep::Check, nullptr,
     std::nullopt, L"nichts zu tun", nullptr},
    {WriteOutcome::NotReached, "notReached", WriteEnd::NotReached, WriteStep::Check, nullptr,
     std::nullopt, L"nicht erreicht", nullptr},
    {WriteOutcome::OpenFailed, "openFailed", WriteEnd::Failed, WriteStep::Check, "open",
     std::nullopt, L"l\u00E4sst sich nicht \u00F6ffnen", nullptr},
    {WriteOutcome::ReadFailed, "readFailed", WriteEnd::Failed, WriteStep::Check, "read",
     std::nullopt, L"EEPROM nicht lesbar", nullptr},
    {WriteOutcome::Guard, "guard", WriteEnd::Failed, WriteStep::Check, "guard",
     std::nullopt, L"an seiner Stelle sitzt ein anderer Wandler; nichts geschrieben",
     L"seit dem Lesen ver\u00E4ndert ({}); nichts geschrieben"},
    {WriteOutcome::DescriptionNotStorable, "descriptionNotStorable", WriteEnd::Failed,
     WriteStep::Check, "description", std::nullopt,
     L"Bezeichnung nicht speicherbar; nichts geschrieben", nullptr},
    {WriteOutcome::JournalNotWritable, "journalNotWritable", WriteEnd::Failed, WriteStep::Write,
     "journal", std::nullopt, L"Protokoll nicht beschreibbar; nichts geschrieben", nullptr},
    {WriteOutcome::ChangedSinceWrite, "changedSinceWrite", WriteEnd::Failed, WriteStep::Check,
     "changed", std::nullopt, L"seit dem Schreiben ver\u00E4ndert; nichts geschrieben",
     L"seit dem Schreiben ver\u00E4ndert ({}); nichts geschrieben"},
    {WriteOutcome::NoJournaledWrite, "noJournaledWrite", WriteEnd::Failed, WriteStep::Check,
     "noEntry", std::nullopt, L"kein Schreibvorgang im Protokoll", nullptr},
    {WriteOutcome::NotListed, "notListed", WriteEnd::Failed, WriteStep::Check, "notListed",
     std::nullopt, L"nicht angeschlossen", nullptr},
    {WriteOutcome::RestoreAmbiguous, "restoreAmbiguous", WriteEnd::Failed, WriteStep::Check,
     "ambiguous", std::nullopt, L"nicht eindeutig; nichts geschrieben", nullptr},
    {WriteOutcome::OtherConverter, "otherConverter", WriteEnd::Failed, WriteStep::Check,
     "otherConverter", std::nullopt, L"Eintrag eines anderen Wandlers; nichts geschrieben",
     nullptr},
    {WriteOutcome::WouldWrite, "wouldWrite", WriteEnd::WouldWrite, WriteStep::Check, nullptr,
     std::nullopt, L"w\u00FCrde geschrieben", nullptr},
    {WriteOutcome::ProgramFailed, "programFailed", WriteEnd::Failed, WriteStep::Write, "program",
     JournalOutcome::ProgramFailed, L"FT_EE_Program meldet einen Fehler", nullptr},
    {WriteOutcome::ReadBackFailed, "readBackFailed", WriteEnd::Failed, WriteStep::ReadBack,
     "readBack", JournalOutcome::ReadBackFailed, L"nach dem Schreiben nicht lesbar", nullptr},
    {WriteOutcome::ReadBackDiffers, "readBackDiffers", WriteEnd::Failed, WriteStep::ReadBack,
     "readBack", JournalOutcome::ReadBackDiffers, L"h\u00E4lt andere Werte als geschrieben",
     L"h\u00E4lt andere Werte als geschrieben: {}"},
    {WriteOutcome::WrittenAndChecked, "writtenAndChecked", WriteEnd::Written, WriteStep::ReadBack,
     nullptr, JournalOutcome::Checked, L"geschrieben und gepr\u00FCft", nullptr},
    {WriteOutcome::CloseFailed, "closeFailed", WriteEnd::Failed, WriteStep::Close, "close",
     std::nullopt, L"l\u00E4sst sich nicht schlie\u00DFen", nullptr},
    {WriteOutcome::LineRequired, "lineRequired", WriteEnd::Failed, WriteStep::Check, "line",
     std::nullopt, L"Datenbank der Linie verlangt und nicht erreichbar; nichts geschrieben",
     nullptr},
};
// clang-format on

static_assert(OneRowPerValue(
                  kWriteOutcomes, static_cast<std::size_t>(WriteOutcome::Count),
                  [](const WriteOutcomeRow& row) { return row.outcome; },
                  // A failure names its step in the report, and only a failure does.
                  [](const WriteOutcomeRow& row) {
                      return (row.end == WriteEnd::Failed) == (row.failedStep != nullptr);
                  }),
              "one row per outcome, in the enumeration's order; failures name their step");

constexpr const WriteOutcomeRow& RowOf(WriteOutcome outcome) {
    return kWriteOutcomes[static_cast<std::size_t>(outcome)];
}

// True for the outcomes that mean a converter did not end as it should.
constexpr bool IsFailure(WriteOutcome outcome) {
    return RowOf(outcome).end == WriteEnd::Failed;
}

// "leftAlone", "notReached", "openFailed", … as the report and the journal documentation name
// them.
constexpr const char* WriteOutcomeName(WriteOutcome outcome) {
    return RowOf(outcome).name;
}

// "read", "identify", "check", "write", "readBack", "close".
const char* WriteStepName(WriteStep step);
// "Lesen", "Erkennen", "Prüfen", "Schreiben", "Zurücklesen", "Schließen".
std::wstring WriteStepText(WriteStep step);

// The outcome's German text, with `fields` named where its row has a place for them.
std::wstring WriteOutcomeText(WriteOutcome outcome, const std::vector<std::string>& fields);
