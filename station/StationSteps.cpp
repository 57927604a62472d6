#include "StationSteps.h"

#include "DescriptorRewrite.h"
#include "JournaledWrite.h"
#include "QuietView.h"

namespace {

constexpr const wchar_t* kStationCaption = L"Station";

void Fail(StationConverter& line, StationStep step, WriteOutcome failure) {
    line.outcome = StationOutcome::Failed;
    line.step = step;
    line.failure = failure;
}

// From the shared write step's result to the station's line.
void TakeWriteResult(const ConverterWriteResult& result, StationConverter& line) {
    line.journalEntry = result.journalEntry;
    if (!result.messages.empty()) line.message = result.messages.front().text;
    switch (result.outcome) {
        case WriteOutcome::WrittenAndChecked:
            line.outcome = StationOutcome::WrittenAndChecked;
            line.step = StationStep::ReadBack;
            if (result.readBack) line.serialAfter = result.readBack->serialNumber;
            return;
        case WriteOutcome::ReadBackFailed:
            Fail(line, StationStep::ReadBack, result.outcome);
            return;
        case WriteOutcome::ReadBackDiffers:
            Fail(line, StationStep::ReadBack, result.outcome);
            line.differingFields = result.differingFields;
            return;
        default:
            Fail(line, StationStep::Write, result.outcome);
            return;
    }
}

// Checks the open converter and writes it; `line` holds the outcome.
void WriteOpenConverter(const StationWriteContext& context, FtHandle handle, std::uint32_t index,
                        const ConverterAsRead& asRead, StationConverter& line) {
    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    if (context.library.ReadEeprom(handle, &record) != FT_OK) {
        Fail(line, StationStep::Check, WriteOutcome::ReadFailed);
        return;
    }
    const EepromRecord now = CaptureEepromRecord(record, strings);
    line.differingFields = DifferingFields(asRead.record, now);
    if (!line.differingFields.empty()) {
        // Never write what was made for one converter into another.
        Fail(line, StationStep::Check, WriteOutcome::Guard);
        return;
    }

    const std::string_view description = RequiredDescription(line.deviceType);
    if (description.empty() || description.size() >= FtProgramStrings::kDescriptionSize) {
        Fail(line, StationStep::Check, WriteOutcome::DescriptionNotStorable);
        return;
    }
    ClearMakerStrings(strings);
    ApplyMakerForm(record, strings, description);

    JournalEntry entry;
    entry.action = JournalAction::Rewrite;
    entry.converterIndex = static_cast<std::int32_t>(index);
    entry.port = asRead.port;
    entry.deviceKind = DeviceKindName(line.deviceType);
    entry.read = now;
    entry.write = CaptureEepromRecord(record, strings);
    line.serialWritten = entry.write.serialNumber;

    CQuietView view;
    ConverterWriteResult result;
    result.row = static_cast<int>(index);
    result.listedSerial = context.codec.Decode(line.serialBefore);
    WriteJournaled({view, context.library, context.journal, kStationCaption}, handle, entry,
                   result);
    TakeWriteResult(result, line);
}

}  // namespace

std::optional<ConverterAsRead> ReadNewConverter(IConverterLibrary& library, std::uint32_t index,
                                                StationConverter& line) {
    FtHandle handle = nullptr;
    if (library.Open(static_cast<std::int32_t>(index), &handle) != FT_OK) {
        Fail(line, StationStep::Read, WriteOutcome::OpenFailed);
        return {};
    }
    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    std::optional<ConverterAsRead> read;
    if (library.ReadEeprom(handle, &record) != FT_OK) {
        Fail(line, StationStep::Read, WriteOutcome::ReadFailed);
    } else {
        read.emplace();
        read->record = CaptureEepromRecord(record, strings);
        PortName port;
        if (library.GetPortName(handle, &port) == FT_OK) read->port = port;
    }
    if (library.Close(handle) != FT_OK && read) {
        Fail(line, StationStep::Read, WriteOutcome::CloseFailed);
        read.reset();
    }
    return read;
}

void WriteMakerForm(const StationWriteContext& context, std::uint32_t index,
                    const ConverterAsRead& asRead, StationConverter& line) {
    FtHandle handle = nullptr;
    if (context.library.Open(static_cast<std::int32_t>(index), &handle) != FT_OK) {
        Fail(line, StationStep::Check, WriteOutcome::OpenFailed);
        return;
    }
    WriteOpenConverter(context, handle, index, asRead, line);
    if (context.library.Close(handle) != FT_OK && line.outcome != StationOutcome::Failed)
        Fail(line, StationStep::Close, WriteOutcome::CloseFailed);
}
