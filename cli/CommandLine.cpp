/*
 * Turns the arguments after the program's name into CliOptions, or into a usage message, and
 * builds the help text. ParseCommandLine reads the command first, then for "zentrale" its action,
 * then the switches in a single pass. A switch that belongs to one command is refused as soon as
 * it is met; rules that tie several switches together wait until the pass is over, so the order of
 * the switches does not matter. Values are checked here for shape and range, and later code such
 * as SqlSince and RunCli builds on that without checking again.
 */
#include "CommandLine.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Matches the whole argument and its exact case: "-H" or "--help=x" is no help switch.
bool IsHelpSwitch(const std::wstring& argument) {
    return argument == L"/?" || argument == L"-h" || argument == L"--help";
}

// Empty options mark a failed parse; a successful one carries options and an empty text. The hint
// at the help is added here, so messages are passed without it.
CliParseResult UsageError(std::wstring text) {
    return {std::nullopt, std::move(text) + L"\nHilfe: pelvaro-cli --help"};
}

// A chip ID as protokoll shows it (0x and up to eight hex digits) or as a decimal number.
std::optional<std::uint32_t> ParseChipId(const std::wstring& text) {
    // A bare "0x" is not taken as hex: it is then read as decimal, where the x is refused.
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const std::wstring digits = hex ? text.substr(2) : text;
    const wchar_t* allowed = hex ? L"0123456789abcdefABCDEF" : L"0123456789";
    // The limits on length and characters come before std::stoull, which would throw on text
    // without digits or on overflow. Eight hex digits always fit 32 bits.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u) ||
        digits.find_first_not_of(allowed) != std::wstring::npos)
        return std::nullopt;
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    // Ten decimal digits can be too many: 4294967295 passes, 4294967296 is refused rather than cut
    // down to 0.
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// "2027-01-04" or "2027-01-04T08:30": digits where digits belong, a plausible month and day.
bool IsSinceTime(const std::wstring& text) {
    // A 0 in the pattern stands for any digit, every other character for itself.
    constexpr std::wstring_view kDate = L"0000-00-00";
    constexpr std::wstring_view kDateTime = L"0000-00-00T00:00";
    if (text.size() != kDate.size() && text.size() != kDateTime.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The longer pattern serves both lengths, since its first ten characters are the date
        // pattern.
        const wchar_t pattern = kDateTime[i];
        if (pattern == L'0' ? (text[i] < L'0' || text[i] > L'9') : text[i] != pattern) return false;
    }
    // Every position has been checked by now, so these substrings hold two digits each and
    // std::stoi cannot throw.
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    // 23:59 is the latest time; 24:00 is refused, and midnight is written as 00:00 of the day it
    // begins.
    if (text.size() == kDateTime.size())
        return std::stoi(text.substr(11, 2)) < 24 && std::stoi(text.substr(14, 2)) < 60;
    return true;
}

}  // namespace

