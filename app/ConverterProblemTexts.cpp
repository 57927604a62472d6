/*
 * Words converter and EEPROM problems in German by filling the named placeholders of a pattern,
 * which the fault's enumeration value picks from a table. ConverterProblemText is the outer level:
 * it has Ft232rImageProblemText word the image problem, if there is one, and sets that text into
 * its own pattern. Both supply values for all placeholders of their table, whether or not the
 * chosen pattern uses them. Lists of byte offsets and field names are joined into text first.
 */
#include "ConverterProblemTexts.h"

#include "TextPattern.h"

namespace {

// A row is found by its position, with the fault's value as the index; `key` serves the check
// below that the rows stand in the enumeration's order.
struct ImageFaultText {
    Ft232rImageFault key;
    const wchar_t* pattern;  // {string}, {read}, {computed}, {space}, {offsets}, {fields}
};

// clang-format off
constexpr ImageFaultText kImageFaultTexts[] = {
    {Ft232rImageFault::ChecksumWrong,
     L"Die Pr\u00FCfsumme des EEPROMs stimmt nicht (gelesen {read}, berechnet {computed})."},
    {Ft232rImageFault::StringOutsideImage,
     L"Der Eintrag \u201E{string}\u201C zeigt aus dem EEPROM hinaus."},
    {Ft232rImageFault::NotAStringDescriptor,
     L"Der Eintrag \u201E{string}\u201C ist kein USB-Textdeskriptor."},
    {Ft232rImageFault::CharacterNotWritable,
     L"Der Eintrag \u201E{string}\u201C enth\u00E4lt ein Zeichen, das Pelvaro nicht "
     L"unver\u00E4ndert zur\u00FCckschreiben k\u00F6nnte."},
    {Ft232rImageFault::StringTooLong,
     L"Der Eintrag \u201E{string}\u201C ist l\u00E4nger, als Pelvaro ihn f\u00FChren kann."},
    {Ft232rImageFault::StringsTooLong,
     L"Hersteller, Beschreibung und Seriennummer zusammen sind zu lang f\u00FCr das EEPROM "
     L"eines FT232R ({space} Bytes Platz)."},
    {Ft232rImageFault::SpaceHoldsData,
     L"Die neuen Texte br\u00E4uchten Platz im EEPROM, in dem schon Daten stehen "
     L"(Bytes {offsets})."},
    {Ft232rImageFault::ValuesNotStorable,
     L"Ein FT232R kann diese Werte nicht speichern: {fields}."},
};
// clang-format on
static_assert(RowsFollowTheEnumeration(kImageFaultTexts, Ft232rImageFault::ValuesNotStorable));

// In the order of Ft232rString.
constexpr const wchar_t* kStringNames[] = {L"Hersteller", L"Beschreibung", L"Seriennummer"};

// A pattern ending in {image} or {damaged} has no full stop of its own, because the image texts
// end with one and the hint is a complete text with a leading space. One ending in {library} must
// add it.
struct ConverterFaultText {
    ConverterFault key;
    const wchar_t* pattern;  // {node}, {library}, {image}, {damaged}, {offsets}
};

// clang-format off
constexpr ConverterFaultText kConverterFaultTexts[] = {
    {ConverterFault::UsbNotStarted,
     L"Die USB-Bibliothek (libusb) lie\u00DF sich nicht starten; ohne sie erreicht Pelvaro "
     L"keinen Wandler."},
    {ConverterFault::ListingFailed,
     L"Die USB-Ger\u00E4te lie\u00DFen sich nicht auflisten: {library}."},
    {ConverterFault::AccessDenied,
     L"Pelvaro darf den Wandler {node} nicht \u00F6ffnen. Die udev-Regel von Pelvaro gibt ihn "
     L"der Gruppe plugdev und dem angemeldeten Benutzer frei: Paket installieren, Benutzer in "
     L"die Gruppe plugdev aufnehmen, neu anmelden und den Wandler neu einstecken. Es wurde "
     L"nichts geschrieben."},
    {ConverterFault::OpenFailed,
     L"Der Wandler {node} lie\u00DF sich nicht \u00F6ffnen: {library}."},
    {ConverterFault::NotFt232r,
     L"Der Wandler {node} ist kein FT232R; Pelvaro beschreibt nur dessen EEPROM."},
    {ConverterFault::EepromReadFailed,
     L"Das EEPROM des Wandlers an {node} lie\u00DF sich nicht lesen: {library}."},
    {ConverterFault::EepromUnreadable,
     L"Das EEPROM des Wandlers {node} ist nicht lesbar: {image}{damaged}"},
    {ConverterFault::UnreadableNothingWritten,
     L"Das EEPROM des Wandlers {node} ist nicht lesbar, es wurde nichts geschrieben: {image}"},
    {ConverterFault::TargetNotHeld,
     L"Nichts geschrieben auf {node}: {image}"},
    {ConverterFault::ChangesOutsideFields,
     L"Nichts geschrieben auf {node}: das neue EEPROM-Abbild \u00E4nderte Bytes "
     L"au\u00DFerhalb der gesetzten Felder ({offsets})."},
    {ConverterFault::ImageNotTaken,
     L"Nichts geschrieben auf {node}: libftdi nahm das EEPROM-Abbild nicht an ({library})."},
    {ConverterFault::WriteFailed,
     L"Das Schreiben des EEPROMs von {node} schlug fehl: {library}."},
};
// clang-format on
static_assert(RowsFollowTheEnumeration(kConverterFaultTexts, ConverterFault::WriteFailed));

// What a wrong checksum means on a chip Pelvaro may have written last, and how to undo it.
constexpr const wchar_t* kDamagedHint =
    L" Sein Inhalt ist besch\u00E4digt, wie ein abgebrochenes Schreiben ihn hinterl\u00E4sst. "
    L"Hat Pelvaro ihn zuletzt beschrieben, schreibt \"pelvaro-cli wiederherstellen --serial "
    L"<Seriennummer davor>\" (oder mit \"--eintrag KENNUNG\") die Werte davor aus dem Protokoll "
    L"zur\u00FCck.";

// Byte by byte, as node names and libftdi's descriptions come.
std::wstring Widen(const std::string& text) {
    // Nothing is decoded: each byte becomes one wide character, which fits ASCII text. Text in
    // UTF-8 with characters of several bytes needs FromUtf8 instead.
    return std::wstring(text.begin(), text.end());
}

// The names "a" and "b" give "a, b"; an empty list gives an empty text.
std::wstring FieldList(const std::vector<std::string>& names) {
    std::wstring text;
    for (const std::string& name : names) {
        if (!text.empty()) text += L", ";
        text += Widen(name);
    }
    return text;
}

}  // namespace

