#pragma once
// One write the journal keeps: what the converter held, what was handed to programming, and,
// in a line of its own once programming and read-back are over, how it ended.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConverterLibrary.h"
#include "EepromRecord.h"
#include "PortName.h"

// A rewrite to the maker's form, or a restore of a record an earlier entry kept.
enum class JournalAction { Rewrite, Restore };

// How a journaled write ended. An entry without one was cut short between its entry and its
// outcome (program killed, power lost): what the converter holds then is not known.
enum class JournalOutcome { Checked, ReadBackDiffers, ReadBackFailed, ProgramFailed };

struct JournalEntry {
    std::string id;       // unique; set when the entry is appended
    std::string time;     // UTC, ISO 8601 with milliseconds; set when appended
    std::string program;  // "pelvaro.exe", "pelvaro-cli.exe"; set when appended
    std::string version;  // set when appended
    JournalAction action = JournalAction::Rewrite;
    std::string restores;  // restore: the id of the entry whose record is written back
    std::int32_t converterIndex = 0;
    PortName port;  // the converter's port when it was written; empty: none
    // The converter's chip ID, where the library could read one: a restore writes only to the
    // converter with this chip, where the ID is usable.
    std::optional<std::uint32_t> chipId;
    // False where the ID read tells no converter from another: another converter listed with it
    // reported the same, or it is what blank factory words give (ChipId.h). Kept as read, but
    // never used to choose a converter.
    bool chipIdUsable = true;
    // The converter's record could not be read before the write (its EEPROM was damaged, as a
    // write cut short leaves it): `read` is empty, and there is nothing to go back to.
    bool readUnknown = false;
    std::string deviceKind;  // "stick", "handUnit", "configTool", "none"
    EepromRecord read;       // as the converter held it before the write
    EepromRecord write;      // as handed to programming
};

struct JournalOutcomeLine {
    std::string entryId;
    std::string time;  // set when appended
    JournalOutcome outcome = JournalOutcome::Checked;
    std::vector<std::string> differingFields;  // ReadBackDiffers: the fields that differ
    std::optional<EepromRecord> readBack;
    // The read-back equals the entry's write record byte for byte: the line says so instead of
    // repeating the record, and the reader fills `readBack` from the entry.
    bool readBackIsWrite = false;
    // The converter library's status of the failed call (programming or read-back).
    std::optional<FtStatus> status;
};

// An entry as read from the journal, with its outcome when one was written.
struct JournalRecord {
    JournalEntry entry;
    std::optional<JournalOutcomeLine> outcome;
};

// The entry's chip ID where it may decide which converter is meant: read, marked usable and no
// blank chip's value.
std::optional<std::uint32_t> UsableChipIdOf(const JournalEntry& entry);

// A chip ID as the journal's reports show it: "0x" and eight hex digits.
std::string ChipIdText(std::uint32_t chipId);

// "checked", "readBackDiffers", "readBackFailed", "programFailed".
const char* JournalOutcomeName(JournalOutcome outcome);
std::optional<JournalOutcome> JournalOutcomeFromName(const std::string& name);
