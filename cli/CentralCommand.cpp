/*
 * Runs the console commands that work on the line's database: set up its tables, send waiting
 * journal lines, show the state, store the password, and list the journal of all stations. Both
 * entry points first turn away a program without a line, then take one LineSetup and let
 * RefusedSetup stop on damaged or missing settings; only the password skips that second check.
 * Results go to writeOutput and complaints through Say to writeError, so JSON or CSV on standard
 * output stays free of messages. The value returned is the program's exit code.
 */
#include "CentralCommand.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <variant>

#include "CentralJournalQuery.h"
#include "CentralSettingsTexts.h"
#include "ControlEscape.h"
#include "JournalCsv.h"
#include "JournalProblemTexts.h"
#include "JournalReport.h"
#include "LineForwarding.h"
#include "LineTexts.h"
#include "Report.h"
#include "Utf8.h"

namespace {

constexpr const wchar_t* kNoLineText =
    L"F\u00FCr diesen PC ist keine Linie eingerichtet: die Einstellungen nennen keine "
    L"Datenbank (\u201Ezentrale\u201C).";

// Only SchemaNotCurrent has a code of its own; whatever else CentralFailure may hold, also a kind
// added later, counts as unreachable.
int ExitOf(const CentralFailure& failure) {
    return std::holds_alternative<SchemaNotCurrent>(failure) ? kExitLineSchema
                                                             : kExitLineUnreachable;
}

// Adds the line end itself, so callers pass their text without one.
void Say(const CliEnvironment& environment, const std::wstring& text) {
    environment.writeError(ToUtf8(VisibleMessage(text) + L"\n"));
}

// The line's settings as they stand, or the reason there is none to use: nothing on success.
std::optional<int> RefusedSetup(const CliEnvironment& environment, const LineSetup& setup) {
    // Asked before LineSetUp(), so that damaged settings are reported as damaged and not as a PC
    // without a line; the two have different exit codes.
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
    // A send asked for by hand does not wait for the next retry time; the forwarding after a write
    // in RunCli passes no such option.
    const LineForwardResult result =
        ForwardToLine(setup, environment.journal, {.evenWhileBackingOff = true});
    // Ends before the summary: with an unreadable journal the counts of sent and waiting lines
    // would say nothing.
    if (result.journalProblem) {
        Say(environment, L"Das Protokoll l\u00E4sst sich nicht lesen: " +
                             JournalProblemText(*result.journalProblem));
        return kExitConverterFailed;
    }
    environment.writeOutput(
        ToUtf8(ForwardingSummaryText(result.forwarding.sent, result.forwarding.waiting) + L"\n"));
    // A file problem is told but does not end the command here. If the database failed too, both
    // messages appear and the database's failure decides the exit code.
    if (result.fileProblem) Say(environment, ForwardFileProblemText(*result.fileProblem));
    if (result.centralFailure) {
        Say(environment, CentralFailureText(*result.centralFailure));
        return ExitOf(*result.centralFailure);
    }
    return result.fileProblem ? kExitConverterFailed : kExitDone;
}

// Rounded up and at least 1 once a retry time is set: 2.3 s ahead gives 3, a time already past
// gives 1. So 0 is left to mean that no retry is planned.
long long RetryInSeconds(const LineStatus& status) {
    if (!status.retryAt) return 0;
    return std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(
                                      *status.retryAt - std::chrono::system_clock::now())
                                      .count());
}