// All values are worked out on each call, so `problem.string` must hold one of the three strings
// even for a fault that has nothing to do with a string: it indexes kStringNames unchecked. The
// checksums appear in decimal, so 0x1234 reads 4660.
std::wstring Ft232rImageProblemText(const Ft232rImageProblem& problem) {
    return FillTextPattern(kImageFaultTexts[static_cast<std::size_t>(problem.fault)].pattern,
                           {{L"string", kStringNames[static_cast<std::size_t>(problem.string)]},
                            {L"read", std::to_wstring(problem.checksumRead)},
                            {L"computed", std::to_wstring(problem.checksumComputed)},
                            {L"space", std::to_wstring(problem.space)},
                            {L"offsets", ByteOffsetsText(problem.offsets)},
                            {L"fields", FieldList(problem.fields)}});
}

std::wstring ConverterProblemText(const ConverterProblem& problem) {
    // Only a wrong checksum brings the hint on restoring, and only the EepromUnreadable pattern
    // has a place for it. UnreadableNothingWritten shows the same image problem without the hint.
    const bool damaged = problem.image && problem.image->fault == Ft232rImageFault::ChecksumWrong;
    return FillTextPattern(
        kConverterFaultTexts[static_cast<std::size_t>(problem.fault)].pattern,
        {{L"node", Widen(problem.node)},
         {L"library", Widen(problem.library.description)},
         {L"image", problem.image ? Ft232rImageProblemText(*problem.image) : std::wstring()},
         {L"damaged", damaged ? kDamagedHint : L""},
         {L"offsets", ByteOffsetsText(problem.offsets)}});
}

// Lists offsets in the order given, without sorting or removing duplicates. Offsets 26 and 127
// give "0x1A, 0x7F", and an empty list gives an empty text.
std::wstring ByteOffsetsText(const std::vector<std::size_t>& offsets) {
    // Keeps the message short however many bytes are concerned; the rest are only counted.
    constexpr std::size_t kShown = 8;
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::size_t i = 0; i < offsets.size() && i < kShown; ++i) {
        if (!text.empty()) text += L", ";
        text += L"0x";
        // Two hex digits hold offsets from 0 to 255; higher bits would be dropped. For 26, the
        // shift gives 1 and the low four bits give 10, so "1" and "A" are appended.
        text.push_back(kHex[(offsets[i] >> 4) & 0x0F]);
        text.push_back(kHex[offsets[i] & 0x0F]);
    }
    // Eight offsets are listed in full with no addition; with ten, eight are followed by " (und 2
    // weitere)".
    if (offsets.size() > kShown)
        text += L" (und " + std::to_wstring(offsets.size() - kShown) + L" weitere)";
    return text;
}
