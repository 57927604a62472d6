#include "StationCommand.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>

#include "ControlEscape.h"
#include "ConverterOpenCount.h"
#include "FileJournal.h"
#include "LineForwarder.h"
#include "LineTexts.h"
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
    // The dashes remain if the local time cannot be determined. The clock needs 8 characters and a
    // terminator, which fit into 16.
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
    // The line is asked before the first converter, and again before each write: a station
    // whose writes the settings tie to a line it cannot reach writes none.
    const auto lineRefusal = [&environment]() -> std::wstring {
        if (environment.line == nullptr) return {};
        const LineSetup setup = LineSetupOf(*environment.line);
        const std::optional<LineWriteRefusal> refused = LineRefusesWrite(setup);
        return refused ? LineWriteRefusalText(*refused, setup.settings) : std::wstring();
    };
    if (const std::wstring refusal = lineRefusal(); !refusal.empty()) {
        environment.writeError(ToUtf8(VisibleMessage(refusal) + L"\n"));
        return kExitLineUnreachable;
    }
    // Each round's converters are closed before the round ends; the forwarder then sends their
    // lines on its own thread while the station goes on.
    std::atomic<int> convertersOpen = 0;
    CConverterOpenCount counted(*library, convertersOpen);
    std::optional<CLineForwarder> forwarder;
    if (environment.line != nullptr) {
        forwarder.emplace(*environment.line, environment.journal, std::function<void()>{},
                          &convertersOpen);
        forwarder->Request();
    }
    environment.writeError(ToUtf8(kStartText));

    bool journaledSinceAsked = false;
    int failedWatchesInRow = 0;
    bool warned = false;
    StationServices services{
        counted,
        environment.codec,
        environment.identifiers,
        environment.journal,
        environment.interrupted,
        [&](const StationConverter& line) {
            journaledSinceAsked = true;
            if (options.json) {
                std::optional<std::size_t> lineWaiting;
                if (forwarder) {
                    const LineForwarderState state = forwarder->State();
                    if (state.forwarded && state.last.lineSetUp)
                        lineWaiting = state.last.forwarding.waiting;
                }
                environment.writeOutput(
                    StationLineJson(line, environment.codec,
                                    UtcTimeText(std::chrono::system_clock::now()), lineWaiting));
            } else {
                environment.writeOutput(
                    ToUtf8(StationLineText(line, environment.codec, LocalClockText())));
            }
        },
        watchInterval};
    if (environment.line != nullptr) services.writeRefusal = lineRefusal;
    services.watched = [&](bool listed) {
        // The round's converters are closed: their lines may go. A round that journaled
        // nothing, after a forwarding that left nothing waiting, has nothing to send, and a
        // station's large journal is not read again for it.
        if (forwarder && (journaledSinceAsked || forwarder->State().last.forwarding.waiting > 0)) {
            journaledSinceAsked = false;
            forwarder->Request();
        }
        failedWatchesInRow = listed ? 0 : failedWatchesInRow + 1;
        if (failedWatchesInRow < kWatchFailuresBeforeWarning || warned) return;
        warned = true;
        environment.writeError(
            ToUtf8(L"Die Wandler lassen sich seit " + std::to_wstring(failedWatchesInRow) +
                   L" Versuchen nicht auflisten (FTChipID.dll liefert die Anzahl oder die "
                   L"Seriennummern nicht); die Station versucht es weiter.\n"));
    };
    const StationRun run = RunStation(services);
    // The last round's lines too: one more forwarding once the thread has ended, unless the PC
    // backs off from the line.
    std::optional<StationLineTally> tally;
    if (forwarder) {
        forwarder->Stop();
        const LineForwardResult last =
            ForwardToLine(LineSetupOf(*environment.line), environment.journal);
        if (last.lineSetUp)
            tally = StationLineTally{forwarder->State().sentInAll + last.forwarding.sent,
                                     last.forwarding.waiting, LineForwardProblemText(last)};
    }
    environment.writeOutput(options.json ? StationSummaryJson(run, tally)
                                         : ToUtf8(StationSummaryText(run, tally)));
    return StationExitCode(run);
}
