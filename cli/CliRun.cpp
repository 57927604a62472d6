#include "CliRun.h"

#include <algorithm>
#include <optional>

#include "ConsoleView.h"
#include "DescriptorRewrite.h"
#include "DeviceScan.h"
#include "ObservingLibrary.h"
#include "Report.h"
#include "ReportJson.h"
#include "ReportTable.h"
#include "Utf8.h"

namespace {

constexpr const wchar_t* kProgramCaption = L"pelvaro-cli";

struct Selection {
    std::vector<int> rows;
    std::vector<std::wstring> unknownSerials;
};

// Every listed converter, or those whose serial number was asked for. Chosen after the first
// scan, by index, since a rewrite changes the serial numbers.
Selection SelectRows(const std::vector<ListRow>& list, const std::vector<std::wstring>& serials) {
    Selection selection;
    for (std::size_t row = 0; row < list.size(); ++row) {
        const bool wanted = serials.empty() || std::find(serials.begin(), serials.end(),
                                                         list[row][kColumnSerial]) != serials.end();
        if (wanted) selection.rows.push_back(static_cast<int>(row));
    }
    for (const std::wstring& serial : serials) {
        const bool listed = std::any_of(list.begin(), list.end(), [&serial](const ListRow& row) {
            return row[kColumnSerial] == serial;
        });
        if (!listed) selection.unknownSerials.push_back(serial);
    }
    return selection;
}

void WriteReport(const CliOptions& options, const CliEnvironment& environment,
                 const RunReport& report) {
    if (options.json) {
        environment.writeOutput(ReportJson(report));
    } else {
        environment.writeOutput(ToUtf8(ReportTable(report)));
    }
}

}  // namespace

int RunCli(const CliOptions& options, const CliEnvironment& environment) {
    if (options.command == CliCommand::Help) {
        environment.writeOutput(ToUtf8(CliHelpText()));
        return kExitDone;
    }

    CRunRecord record;
    CConsoleView view(record, environment.interrupted,
                      [&environment](const std::wstring& caption, const std::wstring& text) {
                          environment.writeError(ToUtf8(caption + L": " + text + L"\n"));
                      });
    std::wstring libraryProblem;
    IConverterLibrary* library = environment.libraries.Acquire(libraryProblem);
    std::optional<CObservingLibrary> observed;
    if (library != nullptr) observed.emplace(*library, environment.codec, record, options.probe);
    const WorkflowServices services{view, observed ? &*observed : nullptr, environment.codec,
                                    environment.identifiers, libraryProblem};

    record.SetPhase(RunPhase::Scan);
    RunDeviceScan(services);

    const Selection selection = SelectRows(record.List(RunPhase::Scan), options.serials);
    if (library == nullptr) {
        RunReport report = MakeReport(record, options, {}, false);
        report.exitCode = kExitLibraryMissing;
        WriteReport(options, environment, report);
        return report.exitCode;
    }
    if (!selection.unknownSerials.empty() && !environment.interrupted.load()) {
        // Checked before anything is written: a mistyped serial number must not leave the
        // station believing the converter it meant was prepared.
        for (const std::wstring& serial : selection.unknownSerials) {
            const std::wstring text = L"Kein Wandler mit der Seriennummer \"" + serial +
                                      L"\" gefunden; es wird nichts geschrieben.";
            view.ShowMessage(text, kProgramCaption, 0);
        }
        RunReport report = MakeReport(record, options, {}, false);
        report.exitCode = kExitUsage;
        WriteReport(options, environment, report);
        return report.exitCode;
    }

    if (options.command == CliCommand::Rewrite && !environment.interrupted.load()) {
        if (!options.serials.empty())
            view.LimitRewriteTo(std::set<int>(selection.rows.begin(), selection.rows.end()));
        if (options.probe) view.SkipClosingScan();
        record.SetPhase(RunPhase::Rewrite);
        RunDescriptorRewrite(services);
    }

    const RunReport report =
        MakeReport(record, options, selection.rows, environment.interrupted.load());
    WriteReport(options, environment, report);
    return report.exitCode;
}
