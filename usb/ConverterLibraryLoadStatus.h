#pragma once
// Whether the two vendor libraries could be loaded, and why not: the workflows' layer words it
// for the user.
#include <string>

#include "PeArchitecture.h"

// The vendor's two libraries as the loader looks for them and the messages name them.
inline constexpr const wchar_t* kD2xxLibraryFile = L"FTD2XX.dll";
inline constexpr const wchar_t* kChipIdLibraryFile = L"FTChipID.dll";

enum class ConverterLibraryProblem {
    None,
    D2xxNotLoaded,
    ChipIdNotLoaded,
    D2xxFunctionMissing,
    ChipIdFunctionMissing,
    D2xxWrongArchitecture,  // found in a safe folder, but built for another processor
    ChipIdWrongArchitecture,
    // exports a function's name at another ordinal than the vendor's: not the vendor's layout
    D2xxFunctionMisplaced,
    ChipIdFunctionMisplaced,
};

struct ConverterLibraryLoadStatus {
    ConverterLibraryProblem problem = ConverterLibraryProblem::None;
    int missingOrdinal = 0;         // ...FunctionMissing, ...FunctionMisplaced: the ordinal called
    unsigned long systemError = 0;  // GetLastError() of the failed call
    // ...WrongArchitecture, ...FunctionMisplaced: where the file lies.
    std::wstring folder{};
    // ...WrongArchitecture: what the file is built for.
    PeArchitecture foundArchitecture = PeArchitecture::Other;
    // ...FunctionMisplaced: the name the library exports at another ordinal.
    std::wstring functionName{};

    bool Ok() const { return problem == ConverterLibraryProblem::None; }
};
