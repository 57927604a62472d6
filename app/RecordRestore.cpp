#include "RecordRestore.h"

#include <algorithm>

#include "DescriptorRewrite.h"
#include "JournaledWrite.h"
#include "UserTexts.h"

namespace {

void Show(IDeviceView& view, ConverterWriteResult& result, const std::wstring& text,
          std::uint32_t style = kErrorBoxStyle) {
    ShowAndKeep(view, result, kTextRestoreCaption, text, style);
}

std::vector<int> ListedRowsOf(IDeviceView& view, const std::wstring& serial) {
    std::vector<int> rows;
    const int count = view.GetItemCount();
    for (int row = 0; row < count; ++row)
        if (view.GetItemText(row, kColumnSerial) == serial) rows.push_back(row);
    return rows;
}

// Before anything is opened: whether the journal holds an entry that the converter's chip ID
// could make the one to undo.
bool AnyEntryCouldApply(const std::vector<JournalRecord>& records, const RestoreTarget& target) {
    for (const JournalRecord& record : records) {
        if (!target.entryId.empty()) {
            if (record.entry.id == target.entryId) return true;
        } else if (record.entry.write.serialNumber == target.serialNumber &&
                   !(record.outcome && record.outcome->outcome == JournalOutcome::ProgramFailed)) {
            return true;
        }
    }
    return false;
}

struct RestoreInput {
    const RestoreRequest& request;
    const std::vector<JournalRecord>& records;
    RestoreTarget target;
};

// Takes the journal's choice for the converter as now read; false (shown and kept) when there
// is none.
bool Choose(IDeviceView& view, RestoreInput& input, RestoreChoice& choice,
            ConverterWriteResult& result) {
    const std::wstring& serial = input.request.serial;
    choice = ChooseRestoreEntry(input.records, input.target);
    switch (choice.refusal) {
        case RestoreRefusal::None:
            return true;
        case RestoreRefusal::NoEntry:
            result.outcome = WriteOutcome::NoJournaledWrite;
            Show(view, result, RestoreNoEntryText(serial), kWarningBoxStyle);
            return false;
        case RestoreRefusal::Ambiguous:
            result.outcome = WriteOutcome::RestoreAmbiguous;
            Show(view, result, RestoreAmbiguousText(serial, choice.candidates), kWarningBoxStyle);
            return false;
        case RestoreRefusal::OtherConverter:
            result.outcome = WriteOutcome::OtherConverter;
            Show(view, result, RestoreOtherConverterText(serial, input.target.entryId),
                 kWarningBoxStyle);
            return false;
    }
    return false;
}

// Reads the open converter, finds the entry that wrote it, checks it and writes the entry's
// record back.
void RestoreOpenConverter(const WorkflowServices& services, IRewriteJournal& journal,
                          RestoreInput& input, FtHandle handle, ConverterWriteResult& result) {
    IDeviceView& view = services.view;
    IConverterLibrary& library = *services.library;
    std::uint32_t chipId = 0;
    if (library.GetChipId(handle, &chipId) == FT_OK) input.target.chipId = chipId;

    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    view.SetDevicePos(2);
    if (library.ReadEeprom(handle, &record) != FT_OK) {
        result.outcome = WriteOutcome::ReadFailed;
        ShowAndKeep(view, result, kTextFtErrorCaption, kTextEepromReadFailed, kErrorBoxStyle);
        return;
    }
    result.read = CaptureEepromRecord(record, strings);
    const std::wstring& serial = input.request.serial;
    const std::wstring present =
        DecodeEepromText(services.codec, strings.SerialNumber, FtProgramStrings::kSerialNumberSize);
    if (present != serial) {
        result.outcome = WriteOutcome::Guard;
        Show(view, result, DevicesChangedText(result.row, serial, present), kWarningBoxStyle);
        return;
    }
    view.SetDevicePos(3);
    RestoreChoice choice;
    if (!Choose(view, input, choice, result)) return;
    const JournalRecord& undone = *choice.undone;
    if (choice.contentsUnknown) {
        Show(view, result, RestoreContentsUnknownText(serial, undone.entry.id),
             kInformationBoxStyle);
    } else {
        result.differingFields = DifferingFields(undone.entry.write, *result.read);
        if (!result.differingFields.empty()) {
            result.outcome = WriteOutcome::ChangedSinceWrite;
            Show(view, result, RestoreChangedText(serial, FieldList(result.differingFields)));
            return;
        }
    }
    view.SetDevicePos(4);
    if (input.request.probe) {
        view.SetDevicePos(5);
        result.programmed = undone.entry.read;
        result.outcome = WriteOutcome::WouldWrite;
        return;
    }
    JournalEntry entry;
    entry.action = JournalAction::Restore;
    entry.restores = undone.entry.id;
    entry.converterIndex = result.row;
    entry.port = ListedComPort(view.GetItemText(result.row, kColumnPort));
    entry.chipId = input.target.chipId;
    entry.deviceKind = undone.entry.deviceKind;
    entry.read = *result.read;
    entry.write = undone.entry.read;
    WriteJournaled({view, library, journal, kTextRestoreCaption}, handle, entry, result);
}

}  // namespace

