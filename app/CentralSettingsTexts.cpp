/*
 * Words a problem with the line's settings as one German message: a fixed lead, the place, what is
 * wrong there, and the consequence that no converter is written. The wording comes from two tables
 * indexed by the fault's enumeration value, whose order is checked at compile time.
 * CentralSettingsReadProblemText takes a whole reading and passes its problem to the matching
 * function; for a problem with the source, the system's error may follow in brackets.
 */
#include "CentralSettingsTexts.h"

#include <cstddef>

#include "JournalProblemTexts.h"
#include "RowTables.h"
#include "SystemErrorWords.h"
#include "Utf8.h"

namespace {

// Expects UTF-8. An empty string still yields the pair of quotation marks, so a caller that may
// have no value must test for that first.
std::wstring Quoted(const std::string& utf8) {
    return L"\u201E" + FromUtf8(utf8) + L"\u201C";
}

// The text continues the sentence after the place, so it starts with a verb or the key and has no
// full stop at its end.
struct SettingsFaultRow {
    SettingsFault fault;
    const wchar_t* text;  // "{}" stands for the key
};

// clang-format off
constexpr SettingsFaultRow kSettingsFaults[] = {
    {SettingsFault::NoEquals, L"ist keine Einstellung der Form \u201EName = Wert\u201C"},
    {SettingsFault::UnknownKey,
     L"nennt {}, eine Einstellung, die Pelvaro nicht kennt (bekannt sind zentrale, station, "
     L"pflicht und passwortdatei)"},
    {SettingsFault::RepeatedKey, L"nennt {} ein zweites Mal"},
    {SettingsFault::NotYesOrNo, L"{} muss \u201Eja\u201C oder \u201Enein\u201C sein"},
    {SettingsFault::NotAConnection,
     L"{} ist keine ODBC-Verbindung, die sich lesen l\u00E4sst (eine geschweifte Klammer ist "
     L"nicht geschlossen)"},
    {SettingsFault::PasswordInClear,
     L"{} enth\u00E4lt ein Passwort im Klartext; Pelvaro verwendet es nicht. Das Passwort "
     L"geh\u00F6rt in die Passwortdatei des Treibers, in eine Datei, die nur ihr Besitzer lesen "
     L"kann (passwortdatei), oder unter Windows gesch\u00FCtzt in den Wert \u201EPasswort\u201C"},
};
// clang-format on

struct SourceFaultRow {
    // These texts are used as they stand: no "{}" is replaced in them, as the value or file is
    // already named before them.
    SettingsSourceFault fault;
    const wchar_t* text;
};

// clang-format off
constexpr SourceFaultRow kSourceFaults[] = {
    {SettingsSourceFault::Unreadable, L"l\u00E4sst sich nicht lesen"},
    {SettingsSourceFault::WrongType, L"hat nicht die Art, die diese Einstellung verlangt"},
    {SettingsSourceFault::PasswordFileOpen,
     L"d\u00FCrfen auch andere als ihr Besitzer lesen, oder sie geh\u00F6rt einem anderen "
     L"Benutzer; sie wird nicht verwendet (nur ihr Besitzer darf sie lesen: chmod 600)"},
    {SettingsSourceFault::PasswordFileMissing, L"l\u00E4sst sich nicht lesen"},
    {SettingsSourceFault::PasswordFileEmpty, L"enth\u00E4lt kein Passwort"},
    {SettingsSourceFault::PasswordNotOpened,
     L"l\u00E4sst sich auf diesem PC f\u00FCr diesen Benutzer nicht entschl\u00FCsseln"},
    {SettingsSourceFault::PasswordNotPlain,
     L"enth\u00E4lt ein Passwort mit einem Zeichen, das der Treiber in der Verbindung nicht "
     L"annimmt (Semikolon, geschweifte Klammer, Steuerzeichen oder Leerzeichen am Rand); ein "
     L"solches Passwort geh\u00F6rt in die Passwortdatei des Treibers (pgpass)"},
    {SettingsSourceFault::PasswordNotKept,
     L"nimmt kein gesch\u00FCtztes Passwort auf (unter Linux geh\u00F6rt es in eine Datei, "
     L"die nur ihr Besitzer lesen kann: passwortdatei)"},
};
// clang-format on

static_assert(OneRowPerValue(kSettingsFaults, static_cast<std::size_t>(SettingsFault::Count),
                             [](const SettingsFaultRow& row) { return row.fault; }),
              "one row per settings fault, in the enumeration's order");
// The lookups below use the fault as an index without a range check. A row missing or out of order
// would give the wrong words or read past the table, so it stops the build here.
static_assert(OneRowPerValue(kSourceFaults, static_cast<std::size_t>(SettingsSourceFault::Count),
                             [](const SourceFaultRow& row) { return row.fault; }),
              "one row per settings source fault, in the enumeration's order");

// The lead ends with a colon and the consequence begins with a full stop, so the parts put between
// them bring neither.
constexpr const wchar_t* kLead = L"Die Einstellungen f\u00FCr die Linie sind nicht zu verwenden: ";
constexpr const wchar_t* kConsequence =
    L". Bis sie berichtigt sind, schreibt Pelvaro keinen Wandler.";

// Brings its own leading space and brackets, or nothing at all, so it can be appended directly.
// Code 13 gives " (errno 13, ...)" with the system's words, and " (errno 13)" when there are none.
std::wstring SystemPart(const SystemError& error) {
    if (error.kind == SystemError::Kind::Errno) {
        const std::wstring words = SystemErrorWords(error);
        return L" (errno " + std::to_wstring(error.code) + (words.empty() ? L"" : L", " + words) +
               L")";
    }
    if (error.kind == SystemError::Kind::Windows) return L" (" + SystemErrorText(error.code) + L")";
    return {};
}

}  // namespace

