#pragma once
// The German message for vendor libraries that could not be loaded, written once per cause in
// the table of LibraryLoadTexts.cpp.
#include <string>

#include "ConverterLibraryLoadStatus.h"

// Empty when nothing is wrong; otherwise one or two sentences for a message box.
std::wstring ConverterLibraryLoadMessage(const ConverterLibraryLoadStatus& status);

// How an architecture is named to the user, e.g. "32 Bit (x86)".
std::wstring PeArchitectureName(PeArchitecture architecture);
