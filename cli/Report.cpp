#include "Report.h"

#include <algorithm>

#include "DeviceIdentification.h"
#include "DeviceScan.h"

namespace {

bool ScanFailed(const std::optional<ConverterCalls>& calls, std::wstring& step) {
    if (!calls) return false;
    if (calls->open && *calls->open != FT_OK) return step = L"open", true;
    if (calls->read && *calls->read != FT_OK) return step = L"read", true;
    if (calls->close && *calls->close != FT_OK) return step = L"close", true;
    return false;
}

// The report's outcome and failed step for what the workflow did.
void JudgeWrite(WriteOutcome outcome, ConverterReport& converter) {
    auto fail = [&converter](const wchar_t* step) {
        converter.outcome = ConverterOutcome::Failed;
        converter.failedStep = step;
    };
    switch (outcome) {
        case WriteOutcome::LeftAlone:
            converter.outcome = ConverterOutcome::NothingToDo;
            return;
        case WriteOutcome::NotReached:
            converter.outcome = ConverterOutcome::NotReached;
            return;
        case WriteOutcome::WouldWrite:
            converter.outcome = ConverterOutcome::WouldWrite;
            return;
        case WriteOutcome::WrittenAndChecked:
            converter.outcome = ConverterOutcome::Written;
            return;
        case WriteOutcome::OpenFailed:
            return fail(L"open");
        case WriteOutcome::ReadFailed:
            return fail(L"read");
        case WriteOutcome::Guard:
            return fail(L"guard");
        case WriteOutcome::DescriptionNotStorable:
            return fail(L"description");
        case WriteOutcome::JournalNotWritable:
            return fail(L"journal");
        case WriteOutcome::ChangedSinceWrite:
            return fail(L"changed");
        case WriteOutcome::NoJournaledWrite:
            return fail(L"noEntry");
        case WriteOutcome::NotListed:
            return fail(L"notListed");
        case WriteOutcome::RestoreAmbiguous:
            return fail(L"ambiguous");
        case WriteOutcome::OtherConverter:
            return fail(L"otherConverter");
        case WriteOutcome::ProgramFailed:
            return fail(L"program");
        case WriteOutcome::ReadBackFailed:
        case WriteOutcome::ReadBackDiffers:
            return fail(L"readBack");
        case WriteOutcome::CloseFailed:
            return fail(L"close");
    }
}

void TakeWriteResult(const ConverterWriteResult& result, const IAnsiCodec& codec,
                     ConverterReport& converter) {
    if (result.programmed) converter.written = SnapshotOfRecord(codec, *result.programmed);
    if (result.readBack) converter.readBack = SnapshotOfRecord(codec, *result.readBack);
    converter.differingFields = result.differingFields;
    converter.journalEntry = result.journalEntry;
    converter.writeOutcome = WriteOutcomeName(result.outcome);
    for (const ShownMessage& message : result.messages)
        converter.messages.push_back(
            {RunPhase::Rewrite, result.row, message.caption, message.text});
    JudgeWrite(result.outcome, converter);
}

const ConverterWriteResult* ResultOfRow(const WriteRunResult* written, int row) {
    if (written == nullptr) return nullptr;
    for (const ConverterWriteResult& result : written->converters)
        if (result.row == row) return &result;
    return nullptr;
}

}  // namespace

EepromSnapshot SnapshotOfRecord(const IAnsiCodec& codec, const EepromRecord& record) {
    EepromSnapshot snapshot;
    snapshot.manufacturer = codec.Decode(record.manufacturer);
    snapshot.manufacturerId = codec.Decode(record.manufacturerId);
    snapshot.description = codec.Decode(record.description);
    snapshot.serialNumber = codec.Decode(record.serialNumber);
    snapshot.fields = record.fields;
    return snapshot;
}

std::wstring DeviceKindName(std::optional<std::uint32_t> typeCode) {
    const std::string name = ::DeviceKindName(typeCode.value_or(kDeviceTypeNone));
    return std::wstring(name.begin(), name.end());
}

std::wstring OutcomeName(ConverterOutcome outcome) {
    switch (outcome) {
        case ConverterOutcome::Listed:
            return L"listed";
        case ConverterOutcome::NothingToDo:
            return L"nothingToDo";
        case ConverterOutcome::Written:
            return L"written";
        case ConverterOutcome::WouldWrite:
            return L"wouldWrite";
        case ConverterOutcome::Failed:
            return L"failed";
        case ConverterOutcome::NotReached:
            return L"notReached";
    }
    return L"failed";
}

std::string AttemptEndName(OpeningEnd end) {
    switch (end) {
        case OpeningEnd::Answered:
            return "answered";
        case OpeningEnd::PortNotOpened:
            return "portNotOpened";
        case OpeningEnd::LineRefused:
            return "lineRefused";
        case OpeningEnd::TransferFailed:
            return "transferFailed";
        case OpeningEnd::NoAnswer:
            return "noAnswer";
        case OpeningEnd::AnswerNotUnderstood:
            return "answerNotUnderstood";
        case OpeningEnd::Aborted:
            return "aborted";
        case OpeningEnd::Excluded:
            return "excluded";
    }
    return "noAnswer";
}

