#include "JournaledWrite.h"

#include "JournalProblemTexts.h"
#include "RecordBytes.h"
#include "UserTexts.h"

namespace {

// What the converter holds now, compared with what was programmed.
void ReadBack(const JournaledWriteStep& step, FtHandle handle, ConverterWriteResult& result) {
    EepromRecord readBack;
    if (const FtStatus status = step.library.ReadEeprom(handle, readBack); status != FT_OK) {
        result.outcome = WriteOutcome::ReadBackFailed;
        result.libraryFailure = LibraryFailure{LibraryCall::ReadBack, status};
        KeepMessage(result, kTextFtErrorCaption, ReadBackFailedText(result.listedSerial),
                    kErrorBoxStyle);
        return;
    }
    result.readBack = std::move(readBack);
    result.differingFields = DifferingFields(*result.programmed, *result.readBack);
    if (result.differingFields.empty()) {
        result.outcome = WriteOutcome::WrittenAndChecked;
        return;
    }
    result.outcome = WriteOutcome::ReadBackDiffers;
    KeepMessage(result, kTextFtErrorCaption,
                ReadBackDiffersText(result.listedSerial, FieldList(result.differingFields)),
                kErrorBoxStyle);
}

}  // namespace

void KeepMessage(ConverterWriteResult& result, const std::wstring& caption,
                 const std::wstring& text, std::uint32_t style) {
    result.messages.push_back({caption, text, style});
}

std::wstring FieldList(const std::vector<std::string>& fields) {
    std::wstring list;
    for (const std::string& field : fields) {
        if (!list.empty()) list += L", ";
        // Widens each char by itself without decoding, which suits ASCII field names such as
        // "Cbus0".
        list += std::wstring(field.begin(), field.end());
    }
    return list;
}

bool WriteJournaled(const JournaledWriteStep& step, FtHandle handle, JournalEntry& entry,
                    ConverterWriteResult& result) {
    result.programmed = entry.write;

    if (!FitsEepromStrings(entry.write)) {
        // Only a record that was never read from a converter can get here; nothing is written.
        result.outcome = WriteOutcome::DescriptionNotStorable;
        return true;
    }

    JournalProblem problem;
    if (!step.journal.Append(entry, problem)) {
        result.outcome = WriteOutcome::JournalNotWritable;
        KeepMessage(result, step.caption,
                    JournalNotWritableText(step.journal.Folder(), JournalProblemText(problem),
                                           result.listedSerial),
                    kErrorBoxStyle);
        return false;
    }
    result.journalEntry = entry.id;

    if (const FtStatus status = step.library.ProgramEeprom(handle, entry.write); status != FT_OK) {
        result.outcome = WriteOutcome::ProgramFailed;
        result.libraryFailure = LibraryFailure{LibraryCall::ProgramEeprom, status};
        KeepMessage(result, kTextFtErrorCaption, kTextEepromProgramFailed, kErrorBoxStyle);
    } else {
        if (step.programmed) step.programmed();
        ReadBack(step, handle, result);
    }

    JournalOutcomeLine outcome;
    outcome.entryId = entry.id;
    // Only the outcomes that follow a programming call reach here, and each has its line.
    outcome.outcome = RowOf(result.outcome).journalOutcome.value_or(JournalOutcome::Checked);
    if (result.libraryFailure) outcome.status = result.libraryFailure->status;
    outcome.differingFields = result.differingFields;
    outcome.readBack = result.readBack;
    outcome.readBackIsWrite = result.readBack && result.programmed &&
                              RecordBytes(*result.readBack) == RecordBytes(*result.programmed);
    if (!step.journal.AppendOutcome(outcome, problem)) {
        KeepMessage(result, step.caption,
                    JournalOutcomeNotWritableText(step.journal.Folder(),
                                                  JournalProblemText(problem), result.listedSerial),
                    kErrorBoxStyle);
        return false;
    }
    return true;
}
