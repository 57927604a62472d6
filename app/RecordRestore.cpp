/*
 * Undoes a journaled write by writing the record that entry had read back to the converter.
 * RunRecordRestore picks the scanned row, reads the journal and refuses what can be refused
 * without opening anything; RestoreConverter then builds a plan whose callbacks do the remaining
 * checks against the converter as it is read now. The journal is thus judged twice: roughly by
 * AnyEntryCouldApply, then finally by Choose once the chip ID is known. Each refusal sets an
 * outcome and a message in the one ConverterWriteResult.
 */
#include "RecordRestore.h"

#include <algorithm>

#include "ConverterSession.h"
#include "DeviceBar.h"
#include "JournaledWrite.h"
#include "UserTexts.h"

namespace {

void Show(IDeviceView& view, ConverterWriteResult& result, const std::wstring& text,
          std::uint32_t style = kErrorBoxStyle) {
    ShowAndKeep(view, result.messages, {kTextRestoreCaption, text, style});
}

// Converters whose record was not read are left out, so RestoreConverter can dereference the
// record of any pointer returned here. The pointers lead into `scan` and last only as long as its
// converter list is unchanged.
std::vector<const ScannedConverter*> ConvertersShowing(const ScanResult& scan,
                                                       const std::wstring& serial) {
    std::vector<const ScannedConverter*> showing;
    for (const ScannedConverter& scanned : scan.converters)
        if (scanned.record && scanned.columns[kColumnSerial] == serial) showing.push_back(&scanned);
    return showing;
}

// Before anything is opened: whether the journal holds an entry that the converter's chip ID
// could make the one to undo.
bool AnyEntryCouldApply(const std::vector<JournalRecord>& records, const RestoreTarget& target) {
    for (const JournalRecord& record : records) {
        // A given entry id decides alone, and the serial number is not looked at. Without one, the
        // serial number is matched against the written record, because that is what the converter
        // shows after the write. An entry without an outcome counts; one whose programming failed
        // does not.
        if (!target.entryId.empty()) {
            if (record.entry.id == target.entryId) return true;
        } else if (record.entry.write.serialNumber == target.serialNumber &&
                   !(record.outcome && record.outcome->outcome == JournalOutcome::ProgramFailed)) {
            return true;
        }
    }
    return false;
}

// The journal's choice for the converter as now read; false (the message kept) when there is
// none.
bool Choose(const std::vector<JournalRecord>& records, const RestoreTarget& target,
            const std::wstring& serial, RestoreChoice& choice, ConverterWriteResult& result) {
    // `choice` is filled even on a refusal, since the ambiguous text needs its candidates.
    choice = ChooseRestoreEntry(records, target);
    // Returns false in every case, so each refusal below can be returned in one statement.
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
    }
    // Reached only by a refusal value that no case lists; it counts as no choice, though no
    // outcome or message is set.
    return false;
}

// Opens the converter, finds the entry that wrote it, checks it and writes the entry's record
// back, through the one write of every workflow.
void RestoreConverter(const WorkflowServices& services, IRewriteJournal& journal,
                      const RestoreRequest& request, const ScannedConverter& scanned,
                      const std::vector<JournalRecord>& records, RestoreTarget target,
                      ConverterWriteResult& result) {
    IDeviceView& view = services.view;
    const std::wstring& serial = request.serial;
    ConverterWritePlan plan;
    plan.index = scanned.row;
    // What the scan read, kept as the state to hold the newly read converter against.
    plan.before = {*scanned.record, scanned.chipId};
    plan.probe = request.probe;
    plan.caption = kTextRestoreCaption;
    plan.openFailedMessage =
        ShownMessage{kTextRestoreCaption, RestoreOpenFailedText(serial), kErrorBoxStyle};
    // The callbacks capture references to locals and parameters of this function, so the plan must
    // not be used after it returns.
    plan.guardMessage = [&services, &scanned, &serial](const GuardRefusal& refusal,
                                                       const ConverterReading& now) {
        return ShownMessage{
            kTextRestoreCaption,
            ConverterNotAsReadText(services.codec, scanned.row, serial, refusal, now.record),
            kWarningBoxStyle};
    };
    // Returning false means there is nothing to write, with the reason already in `decided`.
    // Returning true hands over an entry with its action, origin and new contents filled in.
    plan.decide = [&](const ConverterReading& now, JournalEntry& entry,
                      ConverterWriteResult& decided) {
        // The chip ID comes from the reading just made, not from the scan. `target` was passed by
        // value, so the caller's copy is unaffected.
        target.chipId = now.chipId;
        RestoreChoice choice;
        if (!Choose(records, target, serial, choice, decided)) return false;
        // Relies on `undone` being set whenever Choose has returned true.
        const JournalRecord& undone = *choice.undone;
        // When it is unknown what the undone write left behind, comparing would prove nothing, so
        // the user is informed and the restore goes on.
        if (choice.contentsUnknown) {
            decided.messages.push_back({kTextRestoreCaption,
                                        RestoreContentsUnknownText(serial, undone.entry.id),
                                        kInformationBoxStyle});
        } else {
            // Any difference means the converter was changed after that write, and restoring would
            // discard the change. If the entry wrote Cbus0 = 3 and the converter now holds 4, the
            // list is "Cbus0" and the restore is refused.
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
        // The undone entry's earlier contents become the new ones: if it read description "A" and
        // wrote "B", the converter should now hold "B" and is given "A".
        entry.write = undone.entry.read;
        return true;
    };
    WriteConverter(*services.library, journal, plan, BarAndBoxes(view), result);
}

}  // namespace

