#pragma once
// Which journaled write a restore undoes.
#include <optional>
#include <string>
#include <vector>

#include "JournalEntry.h"

// The entry to undo for the converter whose serial number is now `serialNumber` (8-bit, as the
// EEPROM holds it): the one named by `entryId` when given (it must have written that serial
// number), otherwise the last entry that wrote that serial number. Entries whose programming
// failed wrote nothing and are passed over; an unfinished one counts, since its write may have
// gone through (the restore's own check then decides). Nothing when there is none.
std::optional<JournalRecord> ChooseRestoreEntry(const std::vector<JournalRecord>& records,
                                                const std::string& serialNumber,
                                                const std::string& entryId = {});
