#include "ConverterLibraryLoadStatus.h"

namespace {
constexpr const wchar_t* kInstallHint =
    L" Bitte installieren Sie den Treiber der USB-Seriell-Wandler.";

std::wstring NotLoaded(const wchar_t* library) {
    return std::wstring(L"Die Treiberbibliothek ") + library + L" konnte nicht geladen werden." +
           kInstallHint;
}

std::wstring FunctionMissing(const wchar_t* library, int ordinal) {
    return std::wstring(L"Die Treiberbibliothek ") + library + L" enthält die Funktion Nr. " +
           std::to_wstring(ordinal) + L" nicht." + kInstallHint;
}
}  // namespace

std::wstring ConverterLibraryLoadMessage(const ConverterLibraryLoadStatus& status) {
    switch (status.problem) {
        case ConverterLibraryProblem::None:
            return {};
        case ConverterLibraryProblem::D2xxNotLoaded:
            return NotLoaded(L"FTD2XX.dll");
        case ConverterLibraryProblem::ChipIdNotLoaded:
            return NotLoaded(L"FTChipID.dll");
        case ConverterLibraryProblem::D2xxFunctionMissing:
            return FunctionMissing(L"FTD2XX.dll", status.missingOrdinal);
        case ConverterLibraryProblem::ChipIdFunctionMissing:
            return FunctionMissing(L"FTChipID.dll", status.missingOrdinal);
    }
    return {};
}
