#include "UserTexts.h"

#include "JournalEntry.h"

namespace {

// The journal's times and ids are ASCII; every byte stands for itself.
std::wstring Widened(const std::string& text) {
    // The range constructor converts char by char without decoding, so UTF-8 text with umlauts
    // must not come through here.
    return std::wstring(text.begin(), text.end());
}

// German quotation marks, low at the start and high at the end. An empty value still shows as an
// empty pair.
std::wstring Quoted(const std::wstring& text) {
    return L"\u201E" + text + L"\u201C";
}

}  // namespace

// The sentence names the present serial number before the listed one, the reverse of the parameter
// order. Both are wide strings, so the compiler does not notice swapped arguments. The row is
// printed as passed, with nothing added.
std::wstring DevicesChangedText(int row, const std::wstring& listedSerial,
                                const std::wstring& presentSerial) {
    return L"Die angeschlossenen Wandler haben sich seit der letzten Suche ge\u00E4ndert: Unter "
           L"Nummer " +
           std::to_wstring(row) + L" steckt jetzt der Wandler mit der Seriennummer " +
           Quoted(presentSerial) + L" statt " + Quoted(listedSerial) +
           L".\n\nWandler, die nicht mehr zu ihrer Zeile passen, werden nicht beschrieben. Nach "
           L"der folgenden neuen Suche bitte erneut \u201EQV setzen\u201C w\u00E4hlen.";
}

// The text promises that no further converter is written in this run, so whoever shows it must
// also end the programming. The cause lands inside parentheses and reads best as a phrase without
// a full stop.
std::wstring JournalNotWritableText(const std::wstring& folder, const std::wstring& cause,
                                    const std::wstring& serial) {
    return L"Das Protokoll im Ordner " + Quoted(folder) + L" kann nicht geschrieben werden (" +
           cause +
           L").\n\nDer Wandler mit der "
           L"Seriennummer " +
           Quoted(serial) +
           L" wurde nicht beschrieben, und in diesem Durchgang wird kein weiterer Wandler "
           L"beschrieben: ohne Protokoll lie\u00DFe sich das Schreiben nicht r\u00FCckg\u00E4ngig "
           L"machen. Bitte den Ordner beschreibbar machen (Speicherplatz, Rechte, eine Datei "
           L"gleichen Namens entfernen) und erneut starten.";
}

// Unlike JournalNotWritableText, this one is for a converter that has already been programmed:
// only the entry's outcome is missing. The rest of the run is called off here too.
std::wstring JournalOutcomeNotWritableText(const std::wstring& folder, const std::wstring& cause,
                                           const std::wstring& serial) {
    return L"Der Wandler mit der Seriennummer " + Quoted(serial) +
           L" wurde beschrieben, aber das Ergebnis lie\u00DF sich nicht im Protokoll im Ordner " +
           Quoted(folder) + L" eintragen (" + cause +
           L"). Der Eintrag gilt als unvollendet. In diesem Durchgang wird kein weiterer Wandler "
           L"beschrieben.";
}

// For a write that was reported as successful but whose values differ when read again. The fields
// arrive as a finished list and are followed by a full stop.
std::wstring ReadBackDiffersText(const std::wstring& serial, const std::wstring& fields) {
    return L"Der Wandler mit der Seriennummer " + Quoted(serial) +
           L" hat das Schreiben als gelungen gemeldet, h\u00E4lt beim Zur\u00FCcklesen aber andere "
           L"Werte als geschrieben: " +
           fields +
           L".\n\nDer Wandler hat die neuen Werte nicht (vollst\u00E4ndig) \u00FCbernommen. Die "
           L"alten Werte stehen im Protokoll. Bitte den Wandler pr\u00FCfen oder tauschen.";
}

// Here the second read itself failed, so the text leaves open whether the new values arrived,
// where ReadBackDiffersText reports a proven difference.
std::wstring ReadBackFailedText(const std::wstring& serial) {
    return L"Der Wandler mit der Seriennummer " + Quoted(serial) +
           L" wurde beschrieben, lie\u00DF sich danach aber nicht zur\u00FCcklesen (Fehler bei "
           L"FT_EE_Read). Ob die neuen Werte angekommen sind, ist nicht gepr\u00FCft. Die alten "
           L"Werte stehen im Protokoll.";
}

std::wstring RestoreNotListedText(const std::wstring& serial) {
    return L"Kein angeschlossener Wandler hat die Seriennummer " + Quoted(serial) +
           L". Es wird nichts geschrieben.";
}

// Refuses the restore because the converter now holds values that no journal entry has; writing
// over them would lose them for good.
std::wstring RestoreChangedText(const std::wstring& serial, const std::wstring& fields) {
    return L"Der Wandler mit der Seriennummer " + Quoted(serial) +
           L" h\u00E4lt nicht mehr, was Pelvaro zuletzt in ihn geschrieben hat; abweichend: " +
           fields +
           L".\n\nEr wurde seitdem ver\u00E4ndert. Damit nichts \u00FCberschrieben wird, was "
           L"nicht im Protokoll steht, wird nichts zur\u00FCckgeschrieben.";
}

