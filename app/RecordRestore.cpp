#include "RecordRestore.h"

#include <algorithm>

#include "ConverterSession.h"
#include "DeviceBar.h"
#include "JournalProblemTexts.h"
#include "JournaledWrite.h"
#include "RowReread.h"
#include "UserTexts.h"

namespace {

void Show(IDeviceView& view, ConverterWriteResult& result, const std::wstring& text,
          std::uint32_t style = kErrorBoxStyle) {
    ShowAndKeep(view, result.messages, {kTextRestoreCaption, text, style});
}

std::vector<const ScannedConverter*> ConvertersShowing(const ScanResult& scan,
                                                       const std::wstring& serial,
                                                       const IAnsiCodec& codec) {
    std::vector<const ScannedConverter*> showing;
    for (const ScannedConverter& scanned : scan.converters)
        if (scanned.record && SerialNumberOf(scanned, codec) == serial) showing.push_back(&scanned);
    return showing;
}

std::vector<const ScannedConverter*> UnreadableConverters(const ScanResult& scan) {
    std::vector<const ScannedConverter*> unreadable;
    for (const ScannedConverter& scanned : scan.converters)
        if (scanned.contentsUnreadable) unreadable.push_back(&scanned);
    return unreadable;
}

const JournalRecord* NamedEntry(const std::vector<JournalRecord>& records,
                                const std::string& entryId) {
    if (entryId.empty()) return nullptr;
    for (const JournalRecord& record : records)
        if (record.entry.id == entryId) return &record;
    return nullptr;
}

// Of `converters`, the one alone on `port`; none when no converter or several are.
const ScannedConverter* AloneOnPort(const std::vector<const ScannedConverter*>& converters,
                                    const PortName& port) {
    if (port.IsEmpty()) return nullptr;
    const ScannedConverter* found = nullptr;
    for (const ScannedConverter* converter : converters) {
        if (converter->port != port) continue;
        if (found != nullptr) return nullptr;
        found = converter;
    }
    return found;
}

// A converter whose record cannot be read is found through the journal: the one whose usable
// chip ID an entry that left its converter's contents unknown carries (the named entry, or one
// that gave or took the serial number); or, for a named entry without a usable chip ID, the one
// alone on that entry's port.
const ScannedConverter* FindUnreadable(const std::vector<const ScannedConverter*>& unreadable,
                                       const std::vector<JournalRecord>& records,
                                       const std::string& serialNumber,
                                       const JournalRecord* named) {
    std::vector<const ScannedConverter*> found;
    for (const ScannedConverter* converter : unreadable) {
        const auto chip = UsableChipId(converter->chipId, converter->chipIdShared);
        if (!chip) continue;
        const bool tied = std::any_of(records.begin(), records.end(), [&](const auto& record) {
            const bool meant = named != nullptr
                                   ? &record == named
                                   : LeftContentsUnknown(record) &&
                                         (record.entry.write.serialNumber == serialNumber ||
                                          record.entry.read.serialNumber == serialNumber);
            return meant && UsableChipIdOf(record.entry) == chip;
        });
        if (tied) found.push_back(converter);
    }
    if (found.size() == 1) return found.front();
    if (found.empty() && named != nullptr && !UsableChipIdOf(named->entry))
        return AloneOnPort(unreadable, named->entry.port);
    return nullptr;
}

// Before anything is opened: whether the journal holds an entry that the converter's chip ID
// could make the one to undo.
bool AnyEntryCouldApply(const std::vector<JournalRecord>& records, const RestoreTarget& target);

// The line's entries for the target that a chip ID ties to one converter; none when the line
// cannot be read (the front-end says why).
std::vector<JournalRecord> LineEntriesFor(ILineJournal& line, const RestoreTarget& target) {
    std::vector<JournalRecord> all;
    if (!line.EntriesFor(target.serialNumber, target.entryId, all)) return {};
    std::vector<JournalRecord> tied;
    for (JournalRecord& record : all)
        if (UsableChipIdOf(record.entry)) tied.push_back(std::move(record));
    return tied;
}

bool AnyEntryCouldApply(const std::vector<JournalRecord>& records, const RestoreTarget& target) {
    for (const JournalRecord& record : records) {
        if (!target.entryId.empty()) {
            if (record.entry.id == target.entryId) return true;
        } else if (record.entry.write.serialNumber == target.serialNumber ||
                   (LeftContentsUnknown(record) &&
                    record.entry.read.serialNumber == target.serialNumber)) {
            return true;
        }
    }
    return false;
}

// The journal's choice for the converter as now read; false (the message kept) when there is
// none.
bool Choose(const std::vector<JournalRecord>& records, const RestoreTarget& target,
            const std::wstring& serial, RestoreChoice& choice, ConverterWriteResult& result) {
    choice = ChooseRestoreEntry(records, target);
    const auto refuse = [&result](WriteOutcome outcome, std::wstring text) {
        result.outcome = outcome;
        result.messages.push_back({kTextRestoreCaption, std::move(text), kWarningBoxStyle});
        return false;
    };
    switch (choice.refusal) {
        case RestoreRefusal::None:
            return true;
        case RestoreRefusal::NoEntry:
            return refuse(WriteOutcome::NoJournaledWrite, RestoreNoEntryText(serial));
        case RestoreRefusal::Ambiguous:
            return refuse(WriteOutcome::RestoreAmbiguous,
                          RestoreAmbiguousText(serial, choice.candidates));
        case RestoreRefusal::OtherConverter:
            return refuse(WriteOutcome::OtherConverter,
                          RestoreOtherConverterText(serial, target.entryId));
        case RestoreRefusal::ChipUnknown:
            return refuse(WriteOutcome::RestoreAmbiguous,
                          RestoreChipUnknownText(serial, target.chipStanding,
                                                 target.contentsUnreadable, choice.candidates));
    }
    return false;
}

// No converter shows the serial number and none that cannot be read was tied to an entry, but
// one of those has no usable chip ID and could be meant: the refusal names the entries.
bool RefusedForWantOfAChip(const std::vector<const ScannedConverter*>& unreadable,
                           const std::vector<JournalRecord>& records, RestoreTarget target,
                           const std::wstring& serial, ConverterWriteResult& result) {
    const auto untied = std::find_if(unreadable.begin(), unreadable.end(), [](const auto* one) {
        return !UsableChipId(one->chipId, one->chipIdShared);
    });
    if (untied == unreadable.end()) return false;
    target.contentsUnreadable = true;
    target.chipId.reset();
    target.chipStanding =
        (*untied)->chipId ? ChipIdStanding::NotUnique : ChipIdStanding::Unreadable;
    const RestoreChoice choice = ChooseRestoreEntry(records, target);
    if (choice.refusal != RestoreRefusal::ChipUnknown) return false;
    result.outcome = WriteOutcome::RestoreAmbiguous;
    result.messages.push_back(
        {kTextRestoreCaption,
         RestoreChipUnknownText(serial, target.chipStanding, true, choice.candidates),
         kWarningBoxStyle});
    return true;
}

ChipIdStanding ChipStandingOf(const std::optional<std::uint32_t>& read,
                              const std::optional<std::uint32_t>& usable) {
    if (usable) return ChipIdStanding::Usable;
    return read ? ChipIdStanding::NotUnique : ChipIdStanding::Unreadable;
}

// Opens the converter, finds the entry that wrote it, checks it and writes the entry's record
// back, through the one write of every workflow. The device kind that entry recorded, if one was
// chosen.
std::uint32_t RestoreConverter(const WorkflowServices& services, IRewriteJournal& journal,
                               const RestoreRequest& request, const ScannedConverter& scanned,
                               const std::vector<JournalRecord>& records, RestoreTarget target,
                               ConverterWriteResult& result) {
    IDeviceView& view = services.view;
    const std::wstring& serial = request.serial;
    std::uint32_t journalKind = kDeviceTypeNone;
    ConverterWritePlan plan;
    plan.index = scanned.row;
    plan.before.chipId = scanned.chipId;
    if (scanned.record) plan.before.record = *scanned.record;
    plan.before.recordUnreadable = !scanned.record;
    plan.chipIdShared = scanned.chipIdShared;
    plan.probe = request.probe;
    plan.caption = kTextRestoreCaption;
    plan.openFailedMessage =
        ShownMessage{kTextRestoreCaption, RestoreOpenFailedText(serial), kErrorBoxStyle};
    plan.guardMessage = [&services, &scanned, &serial](const GuardRefusal& refusal,
                                                       const ConverterReading& now) {
        return ShownMessage{
            kTextRestoreCaption,
            ConverterNotAsReadText(services.codec, scanned.row, serial, refusal, now.record),
            kWarningBoxStyle};
    };
    plan.decide = [&](const ConverterReading& now, JournalEntry& entry,
                      ConverterWriteResult& decided) {
        target.chipId = UsableChipId(now.chipId, scanned.chipIdShared);
        target.chipStanding = ChipStandingOf(now.chipId, target.chipId);
        RestoreChoice choice;
        if (!Choose(records, target, serial, choice, decided)) return false;
        const JournalRecord& undone = *choice.undone;
        journalKind = TypeCodeNamed(undone.entry.deviceKind);
        if (now.recordUnreadable && !choice.contentsUnknown) {
            // Nothing to compare the entry with: only a whole write-back may follow.
            decided.outcome = WriteOutcome::NoJournaledWrite;
            decided.messages.push_back(
                {kTextRestoreCaption, RestoreNoEntryText(serial), kWarningBoxStyle});
            return false;
        }
        if (choice.contentsUnknown) {
            decided.messages.push_back({kTextRestoreCaption,
                                        RestoreContentsUnknownText(serial, undone.entry.id),
                                        kInformationBoxStyle});
        } else {
            decided.differingFields = DifferingFields(undone.entry.write, now.record);
            if (!decided.differingFields.empty()) {
                decided.outcome = WriteOutcome::ChangedSinceWrite;
                decided.messages.push_back(
                    {kTextRestoreCaption,
                     RestoreChangedText(serial, FieldList(decided.differingFields)),
                     kErrorBoxStyle});
                return false;
            }
        }
        entry.action = JournalAction::Restore;
        entry.restores = undone.entry.id;
        entry.port = scanned.port;
        entry.deviceKind = undone.entry.deviceKind;
        entry.write = undone.entry.read;
        return true;
    };
    WriteConverter(*services.library, journal, plan, BarAndBoxes(view), result);
    return journalKind;
}

}  // namespace