// Expects the arguments without the program's name, as the first one is taken for the command.
CliParseResult ParseCommandLine(const std::vector<std::wstring>& arguments) {
    // Looked for before anything else, so a help switch anywhere wins over every mistake: "setzen
    // --serial -h" shows the help, and -h is not taken for a serial number.
    if (std::any_of(arguments.begin(), arguments.end(), IsHelpSwitch)) return {CliOptions{}, L""};
    if (arguments.empty())
        return UsageError(
            L"Kein Befehl angegeben (liste, setzen, wiederherstellen, protokoll, station oder "
            L"zentrale).");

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
    } else if (arguments.front() == L"zentrale") {
        options.command = CliCommand::Central;
    } else {
        return UsageError(
            L"Unbekannter Befehl \"" + arguments.front() +
            L"\" (erwartet: liste, setzen, wiederherstellen, protokoll, station oder zentrale).");
    }
    // Index of the first switch: 1 after a plain command, 2 for "zentrale", whose action word
    // comes in between.
    std::size_t first = 1;
    if (options.command == CliCommand::Central) {
        // A missing action becomes an empty string and ends in the same message as an unknown one.
        const std::wstring action = arguments.size() > 1 ? arguments[1] : L"";
        if (action == L"einrichten") {
            options.centralAction = CentralAction::Setup;
        } else if (action == L"senden") {
            options.centralAction = CentralAction::Send;
        } else if (action == L"status") {
            options.centralAction = CentralAction::Status;
        } else if (action == L"passwort") {
            options.centralAction = CentralAction::Password;
        } else {
            return UsageError(L"\"zentrale\" braucht einrichten, senden, status oder passwort.");
        }
        first = 2;
    }
    // The commands that can change a converter, and so the only ones for which --probe has a
    // meaning.
    const bool writes =
        options.command == CliCommand::Rewrite || options.command == CliCommand::Restore;

    // A switch with a value moves `at` on by one itself, so the loop does not read the value as a
    // switch. `argument` stays bound to the switch meanwhile, which the comparisons and messages
    // after the move need.
    for (std::size_t at = first; at < arguments.size(); ++at) {
        const std::wstring& argument = arguments[at];
        const bool hasValue = at + 1 < arguments.size();
        if (argument == L"--json") {
            options.json = true;
        } else if (argument == L"--pc") {
            // The action is already known here, because it stands before all switches.
            if (options.command != CliCommand::Central ||
                options.centralAction != CentralAction::Password)
                return UsageError(L"--pc gibt es nur bei \"zentrale passwort\".");
            options.forThePc = true;
        } else if (argument == L"--zentral") {
            if (options.command != CliCommand::Journal)
                return UsageError(L"--zentral gibt es nur bei \"protokoll\".");
            options.central = true;
        } else if (argument == L"--chip" || argument == L"--station" || argument == L"--seit") {
            // Only the command is checked here; whether --zentral was given as well can be told
            // only after the loop.
            if (options.command != CliCommand::Journal)
                return UsageError(argument + L" gibt es nur bei \"protokoll --zentral\".");
            // A missing value becomes an empty string, which all three switches refuse: it is no
            // chip ID, no station name and no time.
            const std::wstring value = hasValue ? arguments[++at] : L"";
            if (argument == L"--chip") {
                const std::optional<std::uint32_t> chip = ParseChipId(value);
                if (!chip)
                    return UsageError(
                        L"--chip braucht eine Chip-ID, z. B. 0x1A2B3C4D (wie protokoll sie "
                        L"zeigt).");
                // Chips, like stations and serial numbers, add up when the switch is repeated.
                options.chipIds.push_back(*chip);
            } else if (argument == L"--station") {
                if (value.empty()) return UsageError(L"--station braucht den Namen einer Station.");
                options.stations.push_back(value);
            } else {
                if (!IsSinceTime(value))
                    return UsageError(
                        L"--seit braucht ein Datum (JJJJ-MM-TT) oder eine Zeit (JJJJ-MM-TTThh:mm, "
                        L"UTC).");
                // An accepted time is never empty, so a filled `since` means that the switch was
                // given before.
                if (!options.since.empty())
                    return UsageError(L"--seit darf nur einmal angegeben werden.");
                options.since = value;
            }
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
            // An empty argument (--serial "") is refused like a missing one; it would otherwise
            // enter the list as a serial number without characters.
            if (!hasValue || arguments[at + 1].empty())
                return UsageError(L"--serial braucht eine Seriennummer.");
            options.serials.push_back(arguments[++at]);
        } else if (argument == L"--eintrag") {
            if (options.command != CliCommand::Restore)
                return UsageError(L"--eintrag gibt es nur bei \"wiederherstellen\".");
            // Refused when empty, so an empty entryId keeps meaning that no entry was named.
            if (!hasValue || arguments[at + 1].empty())
                return UsageError(L"--eintrag braucht die Kennung eines Protokolleintrags.");
            options.entryId = arguments[++at];
        } else if (argument == L"--wait") {
            // One day in seconds.
            constexpr std::uint32_t kLongestWait = 86400;
            const std::wstring value = hasValue ? arguments[at + 1] : L"";
            // Five digits are enough for 86400 and keep std::stoul from overflowing. "99999"
            // passes this test and fails the limit below; "-5", "1.5" and an empty value fail
            // here.
            const bool number = !value.empty() && value.size() <= 5 &&
                                value.find_first_not_of(L"0123456789") == std::wstring::npos;
            if (!number || std::stoul(value) > kLongestWait)
                return UsageError(L"--wait braucht eine Zahl von Sekunden (0 bis 86400).");
            options.waitSeconds = static_cast<std::uint32_t>(std::stoul(value));
            // The value was read ahead without moving on, so it is skipped here.
            ++at;
        } else if (argument == L"--trace") {
            if (!hasValue || arguments[at + 1].empty())
                return UsageError(L"--trace braucht einen Dateinamen.");
            // The path is never empty once set, so this finds a second --trace.
            if (!options.tracePath.empty())
                return UsageError(L"--trace darf nur einmal angegeben werden.");
            options.tracePath = arguments[++at];
        } else {
            return UsageError(L"Unbekannte Angabe \"" + argument + L"\".");
        }
    }
    // After the loop, so that "--chip 5 --zentral" is as good as "--zentral --chip 5".
    if (!options.central &&
        (!options.chipIds.empty() || !options.stations.empty() || !options.since.empty()))
        return UsageError(L"--chip, --station und --seit gibt es nur mit --zentral.");
    // Switches of other commands such as --chip or --eintrag were refused in the loop; --serial,
    // --wait and --trace pass it for "zentrale" and are caught here.
    if (options.command == CliCommand::Central &&
        (options.probe || options.csv || !options.serials.empty() || options.waitSeconds != 0 ||
         !options.tracePath.empty()))
        return UsageError(L"\"zentrale\" kennt nur --json.");
    // Both take standard output for a form of their own, and the journal's writers would follow
    // only one of them.
    if (options.json && options.csv)
        return UsageError(L"--json und --csv gehen nicht zusammen: das eine oder das andere.");
    // RunCli takes serials.front() for a restore, so an empty list must not get that far; a second
    // serial number would be left out without a word.
    if (options.command == CliCommand::Restore && options.serials.size() != 1)
        return UsageError(L"\"wiederherstellen\" braucht genau eine Seriennummer (--serial S).");
    return {options, L""};
}

