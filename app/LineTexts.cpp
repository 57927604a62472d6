#include "LineTexts.h"

#include <chrono>
#include <variant>

#include "CentralSettingsTexts.h"
#include "JournalProblemTexts.h"
#include "SystemErrorWords.h"
#include "Utf8.h"

namespace {

// A failed connection attempt: the driver could not reach the server or was refused by it.
bool IsConnectStep(OdbcStep step) {
    return step == OdbcStep::Connect || step == OdbcStep::SetLoginTimeout ||
           step == OdbcStep::AllocateEnvironment || step == OdbcStep::SetOdbcVersion ||
           step == OdbcStep::AllocateConnection;
}

// The driver's words on one line: libpq ends its lines with a newline and indents the next.
std::wstring OneLine(const std::string& words) {
    std::wstring line;
    bool blank = false;
    for (const wchar_t character : FromUtf8(words)) {
        const bool space =
            character == L' ' || character == L'\n' || character == L'\r' || character == L'\t';
        if (space) {
            blank = !line.empty();
            continue;
        }
        if (blank) line.push_back(L' ');
        blank = false;
        line.push_back(character);
    }
    return line;
}

std::wstring OdbcFailureText(const OdbcFailure& failure) {
    // The sink's own cause: the commit had no answer the server confirmed.
    const bool unconfirmed = failure.step == OdbcStep::Commit && failure.sqlState == "08007";
    std::wstring text =
        IsConnectStep(failure.step) ? L"Die Datenbank der Linie ist nicht erreichbar"
        : unconfirmed ? L"Die Datenbank der Linie hat nicht best\u00E4tigt, dass sie die "
                        L"Zeilen gespeichert hat (die Verbindung brach ab)"
                      : L"Die Datenbank der Linie hat die Zeilen nicht angenommen";
    if (!failure.driverMessage.empty()) text += L": " + OneLine(failure.driverMessage);
    std::wstring detail;
    if (!failure.sqlState.empty()) detail = L"SQLSTATE " + FromUtf8(failure.sqlState);
    if (failure.nativeError != 0)
        detail += (detail.empty() ? L"" : L", ") + std::wstring(L"Fehler ") +
                  std::to_wstring(failure.nativeError);
    if (!detail.empty()) text += L" (" + detail + L")";
    return text +
           L". Die Zeilen des Protokolls warten und werden beim n\u00E4chsten Senden "
           L"\u00FCbertragen.";
}

std::wstring SchemaText(const SchemaNotCurrent& schema) {
    if (schema.stored == 0)
        return L"Die Datenbank der Linie hat noch keine Tabellen von Pelvaro: bitte einmal "
               L"\u201Epelvaro-cli zentrale einrichten\u201C ausf\u00FChren. Die Zeilen des "
               L"Protokolls warten so lange.";
    if (schema.stored < schema.known)
        return L"Die Tabellen der Datenbank der Linie haben Version " +
               std::to_wstring(schema.stored) + L", dieses Programm braucht Version " +
               std::to_wstring(schema.known) +
               L": bitte \u201Epelvaro-cli zentrale einrichten\u201C ausf\u00FChren. Die Zeilen "
               L"des Protokolls warten so lange.";
    return L"Die Tabellen der Datenbank der Linie haben Version " + std::to_wstring(schema.stored) +
           L", neuer als dieses Programm (Version " + std::to_wstring(schema.known) +
           L"); es sendet nichts dorthin. Bitte Pelvaro auf den Stand der Linie bringen; die "
           L"Zeilen des Protokolls warten so lange.";
}

}  // namespace

std::wstring CentralFailureText(const CentralFailure& failure) {
    if (const auto* odbc = std::get_if<OdbcFailure>(&failure)) return OdbcFailureText(*odbc);
    return SchemaText(std::get<SchemaNotCurrent>(failure));
}

std::wstring LineRequiredRefusalText(const CentralFailure& failure) {
    return L"Die Einstellungen verlangen die Datenbank der Linie vor jedem Schreiben; es wurde "
           L"nichts geschrieben. " +
           CentralFailureText(failure);
}

std::wstring ForwardFileProblemText(const ForwardFileProblem& problem) {
    std::wstring text = L"Die Datei \u201E" + FromUtf8(problem.path) +
                        L"\u201C, in der Pelvaro festh\u00E4lt, was schon an die Linie ging, "
                        L"l\u00E4sst sich nicht lesen oder schreiben";
    if (problem.error.kind == SystemError::Kind::Errno) {
        const std::wstring words = SystemErrorWords(problem.error);
        text += L" (errno " + std::to_wstring(problem.error.code) +
                (words.empty() ? L"" : L", " + words) + L")";
    } else if (problem.error.kind == SystemError::Kind::Windows) {
        text += L" (" + SystemErrorText(problem.error.code) + L")";
    }
    return text + L". Nichts geht verloren: die Zeilen warten im Protokoll.";
}

std::wstring PasswordStoreProblemText(const SettingsSourceProblem& problem) {
    if (problem.fault == SettingsSourceFault::PasswordNotPlain)
        return L"Dieses Passwort enth\u00E4lt ein Zeichen, das der Treiber in der Verbindung "
               L"nicht annimmt (Semikolon, geschweifte Klammer, Steuerzeichen oder Leerzeichen am "
               L"Rand); es geh\u00F6rt in die Passwortdatei des Treibers (pgpass). Es wurde nichts "
               L"abgelegt.";
    if (problem.error.kind == SystemError::Kind::None)
        return L"Unter Linux legt Pelvaro kein Passwort ab: es geh\u00F6rt in eine Datei, die nur "
               L"ihr Besitzer lesen kann (Einstellung \u201Epasswortdatei\u201C), oder in die "
               L"Passwortdatei des Treibers (~/.pgpass).";
    return L"Das Passwort lie\u00DF sich nicht gesch\u00FCtzt unter \u201E" +
           FromUtf8(problem.where) + L"\u201C ablegen (" + SystemErrorText(problem.error.code) +
           L"). Es wurde nichts abgelegt.";
}

std::wstring ForwardingSummaryText(std::size_t sent, std::size_t waiting) {
    return std::to_wstring(sent) + (sent == 1 ? L" Zeile" : L" Zeilen") +
           L" an die Linie gesendet, " + std::to_wstring(waiting) +
           (waiting == 1 ? L" wartet." : L" warten.");
}

std::wstring LineBackingOffText(long long secondsLeft) {
    return L"Die Linie war beim letzten Versuch nicht erreichbar; der n\u00E4chste folgt in " +
           std::to_wstring(secondsLeft < 1 ? 1 : secondsLeft) +
           L" s (sofort: \u201Epelvaro-cli zentrale senden\u201C).";
}

std::wstring LineForwardProblemText(const LineForwardResult& result) {
    if (result.journalProblem) return JournalProblemText(*result.journalProblem);
    if (result.fileProblem) return ForwardFileProblemText(*result.fileProblem);
    if (result.centralFailure) return CentralFailureText(*result.centralFailure);
    if (result.backingOff && result.retryAt)
        return LineBackingOffText(std::chrono::ceil<std::chrono::seconds>(
                                      *result.retryAt - std::chrono::system_clock::now())
                                      .count());
    return {};
}

std::wstring LineWriteRefusalText(const LineWriteRefusal& refusal,
                                  const CentralSettingsRead& settings) {
    if (refusal.settingsDamaged || !refusal.failure)
        return CentralSettingsReadProblemText(settings);
    return LineRequiredRefusalText(*refusal.failure);
}
