#pragma once
// Whether the two vendor libraries could be loaded, and the German text the program shows when
// they could not.
#include <string>

enum class ConverterLibraryProblem {
    None,
    D2xxNotLoaded,
    ChipIdNotLoaded,
    D2xxFunctionMissing,
    ChipIdFunctionMissing,
};

struct ConverterLibraryLoadStatus {
    ConverterLibraryProblem problem = ConverterLibraryProblem::None;
    int missingOrdinal = 0;         // for the ...FunctionMissing problems
    unsigned long systemError = 0;  // GetLastError() of the failed call

    bool Ok() const { return problem == ConverterLibraryProblem::None; }
};

// Empty when nothing is wrong; otherwise one or two sentences for a message box.
std::wstring ConverterLibraryLoadMessage(const ConverterLibraryLoadStatus& status);