WriteRunResult RunRecordRestore(const WorkflowServices& services, IRewriteJournal& journal,
                                const ScanResult& lastScan, const RestoreRequest& request,
                                ILineJournal* line) {
    IDeviceView& view = services.view;
    view.SetTotalRange(0, 1);
    view.SetDeviceRange(0, kRewriteStepCount);
    view.SetTotalPos(0);
    view.SetDevicePos(kBarRowStart);

    WriteRunResult run;
    ConverterWriteResult result;
    result.listedSerial = request.serial;
    std::vector<RowToReread> reread;

    std::vector<JournalRecord> records;
    JournalProblem problem;
    RestoreTarget target;
    target.entryId = request.entryId;
    const bool encoded = services.codec.Encode(request.serial, target.serialNumber);
    const bool journalRead =
        !encoded || journal.Read({{target.serialNumber}, request.entryId}, records, problem);
    if (journalRead && encoded && line != nullptr && !AnyEntryCouldApply(records, target))
        records = LineEntriesFor(*line, target);

    const std::vector<const ScannedConverter*> showing =
        ConvertersShowing(lastScan, request.serial, services.codec);
    const std::vector<const ScannedConverter*> unreadable = UnreadableConverters(lastScan);
    const JournalRecord* named = NamedEntry(records, request.entryId);
    const ScannedConverter* scanned = nullptr;
    if (request.row) {
        for (const auto* candidates : {&showing, &unreadable})
            for (const ScannedConverter* candidate : *candidates)
                if (candidate->row == *request.row) scanned = candidate;
    } else if (!showing.empty()) {
        scanned = showing.front();
        // Where no chip tells them apart, a named entry's port says which one it wrote.
        if (showing.size() > 1 && named != nullptr)
            if (const auto* onPort = AloneOnPort(showing, named->entry.port)) scanned = onPort;
    } else {
        scanned = FindUnreadable(unreadable, records, target.serialNumber, named);
    }
    result.row = scanned != nullptr ? scanned->row : -1;
    if (scanned != nullptr) {
        target.contentsUnreadable = !scanned->record;
        target.convertersShowingSerial =
            target.contentsUnreadable ? 1 : static_cast<int>(showing.size());
        target.onNamedEntrysPort =
            named != nullptr && AloneOnPort(target.contentsUnreadable ? unreadable : showing,
                                            named->entry.port) == scanned;
    }

    if (!journalRead) {
        result.outcome = WriteOutcome::JournalNotWritable;
        Show(view, result, JournalNotReadableText(journal.Folder(), JournalProblemText(problem)));
    } else if (!encoded || !AnyEntryCouldApply(records, target)) {
        // Not even an entry of another chip could be meant: nothing is opened.
        result.outcome = WriteOutcome::NoJournaledWrite;
        Show(view, result, RestoreNoEntryText(request.serial), kWarningBoxStyle);
    } else if (scanned == nullptr &&
               RefusedForWantOfAChip(unreadable, records, target, request.serial, result)) {
        const ShownMessage& refusal = result.messages.back();
        view.ShowMessage(refusal.text, refusal.caption, refusal.style);
    } else if (scanned == nullptr) {
        result.outcome = WriteOutcome::NotListed;
        Show(view, result, RestoreNotListedText(request.serial), kWarningBoxStyle);
    } else if (services.library == nullptr) {
        result.outcome = WriteOutcome::OpenFailed;
        Show(view, result, RestoreOpenFailedText(request.serial));
        view.SetDevicePos(kBarDone);
    } else {
        // Only the converter opened is read again; no device is asked.
        const std::uint32_t kind =
            RestoreConverter(services, journal, request, *scanned, records, target, result);
        reread.push_back({scanned->row, false, kind});
    }
    run.journalFailed = result.outcome == WriteOutcome::JournalNotWritable;
    run.converters.push_back(std::move(result));
    view.SetTotalPos(1);

    if (!request.probe) run.closingScan = RereadRows(services, lastScan, reread);
    return run;
}
