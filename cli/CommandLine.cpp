#include "CommandLine.h"

#include <algorithm>
#include <string_view>
#include <utility>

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
    if (arguments.empty())
        return UsageError(
            L"Kein Befehl angegeben (liste, setzen, wiederherstellen, protokoll oder station).");

    CliOptions options;
    if (arguments.front() == L"liste") {
        options.command = CliCommand::List;
    } else if (arguments.front() == L"setzen") {
        options.command = CliCommand::Rewrite;
    } else if (arguments.front() == L"wiederherstellen") {
        options.command = CliCommand::Restore;
    } else if (arguments.front() == L"protokoll") {
        options.command = CliCommand::Journal;
    } else if (arguments.front() == L"station") {
        options.command = CliCommand::Station;
    } else {
        return UsageError(
            L"Unbekannter Befehl \"" + arguments.front() +
            L"\" (erwartet: liste, setzen, wiederherstellen, protokoll oder station).");
    }
    const bool writes =
        options.command == CliCommand::Rewrite || options.command == CliCommand::Restore;

    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::wstring& argument = arguments[at];
        const bool hasValue = at + 1 < arguments.size();
        if (argument == L"--json") {
            options.json = true;
        } else if (argument == L"--csv") {
            if (options.command != CliCommand::Journal)
                return UsageError(L"--csv gibt es nur bei \"protokoll\".");
            options.csv = true;
        } else if (argument == L"--probe") {
            if (!writes)
                return UsageError(L"--probe gibt es nur bei \"setzen\" und \"wiederherstellen\".");
            options.probe = true;
        } else if (argument == L"--serial") {
            // The station takes every converter plugged in; a choice would leave some unprepared.
            if (options.command == CliCommand::Station)
                return UsageError(
                    L"--serial gibt es bei \"station\" nicht: die Station nimmt "
                    L"jeden angesteckten Wandler.");
            if (!hasValue || arguments[at + 1].empty())
                return UsageError(L"--serial braucht eine Seriennummer.");
            options.serials.push_back(arguments[++at]);
        } else if (argument == L"--eintrag") {
            if (options.command != CliCommand::Restore)
                return UsageError(L"--eintrag gibt es nur bei \"wiederherstellen\".");
            if (!hasValue || arguments[at + 1].empty())
                return UsageError(L"--eintrag braucht die Kennung eines Protokolleintrags.");
            options.entryId = arguments[++at];
        } else if (argument == L"--wait") {
            constexpr std::uint32_t kLongestWait = 86400;
            const std::wstring value = hasValue ? arguments[at + 1] : L"";
            const bool number = !value.empty() && value.size() <= 5 &&
                                value.find_first_not_of(L"0123456789") == std::wstring::npos;
            if (!number || std::stoul(value) > kLongestWait)
                return UsageError(L"--wait braucht eine Zahl von Sekunden (0 bis 86400).");
            options.waitSeconds = static_cast<std::uint32_t>(std::stoul(value));
            ++at;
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
    if (options.json && options.csv)
        return UsageError(L"--json und --csv gehen nicht zusammen: das eine oder das andere.");
    if (options.command == CliCommand::Restore && options.serials.size() != 1)
        return UsageError(L"\"wiederherstellen\" braucht genau eine Seriennummer (--serial S).");
    return {options, L""};
}

