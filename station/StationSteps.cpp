#include "StationSteps.h"

#include "ConverterSession.h"
#include "DescriptorRewrite.h"
#include "UserTexts.h"

namespace {

void Fail(StationConverter& line, StationStep step, WriteOutcome failure) {
    line.outcome = StationOutcome::Failed;
    line.step = step;
    line.failure = failure;
}

// From the shared write's result to the station's line: the step is the one the outcome's row
// names.
void TakeWriteResult(const ConverterWriteResult& result, StationConverter& line) {
    // Taken before the outcome is looked at, so a failed write keeps its journal entry's id and
    // its first message too.
    line.journalEntry = result.journalEntry;
    line.libraryFailure = result.libraryFailure;
    if (!result.messages.empty()) line.message = result.messages.front().text;
    if (result.outcome == WriteOutcome::WrittenAndChecked) {
        line.outcome = StationOutcome::WrittenAndChecked;
        line.step = RowOf(result.outcome).step;
        if (result.readBack) line.serialAfter = result.readBack->serialNumber;
        return;
    }
    Fail(line, RowOf(result.outcome).step, result.outcome);
    line.differingFields = result.differingFields;
    // A failed close comes as a bare status; wrapped here, it takes the place of the library
    // failure copied above.
    if (result.outcome == WriteOutcome::CloseFailed && result.closeStatus)
        line.libraryFailure = LibraryFailure{LibraryCall::Close, *result.closeStatus};
}

}  // namespace

std::optional<ConverterAsRead> ReadNewConverter(IConverterLibrary& library, std::uint32_t index,
                                                StationConverter& line) {
    const ConverterRead read = ReadConverter(library, static_cast<std::int32_t>(index));
    // A failed read wins over a failed close. A failed close alone also counts: the record is then
    // dropped although it was read.
    const std::optional<LibraryFailure> failure = read.failure ? read.failure : read.closeFailure;
    if (failure) {
        line.libraryFailure = failure;
        Fail(line, StationStep::Read,
             failure->call == LibraryCall::Open         ? WriteOutcome::OpenFailed
             : failure->call == LibraryCall::ReadEeprom ? WriteOutcome::ReadFailed
                                                        : WriteOutcome::CloseFailed);
        return std::nullopt;
    }
    ConverterAsRead asRead;
    asRead.record = read.reading->record;
    asRead.chipId = read.reading->chipId;
    if (read.portAnswer) asRead.port = *read.portAnswer;
    return asRead;
}

void WriteMakerForm(const StationWriteContext& context, std::uint32_t index,
                    const ConverterAsRead& asRead, StationConverter& line) {
    ConverterWritePlan plan;
    plan.index = static_cast<std::int32_t>(index);
    plan.before = {asRead.record, asRead.chipId};
    plan.caption = kTextStationCaption;
    plan.decide = [&](const ConverterReading& now, JournalEntry& entry,
                      ConverterWriteResult& result) {
        if (!DecideMakerForm(now.record, RequiredDescription(line.deviceType), line.deviceType,
                             asRead.port, entry, result))
            return false;
        line.serialWritten = entry.write.serialNumber;
        return true;
    };

    ConverterWriteResult result;
    result.row = static_cast<int>(index);
    result.listedSerial = context.codec.Decode(line.serialBefore);
    // The station shows no boxes: its line reports the outcome and the first message.
    WriteConverter(context.library, context.journal, plan, {}, result);
    TakeWriteResult(result, line);
}