WriteRunResult RunRecordRestore(const WorkflowServices& services, IRewriteJournal& journal,
                                const RestoreRequest& request) {
    IDeviceView& view = services.view;
    view.SetTotalRange(0, 1);
    view.SetDeviceRange(0, kRewriteStepCount);
    view.SetTotalPos(0);
    view.SetDevicePos(0);

    WriteRunResult run;
    ConverterWriteResult result;
    result.listedSerial = request.serial;
    const std::vector<int> rows = ListedRowsOf(view, request.serial);
    result.row = rows.empty() ? -1 : rows.front();
    if (request.row) {
        const bool listed = std::find(rows.begin(), rows.end(), *request.row) != rows.end();
        result.row = listed ? *request.row : -1;
    }

    std::vector<JournalRecord> records;
    std::wstring problem;
    RestoreTarget target;
    target.entryId = request.entryId;
    target.convertersShowingSerial = static_cast<int>(rows.size());
    const bool encoded = services.codec.Encode(request.serial, target.serialNumber);
    if (encoded && !journal.Read({{target.serialNumber}, request.entryId}, records, problem)) {
        result.outcome = WriteOutcome::JournalNotWritable;
        Show(view, result, JournalNotReadableText(journal.Folder(), problem));
    } else if (!encoded || !AnyEntryCouldApply(records, target)) {
        // Not even an entry of another chip could be meant: nothing is opened.
        result.outcome = WriteOutcome::NoJournaledWrite;
        Show(view, result, RestoreNoEntryText(request.serial), kWarningBoxStyle);
    } else if (result.row < 0) {
        result.outcome = WriteOutcome::NotListed;
        Show(view, result, RestoreNotListedText(request.serial), kWarningBoxStyle);
    } else {
        view.SetDevicePos(1);
        FtHandle handle = nullptr;
        if (services.library == nullptr || services.library->Open(result.row, &handle) != FT_OK) {
            result.outcome = WriteOutcome::OpenFailed;
            Show(view, result, RestoreOpenFailedText(request.serial));
        } else {
            result.outcome = WriteOutcome::WrittenAndChecked;
            RestoreInput input{request, records, target};
            RestoreOpenConverter(services, journal, input, handle, result);
            view.SetDevicePos(7);
            if (services.library->Close(handle) != FT_OK) {
                result.closeFailed = true;
                if (!IsFailure(result.outcome)) result.outcome = WriteOutcome::CloseFailed;
                ShowAndKeep(view, result, kTextFtErrorCaption, kTextCloseFailed, kErrorBoxStyle);
            }
        }
        view.SetDevicePos(8);
    }
    run.journalFailed = result.outcome == WriteOutcome::JournalNotWritable;
    run.converters.push_back(std::move(result));
    view.SetTotalPos(1);

    if (!request.probe) run.closingScan = RunDeviceScan(services);
    return run;
}
