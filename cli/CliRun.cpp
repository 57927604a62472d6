#include "CliRun.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "ApplicationSession.h"
#include "CentralCommand.h"
#include "ConsoleView.h"
#include "ControlEscape.h"
#include "JournalCsv.h"
#include "JournalProblemTexts.h"
#include "JournalReport.h"
#include "JournalTexts.h"
#include "LineForwarding.h"
#include "LineTexts.h"
#include "Report.h"
#include "ReportJson.h"
#include "ReportTable.h"
#include "StationCommand.h"
#include "Utf8.h"

namespace {

constexpr const wchar_t* kProgramCaption = L"pelvaro-cli";

struct Selection {
    // Holds the row numbers the scan gave, not positions in scan.converters.
    std::vector<int> rows;
    std::vector<std::wstring> unknownSerials;
};

// Every listed converter, or those whose serial number was asked for. Chosen after the first
// scan, by index, since a rewrite changes the serial numbers.
Selection SelectRows(const ScanResult& scan, const std::vector<std::wstring>& serials,
                     const IAnsiCodec& codec) {
    Selection selection;
    for (const ScannedConverter& scanned : scan.converters) {
        const std::wstring serial = SerialNumberOf(scanned, codec);
        const bool wanted =
            serials.empty() || std::find(serials.begin(), serials.end(), serial) != serials.end();
        if (wanted) selection.rows.push_back(scanned.row);
    }
    for (const std::wstring& serial : serials) {
        const bool listed = std::any_of(scan.converters.begin(), scan.converters.end(),
                                        [&serial, &codec](const ScannedConverter& row) {
                                            return SerialNumberOf(row, codec) == serial;
                                        });
        if (!listed) selection.unknownSerials.push_back(serial);
    }
    return selection;
}

// The devices a command needs to know: a restore none (the journal says what goes back), a
// rewrite of some converters only theirs, the others every one.
IdentifyWhich IdentifyForCommand(const CliOptions& options, const IAnsiCodec& codec) {
    if (options.command == CliCommand::Restore) return IdentifyNone;
    if (options.command != CliCommand::Rewrite || options.serials.empty()) return {};
    return [&serials = options.serials, &codec](const ScannedConverter& scanned) {
        return std::find(serials.begin(), serials.end(), SerialNumberOf(scanned, codec)) !=
               serials.end();
    };
}

// Journal ids are ASCII; anything else cannot name one.
std::string ToNarrow(const std::wstring& text) {
    std::string narrow;
    // Each character from 0x80 up becomes one '?', so "12ä" turns into "12?".
    for (const wchar_t character : text)
        narrow.push_back(character < 0x80 ? static_cast<char>(character) : '?');
    return narrow;
}

void WriteReport(const CliOptions& options, const CliEnvironment& environment,
                 const RunReport& report) {
    if (options.json) {
        environment.writeOutput(ReportJson(report));
    } else {
        environment.writeOutput(ToUtf8(ReportTable(report)));
    }
}

int ShowJournal(const CliOptions& options, const CliEnvironment& environment) {
    if (options.central) return ShowCentralJournal(options, environment);
    JournalQuery query;
    for (const std::wstring& serial : options.serials) {
        std::string bytes;
        if (environment.codec.Encode(serial, bytes)) query.serialNumbers.push_back(bytes);
    }
    JournalContents contents;
    JournalProblem problem;
    const std::wstring folder = environment.journal.Folder();
    // A serial number with no 8-bit form was never written: it matches nothing, not everything.
    const bool nothingCanMatch = !options.serials.empty() && query.serialNumbers.empty();
    if (!nothingCanMatch && !environment.journal.Read(query, contents, problem)) {
        environment.writeError(ToUtf8(L"Das Protokoll im Ordner \"" + VisibleText(folder) +
                                      L"\" l\u00E4sst sich nicht lesen: " +
                                      VisibleMessage(JournalProblemText(problem)) + L"\n"));
        return kExitConverterFailed;
    }
    const std::vector<JournalRecord>& records = contents.records;
    if (options.csv) {
        WriteJournalCsv(records, environment.codec, environment.writeOutput);
    } else if (options.json) {
        environment.writeOutput(JournalJson(records, environment.codec, folder));
    } else {
        environment.writeOutput(ToUtf8(JournalTable(records, environment.codec, folder)));
    }
    // Damaged lines may hide entries: said, though what could be read is shown as always.
    if (contents.skippedLines > 0)
        environment.writeError(ToUtf8(
            JournalSkippedLinesText(VisibleText(JournalFilePath(folder)), contents.skippedLines) +
            L"\n"));
    return kExitDone;
}

// A write stands whether or not the line took its lines: what could not be sent waits, and the
// console says why.
void ForwardAfterWrites(const CliEnvironment& environment, const LineSetup& line) {
    const LineForwardResult forwarded = ForwardToLine(line, environment.journal);
    if (!forwarded.lineSetUp) return;
    const std::wstring cause = LineForwardProblemText(forwarded);
    if (!cause.empty() || forwarded.forwarding.waiting > 0)
        environment.writeError(
            ToUtf8(VisibleMessage(ForwardingSummaryText(forwarded.forwarding.sent,
                                                        forwarded.forwarding.waiting) +
                                  (cause.empty() ? L"" : L" " + cause)) +
                   L"\n"));
}

}  // namespace

