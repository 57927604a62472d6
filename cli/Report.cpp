/*
 * Builds the run's report from what the scan and the write run returned, and holds the names and
 * texts that go with it. MakeReport takes each selected converter through the first scan, then the
 * closing scan, then its write result, and only then decides whether a scan failure overrides the
 * outcome. That order matters, because later steps look at what earlier ones filled in. Messages
 * that belong to no reported converter are gathered as the run's own, and the exit code follows
 * from the interruption flag and any failure seen.
 */
#include "Report.h"

#include <algorithm>
#include <cstring>

#include "ConverterSession.h"
#include "DeviceIdentification.h"
#include "DeviceListCells.h"
#include "DeviceScan.h"
#include "PortProblemTexts.h"

namespace {

// The report's outcome for what the workflow did, from the table of write outcomes.
void JudgeWrite(WriteOutcome outcome, ConverterReport& converter) {
    // The table row decides the report's outcome, so several write outcomes can share one end.
    // Failed is the only end that also names a step.
    const WriteOutcomeRow& row = RowOf(outcome);
    switch (row.end) {
        case WriteEnd::NothingToDo:
            converter.outcome = ConverterOutcome::NothingToDo;
            return;
        case WriteEnd::NotReached:
            converter.outcome = ConverterOutcome::NotReached;
            return;
        case WriteEnd::WouldWrite:
            converter.outcome = ConverterOutcome::WouldWrite;
            return;
        case WriteEnd::Written:
            converter.outcome = ConverterOutcome::Written;
            return;
        case WriteEnd::Failed:
            converter.outcome = ConverterOutcome::Failed;
            // Widens the name char by char, which is right only for plain ASCII. The row must hold
            // a null-terminated step name whenever its end is Failed.
            converter.failedStep =
                std::wstring(row.failedStep, row.failedStep + std::strlen(row.failedStep));
            return;
    }
}

// The scan's failed step: "open", "read" or "close".
std::wstring ScanFailedStep(const LibraryFailure& failure) {
    // Whatever is neither Open nor ReadEeprom is reported as "close", so a further call whose
    // failure the scan records would need its own branch here.
    return failure.call == LibraryCall::Open         ? L"open"
           : failure.call == LibraryCall::ReadEeprom ? L"read"
                                                     : L"close";
}

// Copies what the write workflow reported into the converter's entry. Records that are absent,
// such as a read-back that never took place, leave their fields empty.
void TakeWriteResult(const ConverterWriteResult& result, const IAnsiCodec& codec,
                     ConverterReport& converter) {
    if (result.programmed) converter.written = SnapshotOfRecord(codec, *result.programmed);
    if (result.readBack) converter.readBack = SnapshotOfRecord(codec, *result.readBack);
    converter.differingFields = result.differingFields;
    converter.journalEntry = result.journalEntry;
    converter.writeOutcome = WriteOutcomeName(result.outcome);
    // Assigned only when present, so a result without a library failure doesn't clear the field.
    if (result.libraryFailure) converter.libraryFailure = result.libraryFailure;
    converter.closeStatus = result.closeStatus;
    // MakeReport has already added the messages of both scans by now, so these come last in the
    // list; the phase tells them apart.
    for (const ShownMessage& message : result.messages)
        converter.messages.push_back(
            {RunPhase::Rewrite, result.row, message.caption, message.text});
    JudgeWrite(result.outcome, converter);
}

// Returns the first result for the row, or null when there was no write run or it has no result
// for this converter. The pointer refers into `written` and is valid only as long as that is.
const ConverterWriteResult* ResultOfRow(const WriteRunResult* written, int row) {
    if (written == nullptr) return nullptr;
    for (const ConverterWriteResult& result : written->converters)
        if (result.row == row) return &result;
    return nullptr;
}

// Treats the row as the position in the scan's list. A negative row, or row 3 in a scan of two
// converters, gives null, so callers must check before use.
const ScannedConverter* ScannedAt(const ScanResult& scan, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= scan.converters.size()) return nullptr;
    return &scan.converters[static_cast<std::size_t>(row)];
}