// The entry searched for is one whose write gave the converter this serial number, that is, the
// number after the write and not the one before it.
std::wstring RestoreNoEntryText(const std::wstring& serial) {
    return L"Im Protokoll steht kein Schreiben, das dem Wandler die Seriennummer " +
           Quoted(serial) + L" gegeben hat. Es gibt nichts zur\u00FCckzuschreiben.";
}

// The converter is known but could not be opened, unlike in RestoreNotListedText, where no
// attached one has the number.
std::wstring RestoreOpenFailedText(const std::wstring& serial) {
    return L"Der Wandler mit der Seriennummer " + Quoted(serial) +
           L" lie\u00DF sich nicht \u00F6ffnen (wird er von einem anderen Programm benutzt?). Es "
           L"wurde nichts geschrieben.";
}

std::wstring RestoreAmbiguousText(const std::wstring& serial,
                                  const std::vector<std::string>& entryIds) {
    std::wstring entries;
    for (const std::string& id : entryIds) entries += L"\n  " + Widened(id);
    return L"Die Seriennummer " + Quoted(serial) +
           L" l\u00E4sst sich keinem Protokolleintrag sicher zuordnen: mehrere Wandler zeigen sie "
           L"oder mehrere Schreibvorg\u00E4nge haben sie verschiedenen Wandlern gegeben, und die "
           L"Chip-ID der Wandler ist nicht lesbar oder nicht eindeutig. Es wird nichts "
           L"geschrieben.\n\nIn Frage kommende Eintr\u00E4ge (mit \"pelvaro-cli wiederherstellen "
           L"--serial S --eintrag KENNUNG\" einen w\u00E4hlen, wenn nur dieser Wandler "
           L"angeschlossen ist oder er an dem Port steckt, den der Eintrag nennt):" +
           entries;
}

std::wstring RestoreChipUnknownText(const std::wstring& serial, ChipIdStanding standing,
                                    bool contentsUnreadable,
                                    const std::vector<std::string>& entryIds) {
    std::wstring entries;
    for (const std::string& id : entryIds) entries += L"\n  " + Widened(id);
    const std::wstring why =
        standing == ChipIdStanding::Unreadable ? L"seine Chip-ID ist nicht lesbar"
        : standing == ChipIdStanding::NotUnique
            ? L"seine Chip-ID meldet auch ein anderer Wandler, oder es ist die eines Chips ohne "
              L"eigene Kennung"
            : L"keiner der Eintr\u00E4ge tr\u00E4gt seine Chip-ID";
    return L"Der Wandler mit der Seriennummer " + Quoted(serial) +
           L" l\u00E4sst sich keinem Protokolleintrag sicher zuordnen: " + why +
           (contentsUnreadable ? L", und sein EEPROM-Inhalt ist nicht lesbar" : L"") +
           L". Damit kein Wandler die Werte eines anderen bekommt, wird nichts "
           L"zur\u00FCckgeschrieben.\n\nIn Frage kommende Eintr\u00E4ge (nach Pr\u00FCfen mit "
           L"\"pelvaro-cli protokoll\" einen mit \"pelvaro-cli wiederherstellen --serial S "
           L"--eintrag KENNUNG\" w\u00E4hlen):" +
           entries;
}

// The serial number matches but the chip ID does not, so the entry's old values belong to another
// device.
std::wstring RestoreOtherConverterText(const std::wstring& serial, const std::string& entryId) {
    return L"Der Protokolleintrag " + Quoted(Widened(entryId)) +
           L" geh\u00F6rt zu einem anderen Wandler (andere Chip-ID) als dem mit der Seriennummer " +
           Quoted(serial) + L". Es wird nichts geschrieben.";
}

// Announces a write, where the neighbouring restore texts refuse one. After a failed or unfinished
// programming there is no known state to compare with, so the matching chip ID alone ties the
// entry to the converter.
std::wstring RestoreContentsUnknownText(const std::wstring& serial, const std::string& entryId) {
    return L"Das Programmieren des Protokolleintrags " + Quoted(Widened(entryId)) +
           L" ist fehlgeschlagen oder wurde nicht beendet; was der Wandler mit der Seriennummer " +
           Quoted(serial) +
           L" seitdem h\u00E4lt, ist unbekannt. Er hat dieselbe Chip-ID, deshalb werden seine "
           L"Werte von vor diesem Schreiben vollst\u00E4ndig zur\u00FCckgeschrieben, ohne sie mit "
           L"dem Eintrag zu vergleichen.";
}