WriteRunResult RunRecordRestore(const WorkflowServices& services, IRewriteJournal& journal,
                                const ScanResult& lastScan, const RestoreRequest& request) {
    IDeviceView& view = services.view;
    view.SetTotalRange(0, 1);
    view.SetDeviceRange(0, kRewriteStepCount);
    view.SetTotalPos(0);
    view.SetDevicePos(kBarRowStart);

    WriteRunResult run;
    ConverterWriteResult result;
    result.listedSerial = request.serial;
    const std::vector<const ScannedConverter*> showing =
        ConvertersShowing(lastScan, request.serial);
    // Without a requested row the first match is taken. If rows 0 and 2 both show the serial, row
    // 0 is used, and the count of 2 in `target` lets the choice take the duplicate into account.
    const ScannedConverter* scanned = showing.empty() ? nullptr : showing.front();
    if (request.row) {
        const auto meant = std::find_if(showing.begin(), showing.end(), [&](const auto* shown) {
            return shown->row == *request.row;
        });
        // A requested row that no longer shows the serial gives null and never falls back to
        // another row, so a different converter is not restored by mistake.
        scanned = meant != showing.end() ? *meant : nullptr;
    }
    result.row = scanned != nullptr ? scanned->row : -1;

    std::vector<JournalRecord> records;
    std::wstring problem;
    RestoreTarget target;
    target.entryId = request.entryId;
    target.convertersShowingSerial = static_cast<int>(showing.size());
    // A serial that cannot be encoded skips the journal and ends in the "no entry" branch below.
    const bool encoded = services.codec.Encode(request.serial, target.serialNumber);
    // This condition also fills `records`, so it must come before AnyEntryCouldApply. Testing in
    // the other order would report an unreadable journal as one without an entry.
    if (encoded && !journal.Read({{target.serialNumber}, request.entryId}, records, problem)) {
        result.outcome = WriteOutcome::JournalNotWritable;
        Show(view, result, JournalNotReadableText(journal.Folder(), problem));
    } else if (!encoded || !AnyEntryCouldApply(records, target)) {
        // Not even an entry of another chip could be meant: nothing is opened.
        result.outcome = WriteOutcome::NoJournaledWrite;
        Show(view, result, RestoreNoEntryText(request.serial), kWarningBoxStyle);
    } else if (scanned == nullptr) {
        result.outcome = WriteOutcome::NotListed;
        Show(view, result, RestoreNotListedText(request.serial), kWarningBoxStyle);
    } else if (services.library == nullptr) {
        result.outcome = WriteOutcome::OpenFailed;
        Show(view, result, RestoreOpenFailedText(request.serial));
        view.SetDevicePos(kBarDone);
    } else {
        RestoreConverter(services, journal, request, *scanned, records, target, result);
    }
    // Read before `result` is moved into the run on the next line.
    run.journalFailed = result.outcome == WriteOutcome::JournalNotWritable;
    run.converters.push_back(std::move(result));
    view.SetTotalPos(1);

    // The scan also follows a refusal or a failure; only a probe leaves closingScan unset.
    if (!request.probe) run.closingScan = RunDeviceScan(services);
    return run;
}
