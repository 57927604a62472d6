#include "LibraryLoadTexts.h"

#include "TextPattern.h"

namespace {

// The sentences, each once: {library}, {ordinal}, {folder}, {function}, {found}, {program},
// {install}, {remedy}.
constexpr const wchar_t* kNotLoaded =
    L"Die Treiberbibliothek {library} konnte nicht geladen werden.{install}";
constexpr const wchar_t* kFunctionMissing =
    L"Die Treiberbibliothek {library} enth\u00E4lt die Funktion Nr. {ordinal} nicht.{install}";
constexpr const wchar_t* kWrongArchitecture =
    L"Die Treiberbibliothek {library} im Ordner \u201E{folder}\u201C ist f\u00FCr {found} "
    L"gebaut. Pelvaro ist ein Programm f\u00FCr {program} und kann nur Bibliotheken dieser "
    L"Architektur laden. {remedy}";
// Pelvaro calls the functions by their numbers; under this one the library holds another.
constexpr const wchar_t* kFunctionMisplaced =
    L"Die Treiberbibliothek {library} im Ordner \u201E{folder}\u201C f\u00FChrt die Funktion "
    L"{function} nicht unter der Nr. {ordinal}, unter der Pelvaro sie aufruft, sondern unter "
    L"einer anderen Nummer; sie ist nicht die Bibliothek des Herstellers und wird nicht "
    L"verwendet.{install}";

// What to install instead of a library for another processor: the D2XX library comes with the
// converters' driver, the chip-id library is placed beside the program.
constexpr const wchar_t* kD2xxRemedy =
    L"Bitte installieren Sie den 64-Bit-Treiber (x64) der USB-Seriell-Wandler; er bringt die "
    L"passende FTD2XX.dll mit.";
constexpr const wchar_t* kChipIdRemedy =
    L"Bitte legen Sie die 64-Bit-Ausgabe (x64) von FTChipID.dll in den Ordner von pelvaro.exe.";

struct LoadProblemText {
    ConverterLibraryProblem key;
    const wchar_t* library;  // the file the problem is about
    const wchar_t* pattern;
    const wchar_t* remedy;
};

constexpr LoadProblemText kLoadProblemTexts[] = {
    {ConverterLibraryProblem::None, L"", L"", L""},
    {ConverterLibraryProblem::D2xxNotLoaded, kD2xxLibraryFile, kNotLoaded, L""},
    {ConverterLibraryProblem::ChipIdNotLoaded, kChipIdLibraryFile, kNotLoaded, L""},
    {ConverterLibraryProblem::D2xxFunctionMissing, kD2xxLibraryFile, kFunctionMissing, L""},
    {ConverterLibraryProblem::ChipIdFunctionMissing, kChipIdLibraryFile, kFunctionMissing, L""},
    {ConverterLibraryProblem::D2xxWrongArchitecture, kD2xxLibraryFile, kWrongArchitecture,
     kD2xxRemedy},
    {ConverterLibraryProblem::ChipIdWrongArchitecture, kChipIdLibraryFile, kWrongArchitecture,
     kChipIdRemedy},
    {ConverterLibraryProblem::D2xxFunctionMisplaced, kD2xxLibraryFile, kFunctionMisplaced, L""},
    {ConverterLibraryProblem::ChipIdFunctionMisplaced, kChipIdLibraryFile, kFunctionMisplaced, L""},
};
static_assert(RowsFollowTheEnumeration(kLoadProblemTexts,
                                       ConverterLibraryProblem::ChipIdFunctionMisplaced));

constexpr const wchar_t* kInstallHint =
    L" Bitte installieren Sie den Treiber der USB-Seriell-Wandler.";

struct ArchitectureName {
    PeArchitecture key;
    const wchar_t* name;
};

constexpr ArchitectureName kArchitectureNames[] = {
    {PeArchitecture::X86, L"32 Bit (x86)"},
    {PeArchitecture::X64, L"64 Bit (x64)"},
    {PeArchitecture::Arm64, L"64 Bit f\u00FCr ARM (ARM64)"},
    {PeArchitecture::Other, L"einen anderen Prozessor"},
};
static_assert(RowsFollowTheEnumeration(kArchitectureNames, PeArchitecture::Other));

}  // namespace

std::wstring PeArchitectureName(PeArchitecture architecture) {
    return kArchitectureNames[static_cast<std::size_t>(architecture)].name;
}

std::wstring ConverterLibraryLoadMessage(const ConverterLibraryLoadStatus& status) {
    const LoadProblemText& row = kLoadProblemTexts[static_cast<std::size_t>(status.problem)];
    return FillTextPattern(row.pattern, {{L"library", row.library != nullptr ? row.library : L""},
                                         {L"ordinal", std::to_wstring(status.missingOrdinal)},
                                         {L"folder", status.folder},
                                         {L"function", status.functionName},
                                         {L"found", PeArchitectureName(status.foundArchitecture)},
                                         {L"program", PeArchitectureName(kProgramArchitecture)},
                                         {L"install", kInstallHint},
                                         {L"remedy", row.remedy}});
}
