#include "JournaledWrite.h"

#include "RecordBytes.h"
#include "UserTexts.h"

namespace {

JournalOutcome JournalOutcomeOf(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::ReadBackDiffers:
            return JournalOutcome::ReadBackDiffers;
        case WriteOutcome::ReadBackFailed:
            return JournalOutcome::ReadBackFailed;
        case WriteOutcome::ProgramFailed:
            return JournalOutcome::ProgramFailed;
        default:
            return JournalOutcome::Checked;
    }
}

// What the converter holds now, compared with what was programmed.
void ReadBack(const JournaledWriteStep& step, FtHandle handle, ConverterWriteResult& result) {
    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    if (step.library.ReadEeprom(handle, &record) != FT_OK) {
        result.outcome = WriteOutcome::ReadBackFailed;
        ShowAndKeep(step.view, result, kTextFtErrorCaption, ReadBackFailedText(result.listedSerial),
                    kErrorBoxStyle);
        return;
    }
    result.readBack = CaptureEepromRecord(record, strings);
    result.differingFields = DifferingFields(*result.programmed, *result.readBack);
    if (result.differingFields.empty()) {
        result.outcome = WriteOutcome::WrittenAndChecked;
        return;
    }
    result.outcome = WriteOutcome::ReadBackDiffers;
    ShowAndKeep(step.view, result, kTextFtErrorCaption,
                ReadBackDiffersText(result.listedSerial, FieldList(result.differingFields)),
                kErrorBoxStyle);
}

}  // namespace

void ShowAndKeep(IDeviceView& view, ConverterWriteResult& result, const std::wstring& caption,
                 const std::wstring& text, std::uint32_t style) {
    result.messages.push_back({caption, text, style});
    view.ShowMessage(text, caption, style);
}

std::wstring FieldList(const std::vector<std::string>& fields) {
    std::wstring list;
    for (const std::string& field : fields) {
        if (!list.empty()) list += L", ";
        list += std::wstring(field.begin(), field.end());
    }
    return list;
}

bool WriteJournaled(const JournaledWriteStep& step, FtHandle handle, JournalEntry& entry,
                    ConverterWriteResult& result) {
    result.programmed = entry.write;
    step.view.SetDevicePos(5);

    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    if (!StoreEepromRecord(entry.write, record, strings)) {
        // Only a record that was never read from a converter can get here; nothing is written.
        result.outcome = WriteOutcome::DescriptionNotStorable;
        return true;
    }

    // The chip the record is written to, so a restore can find this converter again whatever
    // other converters come to hold the same record.
    if (!entry.chipId) {
        std::uint32_t chipId = 0;
        if (step.library.GetChipId(handle, &chipId) == FT_OK) entry.chipId = chipId;
    }

    std::wstring problem;
    if (!step.journal.Append(entry, problem)) {
        result.outcome = WriteOutcome::JournalNotWritable;
        ShowAndKeep(step.view, result, step.caption,
                    JournalNotWritableText(step.journal.Folder(), problem, result.listedSerial),
                    kErrorBoxStyle);
        return false;
    }
    result.journalEntry = entry.id;

    if (step.library.ProgramEeprom(handle, &record) != FT_OK) {
        result.outcome = WriteOutcome::ProgramFailed;
        ShowAndKeep(step.view, result, kTextFtErrorCaption, kTextEepromProgramFailed,
                    kErrorBoxStyle);
    } else {
        step.view.SetDevicePos(6);
        ReadBack(step, handle, result);
    }

    JournalOutcomeLine outcome;
    outcome.entryId = entry.id;
    outcome.outcome = JournalOutcomeOf(result.outcome);
    outcome.differingFields = result.differingFields;
    outcome.readBack = result.readBack;
    outcome.readBackIsWrite = result.readBack && result.programmed &&
                              RecordBytes(*result.readBack) == RecordBytes(*result.programmed);
    if (!step.journal.AppendOutcome(outcome, problem)) {
        ShowAndKeep(
            step.view, result, step.caption,
            JournalOutcomeNotWritableText(step.journal.Folder(), problem, result.listedSerial),
            kErrorBoxStyle);
        return false;
    }
    return true;
}
