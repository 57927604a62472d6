#include "StationCommand.h"

#include <ctime>

#include "ControlEscape.h"
#include "FileJournal.h"
#include "Report.h"
#include "StationReport.h"
#include "Utf8.h"

namespace {

constexpr const wchar_t* kStartText =
    L"Station l\u00E4uft: Jeder angesteckte Wandler wird gelesen, sein Ger\u00E4t erkannt und, "
    L"wo n\u00F6tig, in die Form seines Ger\u00E4ts gebracht (vorher im Protokoll, danach "
    L"zur\u00FCckgelesen). Strg+C beendet die Station.\n";

// Said once when the converters could not be listed for this many rounds in a row.
constexpr int kWatchFailuresBeforeWarning = 10;

std::wstring LocalClockText() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    wchar_t text[16] = L"--:--:--";
    if (local != nullptr) std::wcsftime(text, sizeof(text) / sizeof(text[0]), L"%H:%M:%S", local);
    return text;
}

}  // namespace

int RunStationCommand(const CliOptions& options, const CliEnvironment& environment,
                      std::chrono::milliseconds watchInterval) {
    std::wstring libraryProblem;
    IConverterLibrary* library = environment.libraries.Acquire(libraryProblem);
    if (library == nullptr) {
        environment.writeError(
            ToUtf8((libraryProblem.empty() ? std::wstring(L"Die Wandler-Bibliotheken fehlen.")
                                           : VisibleMessage(libraryProblem)) +
                   L"\n"));
        return kExitLibraryMissing;
    }
    environment.writeError(ToUtf8(kStartText));

    int failedWatchesInRow = 0;
    bool warned = false;
    StationServices services{
        *library,
        environment.codec,
        environment.identifiers,
        environment.journal,
        environment.interrupted,
        [&](const StationConverter& line) {
            if (options.json) {
                environment.writeOutput(StationLineJson(
                    line, environment.codec, UtcTimeText(std::chrono::system_clock::now())));
            } else {
                environment.writeOutput(
                    ToUtf8(StationLineText(line, environment.codec, LocalClockText())));
            }
        },
        watchInterval};
    services.watched = [&](bool listed) {
        failedWatchesInRow = listed ? 0 : failedWatchesInRow + 1;
        if (failedWatchesInRow < kWatchFailuresBeforeWarning || warned) return;
        warned = true;
        environment.writeError(
            ToUtf8(L"Die Wandler lassen sich seit " + std::to_wstring(failedWatchesInRow) +
                   L" Versuchen nicht auflisten (FTChipID.dll liefert die Anzahl oder die "
                   L"Seriennummern nicht); die Station versucht es weiter.\n"));
    };
    const StationRun run = RunStation(services);
    environment.writeOutput(options.json ? StationSummaryJson(run)
                                         : ToUtf8(StationSummaryText(run)));
    return StationExitCode(run);
}
