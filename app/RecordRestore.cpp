#include "RecordRestore.h"

#include "DescriptorRewrite.h"
#include "JournaledWrite.h"
#include "RestoreChoice.h"
#include "UserTexts.h"

namespace {

void Show(IDeviceView& view, ConverterWriteResult& result, const std::wstring& text,
          std::uint32_t style = kErrorBoxStyle) {
    ShowAndKeep(view, result, kTextRestoreCaption, text, style);
}

int ListedRowOf(IDeviceView& view, const std::wstring& serial) {
    const int rows = view.GetItemCount();
    for (int row = 0; row < rows; ++row)
        if (view.GetItemText(row, kColumnSerial) == serial) return row;
    return -1;
}

// Reads the open converter, checks it and writes the entry's record back.
void RestoreOpenConverter(const WorkflowServices& services, IRewriteJournal& journal,
                          const RestoreRequest& request, const JournalRecord& undone,
                          FtHandle handle, ConverterWriteResult& result) {
    IDeviceView& view = services.view;
    IConverterLibrary& library = *services.library;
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
    const std::wstring present =
        DecodeEepromText(services.codec, strings.SerialNumber, FtProgramStrings::kSerialNumberSize);
    if (present != request.serial) {
        result.outcome = WriteOutcome::Guard;
        Show(view, result, DevicesChangedText(result.row, request.serial, present),
             kWarningBoxStyle);
        return;
    }
    view.SetDevicePos(3);
    result.differingFields = DifferingFields(undone.entry.write, *result.read);
    if (!result.differingFields.empty()) {
        result.outcome = WriteOutcome::ChangedSinceWrite;
        Show(view, result, RestoreChangedText(request.serial, FieldList(result.differingFields)));
        return;
    }
    view.SetDevicePos(4);
    if (request.probe) {
        view.SetDevicePos(5);
        result.programmed = undone.entry.read;
        result.outcome = WriteOutcome::WouldWrite;
        return;
    }
    JournalEntry entry;
    entry.action = JournalAction::Restore;
    entry.restores = undone.entry.id;
    entry.converterIndex = result.row;
    entry.comPort = ListedComPort(view.GetItemText(result.row, kColumnPort));
    entry.deviceKind = undone.entry.deviceKind;
    entry.read = *result.read;
    entry.write = undone.entry.read;
    WriteJournaled({view, library, journal, kTextRestoreCaption}, handle, entry, result);
}

}  // namespace

std::optional<JournalRecord> FindRestoreEntry(const IRewriteJournal& journal,
                                              const IAnsiCodec& codec, const std::wstring& serial,
                                              const std::string& entryId) {
    std::vector<JournalRecord> records;
    std::wstring problem;
    std::string serialBytes;
    if (!journal.ReadAll(records, problem) || !codec.Encode(serial, serialBytes)) return {};
    return ChooseRestoreEntry(records, serialBytes, entryId);
}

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
    result.row = ListedRowOf(view, request.serial);

    std::vector<JournalRecord> records;
    std::wstring problem;
    std::string serialBytes;
    std::optional<JournalRecord> undone;
    if (!journal.ReadAll(records, problem)) {
        result.outcome = WriteOutcome::JournalNotWritable;
        Show(view, result, JournalNotReadableText(journal.Folder(), problem));
    } else if (!services.codec.Encode(request.serial, serialBytes) ||
               !(undone = ChooseRestoreEntry(records, serialBytes, request.entryId))) {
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
            RestoreOpenConverter(services, journal, request, *undone, handle, result);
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

    if (!request.probe) RunDeviceScan(services);
    return run;
}