int Status(const CliOptions& options, const CliEnvironment& environment, const LineSetup& setup) {
    const LineStatus status = ReadLineStatus(setup, environment.journal);
    std::wstring lastError;
    // The last assignment wins: a journal problem hides a file problem, which hides a database
    // failure.
    if (status.failure) lastError = CentralFailureText(*status.failure);
    if (status.fileProblem) lastError = ForwardFileProblemText(*status.fileProblem);
    if (status.journalProblem) lastError = JournalProblemText(*status.journalProblem);
    // Ranked differently from lastError: the database's failure comes first here. With both a
    // failed connection and a journal problem, the text names the journal while the code is the
    // connection's. Waiting lines count only when nothing failed.
    const int exitCode = status.failure                                ? ExitOf(*status.failure)
                         : status.journalProblem || status.fileProblem ? kExitConverterFailed
                         : status.waiting > 0                          ? kExitLineWaiting
                                                                       : kExitDone;
    const std::string station = StationName(setup);
    if (options.json) {
        // The station goes in unescaped, since dump() escapes control characters itself; the text
        // form below needs VisibleText for that. lastError is null, not an empty string, when
        // there is none.
        nlohmann::json json{{"formatVersion", 1},
                            {"station", station},
                            {"connected", status.reached},
                            {"schemaVersion", status.schemaVersion},
                            {"schemaVersionKnown", kCentralSchemaVersion},
                            {"waiting", status.waiting},
                            {"failedAttempts", status.failedAttempts},
                            {"retryInSeconds", RetryInSeconds(status)},
                            {"lastError", lastError.empty() ? nlohmann::json(nullptr)
                                                            : nlohmann::json(ToUtf8(lastError))},
                            {"exitCode", exitCode}};
        environment.writeOutput(json.dump() + "\n");
        return exitCode;
    }
    std::wstring text = L"Station:        " + VisibleText(FromUtf8(station)) + L"\n";
    text += L"Verbindung:     " +
            std::wstring(status.reached ? L"erreichbar" : L"nicht erreichbar") + L"\n";
    // Version 0 stands for a database without the tables, or one whose version was not found out.
    text += L"Tabellen:       " +
            (status.schemaVersion == 0 ? std::wstring(L"keine")
                                       : L"Version " + std::to_wstring(status.schemaVersion)) +
            L" (dieses Programm: Version " + std::to_wstring(kCentralSchemaVersion) + L")\n";
    text += L"Wartende Zeilen: " + std::to_wstring(status.waiting) + L"\n";
    // Left out while no attempt has failed; the retry part appears only if a time is set.
    if (status.failedAttempts > 0)
        text += L"Fehlversuche:   " + std::to_wstring(status.failedAttempts) +
                L" in Folge, seit die Linie zuletzt Zeilen annahm" +
                (status.retryAt ? L"; n\u00E4chster Versuch in " +
                                      std::to_wstring(RetryInSeconds(status)) + L" s"
                                : std::wstring()) +
                L"\n";
    text +=
        L"Letzter Fehler: " + (lastError.empty() ? L"keiner" : VisibleMessage(lastError)) + L"\n";
    environment.writeOutput(ToUtf8(text));
    return exitCode;
}

// "2027-01-04" or "2027-01-04T08:30" (checked by the command line) as SQL writes a time.
std::string SqlSince(const std::wstring& since) {
    // Relies on the two shapes IsSinceTime lets through, 10 or 16 characters. "2027-01-04" becomes
    // "2027-01-04 00:00:00"; in "2027-01-04T08:30" the T at index 10 turns into a space and the
    // seconds are added: "2027-01-04 08:30:00".
    std::string text = ToUtf8(since);
    if (text.size() <= 10) return text + " 00:00:00";
    text[10] = ' ';
    return text + ":00";
}

CentralJournalFilter FilterOf(const CliOptions& options, const IAnsiCodec& codec) {
    CentralJournalFilter filter;
    for (const std::wstring& serial : options.serials) {
        // A serial that cannot be encoded still gets an entry: leaving it out could empty the
        // list, which is how a call without --serial looks.
        std::string bytes;
        // A serial number with no 8-bit form was never written: it can match nothing.
        filter.serials.push_back(codec.Encode(serial, bytes) ? LineTextOf(bytes) : "\x01");
    }
    filter.chipIds = options.chipIds;
    for (const std::wstring& station : options.stations) filter.stations.push_back(ToUtf8(station));
    if (!options.since.empty()) filter.since = SqlSince(options.since);
    return filter;
}

}  // namespace