std::wstring CliHelpText(const CliPlatformTexts& platform) {
    std::wstring text =
        LR"(pelvaro-cli – USB-Seriell-Wandler prüfen und setzen, ohne Dialog

Aufruf:
  pelvaro-cli liste  [--serial S]... [--json] [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli setzen [--probe] [--serial S]... [--json] [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli wiederherstellen --serial S [--eintrag KENNUNG] [--probe] [--json]
              [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli protokoll [--serial S]... [--json | --csv]
  pelvaro-cli station [--json] [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli /? | -h | --help

Befehle:
  liste    Sucht alle Wandler, erkennt das Gerät an jedem {PORT} und zeigt die Liste
           des Dialogs: Port, Typ, Aktuelle Bezeichnung, Zukünftige Bezeichnung, Serial.
  setzen   Wie "QV setzen" im Dialog: schreibt jeden Wandler um, dessen Bezeichnung nicht
           die seines Geräts ist, und sucht danach erneut. Zeigt je Wandler, was gelesen
           und was geschrieben wurde, und das Ergebnis. Jedes Schreiben steht vorher im
           Protokoll und wird danach zurückgelesen und verglichen.
  wiederherstellen
           Schreibt in den Wandler mit der Seriennummer S (so wie er sie jetzt hat) die
           Werte zurück, die er vor Pelvaros letztem Schreiben hatte, aus dem Protokoll;
           nur wenn er noch genau das hält, was damals geschrieben wurde. Fragt kein
           Gerät ab; danach wird nur dieser Wandler erneut gelesen.
  protokoll
           Zeigt das Protokoll: Zeit, Seriennummer vorher und nachher, Gerät, Ergebnis;
           "unvollendet", wo das Programm während des Schreibens beendet wurde.
  station  Läuft, bis Strg+C gedrückt wird: Jeder Wandler, der angesteckt wird (und jeder,
           der beim Start steckt), wird gelesen, sein Gerät erkannt und, wo seine
           Bezeichnung nicht die seines Geräts ist, umgeschrieben, vorher im Protokoll und
           danach zurückgelesen. Je Wandler eine Zeile: Zeit, {LINEPORT}, Seriennummer vorher
           und nachher, Gerät, Ergebnis. Am Ende die Zahl je Ergebnis.

Angaben:
  --probe        (setzen, wiederherstellen) zeigt Feld für Feld, was auf welchen Wandler
                 geschrieben würde; es wird nichts geschrieben.
  --serial S     nur die Wandler mit dieser Seriennummer (mehrfach möglich). Eine
                 Seriennummer, die kein Wandler hat, ist ein Fehler; dann wird nichts
                 geschrieben. Bei protokoll: nur Einträge mit dieser Seriennummer
                 (vorher oder nachher).
  --eintrag K    (wiederherstellen) statt des letzten Schreibens das Schreiben mit der
                 Kennung K aus dem Protokoll rückgängig machen.
  --json         der Bericht als JSON auf der Standardausgabe statt der Tabelle;
                 bei station ein JSON-Objekt je Zeile (JSON Lines).
  --csv          (protokoll) schreibt das Protokoll als CSV für eine
                 Tabellenkalkulation (UTF-8 mit BOM, Semikolons) auf die
                 Standardausgabe.
  --trace DATEI  schreibt jeden Aufruf an {PORTS} und Wandler-Bibliotheken in DATEI
                 (für den Support).
  --wait SEK     arbeitet gerade ein anderes Pelvaro-Programm (der Dialog oder ein
                 zweites pelvaro-cli), bis zu SEK Sekunden warten, bis es endet;
                 ohne --wait endet pelvaro-cli dann sofort mit 5.

Meldungen, die der Dialog in Fenstern zeigt, stehen auf der Standardfehlerausgabe und im
Bericht.

Das Protokoll liegt in {JOURNAL}.

Rückgabewerte:
  0  alles erledigt
  1  mindestens ein Wandler schlug fehl (Lesen, Schreiben, Zurücklesen, Schließen,
     Wandler getauscht, Protokoll nicht beschreibbar; wiederherstellen: Wandler seitdem
     verändert oder nichts im Protokoll)
  2  falscher Aufruf (auch: unbekannte Seriennummer, Trace-Datei nicht beschreibbar)
  3  {LIBRARIES}
  4  abgebrochen ({INTERRUPTION}); der Wandler in Arbeit wurde fertig
     bearbeitet und geschlossen. station: 0, wenn jeder Wandler gut endete, 1, wenn einer
     fehlschlug oder während der Arbeit abgezogen wurde, 4 nur, wenn Strg+C eine Erkennung
     abbrach
  5  ein anderes Pelvaro-Programm arbeitet gerade; nichts wurde geladen oder geöffnet
)";
    const std::pair<const wchar_t*, const std::wstring*> fills[] = {
        {L"{LINEPORT}", &platform.linePort},
        {L"{PORTS}", &platform.ports},
        {L"{PORT}", &platform.port},
        {L"{JOURNAL}", &platform.journalFile},
        {L"{LIBRARIES}", &platform.librariesMissing},
        {L"{INTERRUPTION}", &platform.interruption},
    };
    for (const auto& [placeholder, fill] : fills) {
        const std::wstring_view name = placeholder;
        for (std::size_t at = text.find(name); at != std::wstring::npos; at = text.find(name, at)) {
            text.replace(at, name.size(), *fill);
            at += fill->size();
        }
    }
    return text;
}