std::wstring AttemptEndText(const OpeningOutcome& outcome) {
    std::wstring text;
    switch (outcome.end) {
        case OpeningEnd::Answered:
            text = L"erkannt";
            break;
        case OpeningEnd::PortNotOpened:
            text = L"Port l\u00E4sst sich nicht \u00F6ffnen";
            break;
        case OpeningEnd::LineRefused:
            text = L"Leitungseinstellungen abgelehnt";
            break;
        case OpeningEnd::TransferFailed:
            text = L"Lesen oder Schreiben gescheitert";
            break;
        case OpeningEnd::NoAnswer:
            text = L"keine Antwort";
            break;
        case OpeningEnd::AnswerNotUnderstood:
            text = L"Antwort nicht verstanden";
            break;
        case OpeningEnd::Aborted:
            text = L"abgebrochen";
            break;
        case OpeningEnd::Excluded:
            text = L"Port ausgenommen";
            break;
    }
    if (outcome.systemError) {
        text += L" (Systemfehler " + std::to_wstring(*outcome.systemError);
        if (!outcome.systemErrorText.empty()) text += L": " + outcome.systemErrorText;
        text += L")";
    }
    return text;
}

RunReport MakeReport(const CRunRecord& record, const CliOptions& options,
                     const std::vector<int>& selected, bool interrupted,
                     const WriteRunResult* written, const IAnsiCodec* codec) {
    RunReport report;
    report.command = options.command;
    report.probe = options.probe;
    report.serialFilter = options.serials;
    report.interrupted = interrupted;

    const std::vector<ListRow> listed = record.List(RunPhase::Scan);
    const std::vector<ListRow> listedAfter = record.List(RunPhase::ClosingScan);
    // The write's messages come with its results; the record keeps the scans' messages.
    std::vector<RunMessage> messages;
    for (const RunMessage& message : record.Messages())
        if (message.phase != RunPhase::Rewrite) messages.push_back(message);
    bool anyFailed = false;
    for (const int index : selected) {
        if (index < 0 || static_cast<std::size_t>(index) >= listed.size()) continue;
        ConverterReport converter;
        converter.index = index;
        converter.listed = listed[static_cast<std::size_t>(index)];
        converter.typeCode = ListedTypeCode(converter.listed[kColumnType]);
        for (const RunMessage& message : messages)
            if (message.row == index) converter.messages.push_back(message);

        const std::optional<ConverterCalls> scan = record.FindCalls(RunPhase::Scan, index);
        if (scan) {
            converter.port = scan->port;
            converter.before = scan->readRecord;
        }
        if (!converter.port.IsEmpty())
            converter.attempts = record.Attempts(RunPhase::Scan, converter.port);
        std::wstring step;
        const bool scanFailed = ScanFailed(scan, step);
        if (options.command == CliCommand::List) {
            converter.outcome = scanFailed ? ConverterOutcome::Failed : ConverterOutcome::Listed;
            converter.failedStep = scanFailed ? step : L"";
        } else {
            if (static_cast<std::size_t>(index) < listedAfter.size())
                converter.listedAfter = listedAfter[static_cast<std::size_t>(index)];
            if (const auto closing = record.FindCalls(RunPhase::ClosingScan, index)) {
                converter.after = closing->readRecord;
                if (!closing->port.IsEmpty())
                    converter.attemptsAfter = record.Attempts(RunPhase::ClosingScan, closing->port);
            }
            const ConverterWriteResult* result = ResultOfRow(written, index);
            if (result != nullptr && codec != nullptr) {
                TakeWriteResult(*result, *codec, converter);
            } else {
                converter.outcome = ConverterOutcome::NotReached;
            }
            if (scanFailed && converter.outcome != ConverterOutcome::Failed) {
                converter.outcome = ConverterOutcome::Failed;
                converter.failedStep = step;
            }
        }
        anyFailed = anyFailed || converter.outcome == ConverterOutcome::Failed;
        report.converters.push_back(std::move(converter));
    }
    for (const RunMessage& message : messages) {
        const bool ofSelected =
            std::find(selected.begin(), selected.end(), message.row) != selected.end();
        if (!ofSelected) report.generalMessages.push_back(message);
    }
    if (written != nullptr) {
        // A restore of a converter that is not listed has no row to report under.
        for (const ConverterWriteResult& result : written->converters) {
            const bool reported =
                std::find(selected.begin(), selected.end(), result.row) != selected.end();
            if (reported) continue;
            for (const ShownMessage& message : result.messages)
                report.generalMessages.push_back(
                    {RunPhase::Rewrite, result.row, message.caption, message.text});
            anyFailed = anyFailed || IsFailure(result.outcome);
        }
    }
    report.exitCode = interrupted ? kExitInterrupted : anyFailed ? kExitConverterFailed : kExitDone;
    return report;
}