int RunCli(const CliOptions& options, const CliEnvironment& environment) {
    if (options.command == CliCommand::Help) {
        environment.writeOutput(ToUtf8(CliHelpText(environment.platform)));
        return kExitDone;
    }
    if (options.command == CliCommand::Journal) return ShowJournal(options, environment);
    if (options.command == CliCommand::Station) return RunStationCommand(options, environment);
    if (options.command == CliCommand::Central) return RunCentralCommand(options, environment);

    // A message box's text carries a converter's strings, paths and the system's words; the
    // console cannot tell them from the message's own line breaks, which stay.
    CConsoleView view(environment.interrupted,
                      [&environment](const std::wstring& caption, const std::wstring& text) {
                          environment.writeError(ToUtf8(VisibleMessage(caption) + L": " +
                                                        VisibleMessage(text) + L"\n"));
                      });
    const bool writes =
        (options.command == CliCommand::Rewrite || options.command == CliCommand::Restore) &&
        !options.probe;
    std::optional<LineSetup> line;
    // A restore reads the line, a probe of one too; only a write may be refused for the line.
    if ((writes || options.command == CliCommand::Restore) && environment.line != nullptr)
        line.emplace(LineSetupOf(*environment.line));
    if (writes && line) {
        // Checked before any converter is opened: a refused write leaves nothing half done.
        if (const std::optional<LineWriteRefusal> refused = LineRefusesWrite(*line)) {
            environment.writeError(
                ToUtf8(VisibleMessage(LineWriteRefusalText(*refused, line->settings)) + L"\n"));
            return kExitLineUnreachable;
        }
    }
    // A restore asks the line's journal where this PC's has no entry for the converter.
    std::optional<CCentralLineJournal> lineJournal;
    if (line && !line->settings.Damaged() && line->settings.settings.LineSetUp())
        lineJournal.emplace(*line);
    CApplicationSession session({environment.libraries, environment.identifiers, environment.codec,
                                 environment.journal, lineJournal ? &*lineJournal : nullptr});

    const ScanResult scan = session.Scan(&view, IdentifyForCommand(options, environment.codec));
    const Selection selection = SelectRows(scan, options.serials, environment.codec);
    if (scan.libraryMissing) {
        RunReport report = MakeReport(scan, options, {}, false, environment.codec);
        report.exitCode = kExitLibraryMissing;
        WriteReport(options, environment, report);
        return report.exitCode;
    }
    // A converter whose contents cannot be read (a write cut in the middle) shows no serial
    // number: the restore finds it through the journal by the one before or after that write.
    const bool restoreMayFindUnreadable =
        options.command == CliCommand::Restore &&
        std::any_of(scan.converters.begin(), scan.converters.end(),
                    [](const ScannedConverter& scanned) { return scanned.contentsUnreadable; });
    if (!selection.unknownSerials.empty() && !restoreMayFindUnreadable &&
        !environment.interrupted.load()) {
        // Checked before anything is written: a mistyped serial number must not leave the
        // station believing the converter it meant was prepared.
        std::vector<ShownMessage> shown;
        for (const std::wstring& serial : selection.unknownSerials) {
            const std::wstring text = L"Kein Wandler mit der Seriennummer \"" + serial +
                                      L"\" gefunden; es wird nichts geschrieben.";
            view.ShowMessage(text, kProgramCaption, 0);
            shown.push_back({kProgramCaption, text, 0});
        }
        RunReport report = MakeReport(scan, options, {}, false, environment.codec, nullptr, shown);
        report.exitCode = kExitUsage;
        WriteReport(options, environment, report);
        return report.exitCode;
    }

    std::optional<WriteRunResult> written;
    if (!environment.interrupted.load()) {
        if (options.command == CliCommand::Rewrite) {
            written = session.Rewrite(&view, RewriteOptions{options.serials, options.probe});
        } else if (options.command == CliCommand::Restore) {
            written = session.Restore(
                &view, RestoreRequest{options.serials.front(), ToNarrow(options.entryId),
                                      options.probe, std::nullopt});
        }
    }

    // The converter a restore found through the journal is reported like one listed with S.
    std::vector<int> reported = selection.rows;
    if (written && options.command == CliCommand::Restore)
        for (const ConverterWriteResult& result : written->converters)
            if (result.row >= 0 &&
                std::find(reported.begin(), reported.end(), result.row) == reported.end())
                reported.push_back(result.row);
    std::sort(reported.begin(), reported.end());
    const RunReport report = MakeReport(scan, options, reported, environment.interrupted.load(),
                                        environment.codec, written ? &*written : nullptr);
    WriteReport(options, environment, report);
    if (lineJournal && lineJournal->Failure())
        environment.writeError(
            ToUtf8(VisibleMessage(L"Die Eintr\u00E4ge der Linie lie\u00DFen sich nicht lesen: " +
                                  CentralFailureText(*lineJournal->Failure())) +
                   L"\n"));
    // Every converter is closed: what this run journaled goes to the line now, or waits.
    if (writes && line && written) ForwardAfterWrites(environment, *line);
    return report.exitCode;
}