std::wstring JournalNotReadableText(const std::wstring& folder, const std::wstring& cause) {
    return L"Das Protokoll im Ordner " + Quoted(folder) + L" l\u00E4sst sich nicht lesen (" +
           cause + L"). Es wird nichts zur\u00FCckgeschrieben.";
}

namespace {

// "2026-12-17T12:25:30.123Z" as "17.12.2026 um 12:25:30 UTC"; a time in another form is shown
// as the journal has it, so the user still sees it.
std::wstring WriteTimeText(const std::string& utc) {
    // Digits where "YYYY-MM-DDTHH:MM:SS" has its digits, and its separators in between.
    constexpr const char* kPattern = "0000-00-00T00:00:00";
    // The length test comes first and guards the indexing below. Anything after the 19th
    // character, such as ".123Z", is accepted and not shown.
    bool matches = utc.size() >= 19;
    for (std::size_t i = 0; matches && i < 19; ++i) {
        // A '0' in the pattern stands for any digit, and every other character must match exactly.
        // This compares the form only, not calendar ranges.
        matches = kPattern[i] == '0' ? (utc[i] >= '0' && utc[i] <= '9') : utc[i] == kPattern[i];
    }
    if (!matches) return Quoted(Widened(utc)) + L" (UTC)";
    // Day, month and year are cut out at offsets 8, 5 and 0, and the time of day at offset 11,
    // already in the form shown.
    return Widened(utc.substr(8, 2) + "." + utc.substr(5, 2) + "." + utc.substr(0, 4)) + L" um " +
           Widened(utc.substr(11, 8)) + L" UTC";
}

}  // namespace

std::wstring RestoreChipNotListedNote(std::uint32_t entryChip) {
    return L"\n\nAchtung: Kein angeschlossener Wandler l\u00E4sst sich an der Chip-ID " +
           Widened(ChipIdText(entryChip)) +
           L" dieses Eintrags erkennen (nicht lesbar oder nicht eindeutig). Nur mit \"Ja\" "
           L"best\u00E4tigen, wenn der Wandler mit dieser Seriennummer sicher der ist, den der "
           L"Eintrag beschrieben hat.";
}

// The first parameter is the serial number the converter has now; restored.serialNumber is the one
// it gets back, and the two may differ. Four strings are listed, and the text adds that the
// remaining EEPROM values go back as well.
std::wstring RestoreQuestionText(const std::wstring& serial, const RestoredStringsText& restored,
                                 const std::string& writeTimeUtc) {
    return L"Der Wandler mit der Seriennummer " + Quoted(serial) +
           L" bekommt die Werte zur\u00FCck, die er vor dem Schreiben durch Pelvaro am " +
           WriteTimeText(writeTimeUtc) + L" hatte:\n\nHersteller: " +
           Quoted(restored.manufacturer) + L"\nHersteller-ID: " + Quoted(restored.manufacturerId) +
           L"\nBezeichnung: " + Quoted(restored.description) + L"\nSeriennummer: " +
           Quoted(restored.serialNumber) +
           L"\n\nAuch alle \u00FCbrigen EEPROM-Werte von damals werden zur\u00FCckgeschrieben."
           L"\n\nJetzt zur\u00FCckschreiben?";
}

// For a converter whose serial number still fits its row while other fields have changed since the
// scan; DevicesChangedText covers a changed serial number.
std::wstring ConverterChangedText(int row, const std::wstring& serial, const std::wstring& fields) {
    return L"Der Wandler Nummer " + std::to_wstring(row) + L" mit der Seriennummer " +
           Quoted(serial) +
           L" h\u00E4lt nicht mehr, was die letzte Suche von ihm gelesen hat (ge\u00E4ndert: " +
           fields +
           L").\n\nWandler, die nicht mehr zu ihrer Zeile passen, werden nicht beschrieben. Nach "
           L"der folgenden neuen Suche bitte erneut w\u00E4hlen.";
}

// The serial number is the same, so only the chip IDs show that the converter was exchanged. The
// present chip is named before the listed one, the reverse of the parameter order, and both have
// the same type.
std::wstring OtherChipText(int row, const std::wstring& serial, std::uint32_t listedChip,
                           std::uint32_t presentChip) {
    return L"Die angeschlossenen Wandler haben sich seit der letzten Suche ge\u00E4ndert: Unter "
           L"Nummer " +
           std::to_wstring(row) + L" steckt jetzt ein anderer Wandler (Chip-ID " +
           Widened(ChipIdText(presentChip)) + L" statt " + Widened(ChipIdText(listedChip)) +
           L") mit derselben Seriennummer " + Quoted(serial) +
           L".\n\nWandler, die nicht mehr zu ihrer Zeile passen, werden nicht beschrieben. Nach "
           L"der folgenden neuen Suche bitte erneut w\u00E4hlen.";
}