std::wstring SettingsProblemText(const SettingsProblem& problem) {
    std::wstring where = problem.line > 0 ? L"Datei " + Quoted(problem.source) + L", Zeile " +
                                                std::to_wstring(problem.line) + L", "
                                          : L"der Wert " + Quoted(problem.key) + L" unter " +
                                                Quoted(problem.source) + L" ";
    std::wstring what = kSettingsFaults[static_cast<std::size_t>(problem.fault)].text;
    // Only the first "{}" is replaced; a text without one, as for NoEquals, stays as it is.
    if (const std::size_t at = what.find(L"{}"); at != std::wstring::npos)
        what.replace(at, 2, Quoted(problem.key));
    return kLead + where + what + kConsequence;
}

std::wstring SettingsSourceProblemText(const SettingsSourceProblem& problem) {
    // PasswordNotPlain can concern a file or a stored value. Only an empty `value` tells that the
    // file is meant; the other three faults listed here concern the file in any case.
    const bool passwordFile =
        problem.fault == SettingsSourceFault::PasswordFileOpen ||
        problem.fault == SettingsSourceFault::PasswordFileMissing ||
        problem.fault == SettingsSourceFault::PasswordFileEmpty ||
        (problem.fault == SettingsSourceFault::PasswordNotPlain && problem.value.empty());
    // Without a value name, the place stands alone in quotation marks; with one, the value is
    // named first and then where it lies.
    std::wstring where = passwordFile            ? L"die Passwortdatei " + Quoted(problem.where)
                         : problem.value.empty() ? Quoted(problem.where)
                                                 : L"der Wert " + Quoted(problem.value) +
                                                       L" unter " + Quoted(problem.where);
    const std::wstring what = kSourceFaults[static_cast<std::size_t>(problem.fault)].text;
    return kLead + where + L" " + what + SystemPart(problem.error) + kConsequence;
}

std::wstring CentralSettingsReadProblemText(const CentralSettingsRead& read) {
    // Where a reading holds both problems, only the settings problem is worded.
    if (read.settingsProblem) return SettingsProblemText(*read.settingsProblem);
    if (read.sourceProblem) return SettingsSourceProblemText(*read.sourceProblem);
    return {};
}
