#include "RestoreChoice.h"

#include <set>

#include "RecordBytes.h"

namespace {

// Looks at the written record, since that holds the serial number a converter shows after the
// write.
bool Wrote(const JournalRecord& record, const std::string& serialNumber) {
    return record.entry.write.serialNumber == serialNumber;
}

// A converter whose record cannot be read is known by the serial number it had before the cut
// write or the one that write was to give it.
bool Names(const JournalRecord& record, const std::string& serialNumber) {
    return Wrote(record, serialNumber) || record.entry.read.serialNumber == serialNumber;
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
    if (named == nullptr || named->entry.readUnknown) return Refused(RestoreRefusal::NoEntry);
    const bool unknown = LeftContentsUnknown(*named);
    const std::optional<std::uint32_t> entryChip = UsableChipIdOf(named->entry);
    if (entryChip && target.chipId) {
        if (*entryChip != *target.chipId) return Refused(RestoreRefusal::OtherConverter);
        if (unknown) return Chosen(*named, true);
        if (target.contentsUnreadable || !Wrote(*named, target.serialNumber))
            return Refused(RestoreRefusal::NoEntry);
        return Chosen(*named);
    }
    // No chip to compare: the user named the entry, and only one converter may be meant.
    if (unknown && (target.contentsUnreadable || !Wrote(*named, target.serialNumber))) {
        // Nothing of the converter can be compared: only its port ties it to the entry.
        if (target.onNamedEntrysPort) return Chosen(*named, true);
        return Refused(RestoreRefusal::ChipUnknown, {named->entry.id});
    }
    if (target.contentsUnreadable || !Wrote(*named, target.serialNumber))
        return Refused(RestoreRefusal::NoEntry);
    if (target.convertersShowingSerial > 1 && !target.onNamedEntrysPort)
        return Refused(RestoreRefusal::Ambiguous, {named->entry.id});
    return Chosen(*named);
}

}  // namespace

bool LeftContentsUnknown(const JournalRecord& record) {
    return !record.outcome || record.outcome->outcome == JournalOutcome::ProgramFailed;
}

RestoreChoice ChooseRestoreEntry(const std::vector<JournalRecord>& records,
                                 const RestoreTarget& target) {
    if (!target.entryId.empty()) return ChooseNamed(records, target);

    const JournalRecord* ofThisChip = nullptr;
    std::vector<const JournalRecord*> couldBeMeant;  // oldest first
    std::vector<const JournalRecord*> withoutChip;
    bool anyWithChip = false;
    for (const JournalRecord& record : records) {
        if (record.entry.readUnknown) continue;
        const bool relevant = target.contentsUnreadable ? LeftContentsUnknown(record) &&
                                                              Names(record, target.serialNumber)
                                                        : Wrote(record, target.serialNumber);
        if (!relevant) continue;
        const std::optional<std::uint32_t> entryChip = UsableChipIdOf(record.entry);
        if (entryChip && target.chipId) {
            if (*entryChip == *target.chipId) ofThisChip = &record;
            continue;
        }
        couldBeMeant.push_back(&record);
        if (entryChip) {
            anyWithChip = true;
        } else {
            withoutChip.push_back(&record);
        }
    }
    if (ofThisChip != nullptr) return Chosen(*ofThisChip, target.contentsUnreadable);
    if (couldBeMeant.empty()) return Refused(RestoreRefusal::NoEntry);
    // A write that went to a converter with a chip ID is never given to one whose chip cannot
    // tell it apart, nor is a converter whose contents cannot be read tied to any entry but by
    // its chip: the user names the entry.
    if (anyWithChip || target.contentsUnreadable)
        return Refused(RestoreRefusal::ChipUnknown, IdsOf(couldBeMeant));

    // Nothing ties these entries to this converter: only one converter may show the serial
    // number, and every entry must have given it the same way, or a record could go back into
    // a converter it never came from.
    if (target.convertersShowingSerial > 1)
        return Refused(RestoreRefusal::Ambiguous, IdsOf(withoutChip));
    std::set<std::string> ways;
    for (const JournalRecord* record : withoutChip)
        ways.insert(RecordBytes(record->entry.read) + RecordBytes(record->entry.write));
    if (ways.size() > 1) return Refused(RestoreRefusal::Ambiguous, IdsOf(withoutChip));
    return Chosen(*withoutChip.back());
}
