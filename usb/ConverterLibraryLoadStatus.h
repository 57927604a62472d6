#pragma once
// Whether the two vendor libraries could be loaded, and the German text the program shows when
// they could not.
#include <string>

#include "PeArchitecture.h"

enum class ConverterLibraryProblem {
    None,
    D2xxNotLoaded,
    ChipIdNotLoaded,
    D2xxFunctionMissing,
    ChipIdFunctionMissing,
    D2xxWrongArchitecture,  // found in a safe folder, but built for another processor
    ChipIdWrongArchitecture,
};

struct ConverterLibraryLoadStatus {
    ConverterLibraryProblem problem = ConverterLibraryProblem::None;
    int missingOrdinal = 0;         // for the ...FunctionMissing problems
    unsigned long systemError = 0;  // GetLastError() of the failed call
    // For the ...WrongArchitecture problems: where the file lies and what it is built for.
    std::wstring folder{};
    PeArchitecture foundArchitecture = PeArchitecture::Other;

    bool Ok() const { return problem == ConverterLibraryProblem::None; }
};

// Empty when nothing is wrong; otherwise one or two sentences for a message box.
std::wstring ConverterLibraryLoadMessage(const ConverterLibraryLoadStatus& status);