int ShowCentralJournal(const CliOptions& options, const CliEnvironment& environment) {
    if (environment.line == nullptr) {
        Say(environment, kNoLineText);
        return kExitNoLine;
    }
    const LineSetup setup = LineSetupOf(*environment.line);
    if (const std::optional<int> refused = RefusedSetup(environment, setup)) return *refused;
    auto opened = OpenCurrentCentral(ConnectionStringOf(setup), setup.loginTimeout);
    // The std::get below counts on this return: past it, `opened` holds the connection, which must
    // live until the read is done.
    if (const auto* failure = std::get_if<CentralFailure>(&opened)) {
        Say(environment, CentralFailureText(*failure));
        return ExitOf(*failure);
    }
    OdbcResult<CentralJournalRead> read =
        ReadCentralJournal(std::get<OdbcConnection>(opened), FilterOf(options, environment.codec));
    // Once connected, a failed read is always reported as unreachable, without asking ExitOf.
    if (!read.ok()) {
        Say(environment, CentralFailureText(read.failure()));
        return kExitLineUnreachable;
    }
    // Two lists in step: stations[i] belongs to records[i], so a row must go into both or neither.
    // The rows are moved out and not used again; only unreadLines is still needed.
    std::vector<JournalRecord> records;
    std::vector<std::string> stations;
    for (CentralJournalRow& row : read.value().rows) {
        records.push_back(std::move(row.record));
        stations.push_back(std::move(row.station));
    }
    const std::wstring where = L"Linie (Station " + FromUtf8(StationName(setup)) + L")";
    if (options.csv) {
        // The CSV writer is given the output function itself, while the other two forms are built
        // as one string first. ParseCommandLine refuses --csv together with --json, so the order
        // of the branches does not matter.
        WriteJournalCsv(records, environment.codec, environment.writeOutput, &stations);
    } else if (options.json) {
        environment.writeOutput(JournalJson(records, environment.codec, where, &stations));
    } else {
        environment.writeOutput(ToUtf8(JournalTable(records, environment.codec, where, &stations)));
    }
    // Said after the output and without changing the exit code: what could be read was shown.
    if (read.value().unreadLines > 0)
        Say(environment, std::to_wstring(read.value().unreadLines) +
                             L" Zeilen der Linie lassen sich von diesem Programm nicht lesen "
                             L"(ein sp\u00E4teres Format oder besch\u00E4digt) und fehlen oben.");
    return kExitDone;
}

namespace {

// Needs environment.line to be set, which RunCentralCommand has checked. An unset readInputLine is
// treated like input at its end, since calling an empty std::function would throw.
int StorePassword(const CliOptions& options, const CliEnvironment& environment) {
    std::optional<std::string> password =
        environment.readInputLine ? environment.readInputLine() : std::nullopt;
    // Input with Windows line ends may leave a carriage return: "abc\r" is stored as "abc", and
    // "\r" alone counts as empty.
    if (password && !password->empty() && password->back() == '\r') password->pop_back();
    if (!password || password->empty()) {
        Say(environment,
            L"\"zentrale passwort\" liest das Passwort von der Standardeingabe; "
            L"sie war leer. Es wurde nichts abgelegt.");
        return kExitUsage;
    }
    const std::optional<SettingsSourceProblem> problem =
        environment.line->StorePassword(*password, options.forThePc);
    // Done before the outcome is looked at, so both returns below come after it.
    std::fill(password->begin(), password->end(), '\0');
    // A password refused as PasswordNotPlain is the caller's input and counts as wrong usage;
    // other faults lie in the storing.
    if (problem) {
        Say(environment, PasswordStoreProblemText(*problem));
        return problem->fault == SettingsSourceFault::PasswordNotPlain ? kExitUsage
                                                                       : kExitConverterFailed;
    }
    environment.writeOutput(ToUtf8(std::wstring(
        options.forThePc ? L"Das Passwort ist f\u00FCr diesen PC gesch\u00FCtzt abgelegt.\n"
                         : L"Das Passwort ist f\u00FCr diesen Benutzer gesch\u00FCtzt "
                           L"abgelegt.\n")));
    return kExitDone;
}

}  // namespace

int RunCentralCommand(const CliOptions& options, const CliEnvironment& environment) {
    if (environment.line == nullptr) {
        Say(environment, kNoLineText);
        return kExitNoLine;
    }
    // A password may be kept before the line's connection is named.
    if (options.centralAction == CentralAction::Password)
        return StorePassword(options, environment);
    const LineSetup setup = LineSetupOf(*environment.line);
    if (const std::optional<int> refused = RefusedSetup(environment, setup)) return *refused;
    // There is no default case; Password, or a value not listed, ends in the usage code below.
    switch (options.centralAction) {
        case CentralAction::Setup:
            return SetUp(environment, setup);
        case CentralAction::Send:
            return Send(environment, setup);
        case CentralAction::Status:
            return Status(options, environment, setup);
        case CentralAction::Password:
            break;  // handled before the settings are read
    }
    return kExitUsage;
}
