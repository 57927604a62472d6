#include "CentralCommand.h"

#include <nlohmann/json.hpp>

#include <variant>

#include "CentralSettingsTexts.h"
#include "ControlEscape.h"
#include "JournalProblemTexts.h"
#include "LineForwarding.h"
#include "LineTexts.h"
#include "Report.h"
#include "Utf8.h"

namespace {

constexpr const wchar_t* kNoLineText =
    L"F\u00FCr diesen PC ist keine Linie eingerichtet: die Einstellungen nennen keine "
    L"Datenbank (\u201Ezentrale\u201C).";

int ExitOf(const CentralFailure& failure) {
    return std::holds_alternative<SchemaNotCurrent>(failure) ? kExitLineSchema
                                                             : kExitLineUnreachable;
}

void Say(const CliEnvironment& environment, const std::wstring& text) {
    environment.writeError(ToUtf8(VisibleMessage(text) + L"\n"));
}

// The line's settings as they stand, or the reason there is none to use: nothing on success.
std::optional<int> RefusedSetup(const CliEnvironment& environment, const LineSetup& setup) {
    if (setup.settings.Damaged()) {
        Say(environment, CentralSettingsReadProblemText(setup.settings));
        return kExitLineUnreachable;
    }
    if (!setup.settings.settings.LineSetUp()) {
        Say(environment, kNoLineText);
        return kExitNoLine;
    }
    return std::nullopt;
}

int SetUp(const CliEnvironment& environment, const LineSetup& setup) {
    const LineSchemaResult result = SetUpLineSchema(setup);
    if (result.failure) {
        Say(environment, CentralFailureText(*result.failure));
        return ExitOf(*result.failure);
    }
    environment.writeOutput(ToUtf8(L"Die Tabellen der Linie sind eingerichtet (Version " +
                                   std::to_wstring(kCentralSchemaVersion) + L").\n"));
    return kExitDone;
}

int Send(const CliEnvironment& environment, const LineSetup& setup) {
    const LineForwardResult result = ForwardToLine(setup, environment.journal);
    if (result.journalProblem) {
        Say(environment, L"Das Protokoll l\u00E4sst sich nicht lesen: " +
                             JournalProblemText(*result.journalProblem));
        return kExitConverterFailed;
    }
    environment.writeOutput(
        ToUtf8(ForwardingSummaryText(result.forwarding.sent, result.forwarding.waiting) + L"\n"));
    if (result.fileProblem) Say(environment, ForwardFileProblemText(*result.fileProblem));
    if (result.centralFailure) {
        Say(environment, CentralFailureText(*result.centralFailure));
        return ExitOf(*result.centralFailure);
    }
    return result.fileProblem ? kExitConverterFailed : kExitDone;
}

int Status(const CliOptions& options, const CliEnvironment& environment, const LineSetup& setup) {
    const LineStatus status = ReadLineStatus(setup, environment.journal);
    std::wstring lastError;
    if (status.failure) lastError = CentralFailureText(*status.failure);
    if (status.fileProblem) lastError = ForwardFileProblemText(*status.fileProblem);
    if (status.journalProblem) lastError = JournalProblemText(*status.journalProblem);
    const int exitCode = status.failure                                ? ExitOf(*status.failure)
                         : status.journalProblem || status.fileProblem ? kExitConverterFailed
                         : status.waiting > 0                          ? kExitLineWaiting
                                                                       : kExitDone;
    const std::string station = StationName(setup);
    if (options.json) {
        nlohmann::json json{{"formatVersion", 1},
                            {"station", station},
                            {"connected", status.reached},
                            {"schemaVersion", status.schemaVersion},
                            {"schemaVersionKnown", kCentralSchemaVersion},
                            {"waiting", status.waiting},
                            {"lastError", lastError.empty() ? nlohmann::json(nullptr)
                                                            : nlohmann::json(ToUtf8(lastError))},
                            {"exitCode", exitCode}};
        environment.writeOutput(json.dump() + "\n");
        return exitCode;
    }
    std::wstring text = L"Station:        " + VisibleText(FromUtf8(station)) + L"\n";
    text += L"Verbindung:     " +
            std::wstring(status.reached ? L"erreichbar" : L"nicht erreichbar") + L"\n";
    text += L"Tabellen:       " +
            (status.schemaVersion == 0 ? std::wstring(L"keine")
                                       : L"Version " + std::to_wstring(status.schemaVersion)) +
            L" (dieses Programm: Version " + std::to_wstring(kCentralSchemaVersion) + L")\n";
    text += L"Wartende Zeilen: " + std::to_wstring(status.waiting) + L"\n";
    text +=
        L"Letzter Fehler: " + (lastError.empty() ? L"keiner" : VisibleMessage(lastError)) + L"\n";
    environment.writeOutput(ToUtf8(text));
    return exitCode;
}

}  // namespace

int RunCentralCommand(const CliOptions& options, const CliEnvironment& environment) {
    if (environment.line == nullptr) {
        Say(environment, kNoLineText);
        return kExitNoLine;
    }
    const LineSetup setup = LineSetupOf(*environment.line);
    if (const std::optional<int> refused = RefusedSetup(environment, setup)) return *refused;
    switch (options.centralAction) {
        case CentralAction::Setup:
            return SetUp(environment, setup);
        case CentralAction::Send:
            return Send(environment, setup);
        case CentralAction::Status:
            return Status(options, environment, setup);
    }
    return kExitUsage;
}