// The text holds placeholders in braces for the words that differ by platform, filled in at the
// end. The exit codes are written out as plain numbers, so a change to the kExit constants has to
// be repeated here.
std::wstring CliHelpText(const CliPlatformTexts& platform) {
    // In this raw string line breaks and quotes count as they stand. A closing bracket directly
    // followed by a double quote would end it early.
    std::wstring text =
        LR"(pelvaro-cli – USB-Seriell-Wandler prüfen und setzen, ohne Dialog

Aufruf:
  pelvaro-cli liste  [--serial S]... [--json] [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli setzen [--probe] [--serial S]... [--json] [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli wiederherstellen --serial S [--eintrag KENNUNG] [--probe] [--json]
              [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli protokoll [--serial S]... [--json | --csv]
  pelvaro-cli protokoll --zentral [--serial S]... [--chip ID]... [--station NAME]...
              [--seit ZEIT] [--json | --csv]
  pelvaro-cli station [--json] [--trace DATEI] [--wait SEKUNDEN]
  pelvaro-cli zentrale einrichten | senden | status [--json]
  pelvaro-cli zentrale passwort [--pc]   (Windows; das Passwort auf der Standardeingabe)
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
  zentrale Die Datenbank der Linie (eingerichtet in den Einstellungen): "einrichten"
           legt ihre Tabellen an oder bringt sie auf den Stand dieses Programms,
           "senden" schickt die Zeilen des Protokolls, die noch warten, "status" zeigt
           die Verbindung, die Version der Tabellen, die wartenden Zeilen und den
           letzten Fehler. "passwort" (Windows) liest das Passwort der Datenbank von der
           Standardeingabe und legt es geschützt (DPAPI) bei den Einstellungen ab: für
           diesen Benutzer, mit --pc für den PC.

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
  --zentral      (protokoll) die Einträge aller Stationen aus der Datenbank der Linie,
                 mit der Spalte Station; dazu --chip ID (z. B. 0x1A2B3C4D),
                 --station NAME und --seit ZEIT (JJJJ-MM-TT oder JJJJ-MM-TTThh:mm, UTC).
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
  6  die Datenbank der Linie ist nicht erreichbar, oder die Einstellungen für die Linie
     sind beschädigt; bei setzen, wiederherstellen und station nur, wo die Einstellungen
     die Datenbank vor jedem Schreiben verlangen (nichts wurde geschrieben)
  7  die Tabellen der Datenbank der Linie fehlen oder sind neuer als dieses Programm
  8  zentrale status: Zeilen des Protokolls warten noch darauf, gesendet zu werden
  9  zentrale, protokoll --zentral: keine Linie eingerichtet (Einstellungen ohne
     "zentrale")
)";
    // The braces belong to the names, so {PORT} is found neither in {PORTS} nor in {LINEPORT}. The
    // order matters only if a fill contains a placeholder itself: one listed later would still be
    // replaced inside it.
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
        // Each search starts where the last fill ended.
        for (std::size_t at = text.find(name); at != std::wstring::npos; at = text.find(name, at)) {
            text.replace(at, name.size(), *fill);
            // Steps over the inserted text; a fill that contained its own placeholder would
            // otherwise be replaced without end. An empty fill just removes the placeholder.
            at += fill->size();
        }
    }
    return text;
}
