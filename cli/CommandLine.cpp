#include "CommandLine.h"

#include <algorithm>

namespace {

bool IsHelpSwitch(const std::wstring& argument) {
    return argument == L"/?" || argument == L"-h" || argument == L"--help";
}

CliParseResult UsageError(std::wstring text) {
    return {std::nullopt, std::move(text) + L"\nHilfe: pelvaro-cli --help"};
}

}  // namespace

CliParseResult ParseCommandLine(const std::vector<std::wstring>& arguments) {
    if (std::any_of(arguments.begin(), arguments.end(), IsHelpSwitch)) return {CliOptions{}, L""};
    if (arguments.empty()) return UsageError(L"Kein Befehl angegeben (liste oder setzen).");

    CliOptions options;
    if (arguments.front() == L"liste") {
        options.command = CliCommand::List;
    } else if (arguments.front() == L"setzen") {
        options.command = CliCommand::Rewrite;
    } else {
        return UsageError(L"Unbekannter Befehl \"" + arguments.front() +
                          L"\" (erwartet: liste oder setzen).");
    }

    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::wstring& argument = arguments[at];
        const bool hasValue = at + 1 < arguments.size();
        if (argument == L"--json") {
            options.json = true;
        } else if (argument == L"--probe") {
            if (options.command != CliCommand::Rewrite)
                return UsageError(L"--probe gibt es nur bei \"setzen\".");
            options.probe = true;
        } else if (argument == L"--serial") {
            if (!hasValue || arguments[at + 1].empty())
                return UsageError(L"--serial braucht eine Seriennummer.");
            options.serials.push_back(arguments[++at]);
        } else if (argument == L"--trace") {
            if (!hasValue || arguments[at + 1].empty())
                return UsageError(L"--trace braucht einen Dateinamen.");
            if (!options.tracePath.empty())
                return UsageError(L"--trace darf nur einmal angegeben werden.");
            options.tracePath = arguments[++at];
        } else {
            return UsageError(L"Unbekannte Angabe \"" + argument + L"\".");
        }
    }
    return {options, L""};
}

std::wstring CliHelpText() {
    return LR"(pelvaro-cli – USB-Seriell-Wandler prüfen und setzen, ohne Dialog

Aufruf:
  pelvaro-cli liste  [--serial S]... [--json] [--trace DATEI]
  pelvaro-cli setzen [--probe] [--serial S]... [--json] [--trace DATEI]
  pelvaro-cli /? | -h | --help

Befehle:
  liste    Sucht alle Wandler, erkennt das Gerät an jedem COM-Port und zeigt die Liste
           des Dialogs: Port, Typ, Aktuelle Bezeichnung, Zukünftige Bezeichnung, Serial.
  setzen   Wie "QV setzen" im Dialog: schreibt jeden Wandler um, dessen Bezeichnung nicht
           die seines Geräts ist, und sucht danach erneut. Zeigt je Wandler, was gelesen
           und was geschrieben wurde, und das Ergebnis.

Angaben:
  --probe        (nur setzen) zeigt Feld für Feld, was auf welchen Wandler geschrieben
                 würde; es wird nichts geschrieben.
  --serial S     nur die Wandler mit dieser Seriennummer (mehrfach möglich). Eine
                 Seriennummer, die kein Wandler hat, ist ein Fehler; dann wird nichts
                 geschrieben.
  --json         der Bericht als JSON auf der Standardausgabe statt der Tabelle.
  --trace DATEI  schreibt jeden Aufruf an COM-Ports und Wandler-Bibliotheken in DATEI
                 (für den Support).

Meldungen, die der Dialog in Fenstern zeigt, stehen auf der Standardfehlerausgabe und im
Bericht.

Rückgabewerte:
  0  alles erledigt
  1  mindestens ein Wandler schlug fehl (Lesen, Schreiben, Schließen, Wandler getauscht)
  2  falscher Aufruf (auch: unbekannte Seriennummer, Trace-Datei nicht beschreibbar)
  3  die Wandler-Bibliotheken (FTD2XX.dll, FTChipID.dll) fehlen oder passen nicht
  4  abgebrochen (Strg+C oder Konsole geschlossen); der Wandler in Arbeit wurde fertig
     bearbeitet und geschlossen
)";
}
