#include "RestoreChoice.h"

std::optional<JournalRecord> ChooseRestoreEntry(const std::vector<JournalRecord>& records,
                                                const std::string& serialNumber,
                                                const std::string& entryId) {
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!entryId.empty() && record->entry.id != entryId) continue;
        if (record->entry.write.serialNumber != serialNumber) continue;
        if (record->outcome && record->outcome->outcome == JournalOutcome::ProgramFailed) continue;
        return *record;
    }
    return std::nullopt;
}
