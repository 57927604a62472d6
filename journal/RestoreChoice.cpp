/*
 * Decides which journaled write a restore should undo, or why none can be chosen. A named entry is
 * judged by ChooseNamed; otherwise the records are searched for the last fitting write of the
 * serial number, where a matching chip ID outranks the rest. The search expects `records` oldest
 * first, since later matches replace earlier ones.
 */
#include "RestoreChoice.h"

#include <set>

#include "RecordBytes.h"

namespace {

// False for an entry without an outcome too: a write that was cut short may have changed the
// converter.
bool Failed(const JournalRecord& record) {
    return record.outcome && record.outcome->outcome == JournalOutcome::ProgramFailed;
}

// Looks at the written record, since that holds the serial number a converter shows after the
// write.
bool Wrote(const JournalRecord& record, const std::string& serialNumber) {
    return record.entry.write.serialNumber == serialNumber;
}

// Not the opposite of OtherChip: when either side lacks a chip ID both are false, and the serial
// number has to decide.
bool SameChip(const JournalRecord& record, const RestoreTarget& target) {
    return target.chipId && record.entry.chipId && *record.entry.chipId == *target.chipId;
}

bool OtherChip(const JournalRecord& record, const RestoreTarget& target) {
    return target.chipId && record.entry.chipId && *record.entry.chipId != *target.chipId;
}

RestoreChoice Refused(RestoreRefusal refusal, std::vector<std::string> candidates = {}) {
    RestoreChoice choice;
    choice.refusal = refusal;
    choice.candidates = std::move(candidates);
    return choice;
}

RestoreChoice Chosen(const JournalRecord& record, bool contentsUnknown = false) {
    RestoreChoice choice;
    choice.undone = record;
    choice.contentsUnknown = contentsUnknown;
    return choice;
}

std::vector<std::string> IdsOf(const std::vector<const JournalRecord*>& records) {
    std::vector<std::string> ids;
    for (const JournalRecord* record : records) ids.push_back(record->entry.id);
    return ids;
}

RestoreChoice ChooseNamed(const std::vector<JournalRecord>& records, const RestoreTarget& target) {
    const JournalRecord* named = nullptr;
    for (const JournalRecord& record : records)
        if (record.entry.id == target.entryId) {
            named = &record;
            break;
        }
    if (named == nullptr) return Refused(RestoreRefusal::NoEntry);
    if (OtherChip(*named, target)) return Refused(RestoreRefusal::OtherConverter);
    if (SameChip(*named, target)) {
        // A differing or failed read-back still counts as ended, because programming itself went
        // through.
        const bool ended = named->outcome && !Failed(*named);
        // The chip proves the converter is the right one, so the serial number is not compared:
        // after an unfinished or failed write it may be neither the old nor the new one.
        if (!ended) return Chosen(*named, true);
        if (!Wrote(*named, target.serialNumber)) return Refused(RestoreRefusal::NoEntry);
        return Chosen(*named);
    }
    // Without a chip match the serial number is the only tie, so here a failed write is refused
    // where the branch above accepts it.
    if (Failed(*named) || !Wrote(*named, target.serialNumber))
        return Refused(RestoreRefusal::NoEntry);
    if (target.convertersShowingSerial > 1)
        return Refused(RestoreRefusal::Ambiguous, {named->entry.id});
    return Chosen(*named);
}

}  // namespace

RestoreChoice ChooseRestoreEntry(const std::vector<JournalRecord>& records,
                                 const RestoreTarget& target) {
    if (!target.entryId.empty()) return ChooseNamed(records, target);

    const JournalRecord* ofThisChip = nullptr;
    std::vector<const JournalRecord*> withoutChip;
    for (const JournalRecord& record : records) {
        if (!Wrote(record, target.serialNumber) || Failed(record) || OtherChip(record, target))
            continue;
        if (SameChip(record, target)) {
            // No break: the last match stays, which is the newest one.
            ofThisChip = &record;
        } else {
            withoutChip.push_back(&record);
        }
    }
    // Wins even when an entry without a comparable chip ID is newer.
    if (ofThisChip != nullptr) return Chosen(*ofThisChip);
    if (withoutChip.empty()) return Refused(RestoreRefusal::NoEntry);

    // Nothing ties these entries to this converter: only one converter may show the serial
    // number, and every entry must have given it the same way, or a record could go back into
    // a converter it never came from.
    if (target.convertersShowingSerial > 1)
        return Refused(RestoreRefusal::Ambiguous, IdsOf(withoutChip));
    std::set<std::string> ways;
    // Two entries that both turned A into B count as one way, and the newest is chosen below; A
    // into B and C into B are two ways, and the choice is refused.
    for (const JournalRecord* record : withoutChip)
        ways.insert(RecordBytes(record->entry.read) + RecordBytes(record->entry.write));
    if (ways.size() > 1) return Refused(RestoreRefusal::Ambiguous, IdsOf(withoutChip));
    return Chosen(*withoutChip.back());
}