// A `row` of -1 marks messages that belong to no converter.
void AddMessages(std::vector<RunMessage>& to, RunPhase phase, int row,
                 const std::vector<ShownMessage>& messages) {
    for (const ShownMessage& message : messages)
        to.push_back({phase, row, message.caption, message.text});
}

}  // namespace

std::wstring DeviceKindName(std::optional<std::uint32_t> typeCode) {
    // value_or turns the optional into a plain number, which selects the overload returning
    // std::string and not this function. An empty type is named like kDeviceTypeNone.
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
    // Reached only by a value outside the enumeration; it is then reported as a failure and not as
    // a success.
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
    // The system error is added in brackets whichever end was chosen. Error 5 after a refused port
    // gives "Port lässt sich nicht öffnen (Systemfehler 5)", with a colon and the words before the
    // closing bracket if there are any.
    if (outcome.systemError) {
        text += L" (Systemfehler " + std::to_wstring(*outcome.systemError);
        if (const std::wstring words = SystemErrorWords(outcome); !words.empty())
            text += L": " + words;
        text += L")";
    }
    return text;
}

// `selected` holds row numbers of `scan`, and the report lists the converters in that order.
// `written` is null when there was no write run; everything about the closing scan is then left
// out.
RunReport MakeReport(const ScanResult& scan, const CliOptions& options,
                     const std::vector<int>& selected, bool interrupted, const IAnsiCodec& codec,
                     const WriteRunResult* written,
                     const std::vector<ShownMessage>& generalMessages) {
    RunReport report;
    report.command = options.command;
    report.probe = options.probe;
    report.serialFilter = options.serials;
    report.interrupted = interrupted;

    const ScanResult* closing = written != nullptr ? &written->closingScan : nullptr;
    bool anyFailed = false;
    for (const int index : selected) {
        const ScannedConverter* scanned = ScannedAt(scan, index);
        // A selected row the scan doesn't have gets no entry in the report.
        if (scanned == nullptr) continue;
        ConverterReport converter;
        converter.index = index;
        converter.listed = DeviceListRow(*scanned, codec);
        // The type is known once the device was asked for (or had no port to ask).
        if (scanned->kindSource != KindSource::NotAsked) {
            // Left empty for a device not asked, which lets the closing scan supply the type
            // further down.
            converter.typeCode = scanned->typeCode;
            converter.kindSource = scanned->kindSource;
        }
        converter.identified = scanned->kindSource == KindSource::Identified;
        converter.port = scanned->port;
        converter.chipId = scanned->chipId;
        // The chip ID itself is reported in either case; this flag says whether UsableChipId
        // accepts it, given whether it is shared.
        converter.chipIdUsable = UsableChipId(scanned->chipId, scanned->chipIdShared).has_value();
        if (scanned->record) converter.before = SnapshotOfRecord(codec, *scanned->record);
        converter.attempts = scanned->attempts;
        AddMessages(converter.messages, RunPhase::Scan, index, scanned->messages);
        const std::optional<LibraryFailure>& scanFailure = scanned->failure;
        if (options.command == CliCommand::List) {
            // For a list the scan alone decides: no write result or closing scan is looked at.
            converter.outcome = scanFailure ? ConverterOutcome::Failed : ConverterOutcome::Listed;
            if (scanFailure) {
                converter.failedStep = ScanFailedStep(*scanFailure);
                converter.libraryFailure = scanFailure;
            }
        } else {
            // The converter is looked up in the closing scan by its index from the first scan. If
            // that list is shorter, the fields for the state afterwards stay empty.
            if (const ScannedConverter* after = closing ? ScannedAt(*closing, index) : nullptr) {
                converter.listedAfter = DeviceListRow(*after, codec);
                if (after->record) converter.after = SnapshotOfRecord(codec, *after->record);
                converter.attemptsAfter = after->attempts;
                converter.identifiedAfter = after->kindSource == KindSource::Identified;
                // A restore asks no device: the kind it knows comes with the converter read
                // again after the write.
                if (!converter.typeCode && after->kindSource != KindSource::NotAsked) {
                    converter.typeCode = after->typeCode;
                    converter.kindSource = after->kindSource;
                }
                AddMessages(converter.messages, RunPhase::ClosingScan, index, after->messages);
            }
            if (const ConverterWriteResult* result = ResultOfRow(written, index)) {
                TakeWriteResult(*result, codec, converter);
            } else {
                // Provisional, as a failure in the first scan still turns it into Failed below.
                converter.outcome = ConverterOutcome::NotReached;
            }
            // The scan's failure to read a converter whose contents a cut write left damaged is
            // what a restore mends by writing its record back whole.
            const bool writtenBackWhole = options.command == CliCommand::Restore &&
                                          scanned->contentsUnreadable &&
                                          (converter.outcome == ConverterOutcome::Written ||
                                           converter.outcome == ConverterOutcome::WouldWrite);
            // A failed write keeps its own step and library failure; the scan's would hide them.
            // Otherwise the scan failure wins: a converter with nothing to do whose scan failed on
            // closing is reported as Failed at "close". A restore that wrote a damaged converter
            // back stays Written.
            if (scanFailure && converter.outcome != ConverterOutcome::Failed && !writtenBackWhole) {
                converter.outcome = ConverterOutcome::Failed;
                converter.failedStep = ScanFailedStep(*scanFailure);
                converter.libraryFailure = scanFailure;
            }
        }
        // Must be read before the push below, which moves the converter's contents away.
        anyFailed = anyFailed || converter.outcome == ConverterOutcome::Failed;
        report.converters.push_back(std::move(converter));
    }

    // Messages of converters not reported, and those shown for none, are the run's own.
    const auto isSelected = [&selected](int row) {
        return std::find(selected.begin(), selected.end(), row) != selected.end();
    };
    AddMessages(report.generalMessages, RunPhase::Scan, -1, scan.generalMessages);
    for (const ScannedConverter& scanned : scan.converters)
        if (!isSelected(scanned.row))
            AddMessages(report.generalMessages, RunPhase::Scan, scanned.row, scanned.messages);
    // The caller's own messages are filed under the scan phase, after those of the scan itself.
    AddMessages(report.generalMessages, RunPhase::Scan, -1, generalMessages);
    if (written != nullptr) {
        AddMessages(report.generalMessages, RunPhase::Rewrite, -1, written->generalMessages);
        // A restore of a converter that is not listed has no row to report under.
        for (const ConverterWriteResult& result : written->converters) {
            // Results of selected rows were taken into their entries above; adding them here would
            // report their messages twice.
            if (isSelected(result.row)) continue;
            AddMessages(report.generalMessages, RunPhase::Rewrite, result.row, result.messages);
            // Counts towards the exit code although no converter entry shows it, so a failed
            // restore of an unlisted converter doesn't end as done.
            anyFailed = anyFailed || IsFailure(result.outcome);
        }
        AddMessages(report.generalMessages, RunPhase::ClosingScan, -1,
                    written->closingScan.generalMessages);
        for (const ScannedConverter& scanned : written->closingScan.converters)
            if (!isSelected(scanned.row))
                AddMessages(report.generalMessages, RunPhase::ClosingScan, scanned.row,
                            scanned.messages);
    }
    // An interruption outranks a failure: a run stopped after one converter failed returns
    // kExitInterrupted, and the failure shows only in the report.
    report.exitCode = interrupted ? kExitInterrupted : anyFailed ? kExitConverterFailed : kExitDone;
    return report;
}
