/*
 * Turns a load status into the German text for the user. The switch picks the library's file name
 * and one of four sentence builders, which fill in only the status fields that belong to their
 * kind of problem. The system error number appears in none of the texts.
 */
#include "ConverterLibraryLoadStatus.h"

namespace {
// Starts with a space because it is appended straight after a finished sentence.
constexpr const wchar_t* kInstallHint =
    L" Bitte installieren Sie den Treiber der USB-Seriell-Wandler.";

// The first piece is made a std::wstring because two wide literals or pointers cannot be joined
// with +. The other builders start the same way.
std::wstring NotLoaded(const wchar_t* library) {
    return std::wstring(L"Die Treiberbibliothek ") + library + L" konnte nicht geladen werden." +
           kInstallHint;
}

// For ordinal 38 the text reads "Funktion Nr. 38"; the folder is not named here.
std::wstring FunctionMissing(const wchar_t* library, int ordinal) {
    return std::wstring(L"Die Treiberbibliothek ") + library + L" enthält die Funktion Nr. " +
           std::to_wstring(ordinal) + L" nicht." + kInstallHint;
}
// Pelvaro calls the functions by their numbers; under this one the library holds another.
std::wstring FunctionMisplaced(const wchar_t* library, const ConverterLibraryLoadStatus& status) {
    return std::wstring(L"Die Treiberbibliothek ") + library + L" im Ordner \u201E" +
           status.folder + L"\u201C f\u00FChrt die Funktion " + status.functionName +
           L" nicht unter der Nr. " + std::to_wstring(status.missingOrdinal) +
           L", unter der Pelvaro sie aufruft, sondern unter einer anderen Nummer; sie ist nicht "
           L"die Bibliothek des Herstellers und wird nicht verwendet." +
           kInstallHint;
}

// What to install instead: the D2XX library comes with the converters' driver, the chip-id
// library is placed beside the program.
std::wstring WrongArchitecture(const wchar_t* library, const ConverterLibraryLoadStatus& status,
                               const wchar_t* remedy) {
    // Names both architectures, the file's and the program's, so the user sees the mismatch. The
    // remedy takes the place of the general install hint and needs no leading space, since the
    // sentence before it ends with one.
    return std::wstring(L"Die Treiberbibliothek ") + library + L" im Ordner \u201E" +
           status.folder + L"\u201C ist f\u00FCr " + PeArchitectureName(status.foundArchitecture) +
           L" gebaut. Pelvaro ist ein Programm f\u00FCr " +
           PeArchitectureName(kProgramArchitecture) +
           L" und kann nur Bibliotheken dieser Architektur laden. " + remedy;
}
}  // namespace

std::wstring ConverterLibraryLoadMessage(const ConverterLibraryLoadStatus& status) {
    // There is no default branch, so a compiler that checks enum switches can point out a new
    // problem kind that has no text yet.
    switch (status.problem) {
        case ConverterLibraryProblem::None:
            // Callers can take an empty text as the sign that there is nothing to show.
            return {};
        case ConverterLibraryProblem::D2xxNotLoaded:
            return NotLoaded(L"FTD2XX.dll");
        case ConverterLibraryProblem::ChipIdNotLoaded:
            return NotLoaded(L"FTChipID.dll");
        case ConverterLibraryProblem::D2xxFunctionMissing:
            return FunctionMissing(L"FTD2XX.dll", status.missingOrdinal);
        case ConverterLibraryProblem::ChipIdFunctionMissing:
            return FunctionMissing(L"FTChipID.dll", status.missingOrdinal);
        case ConverterLibraryProblem::D2xxWrongArchitecture:
            // The two libraries come from different places, so each wrong-architecture case brings
            // its own advice: install the driver here, copy a file beside the program for the
            // chip-id library.
            return WrongArchitecture(
                L"FTD2XX.dll", status,
                L"Bitte installieren Sie den 64-Bit-Treiber (x64) der USB-Seriell-Wandler; er "
                L"bringt die passende FTD2XX.dll mit.");
        case ConverterLibraryProblem::D2xxFunctionMisplaced:
            return FunctionMisplaced(L"FTD2XX.dll", status);
        case ConverterLibraryProblem::ChipIdFunctionMisplaced:
            return FunctionMisplaced(L"FTChipID.dll", status);
        case ConverterLibraryProblem::ChipIdWrongArchitecture:
            return WrongArchitecture(
                L"FTChipID.dll", status,
                L"Bitte legen Sie die 64-Bit-Ausgabe (x64) von FTChipID.dll in den Ordner von "
                L"pelvaro.exe.");
    }
    // Reached only by a value outside the listed ones; it gives an empty text, just as None does.
    return {};
}
