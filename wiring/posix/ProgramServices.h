#pragma once
// What pelvaro-cli on Linux works with for as long as it runs: the converters through libftdi,
// the system's terminals and the user's journal in $XDG_STATE_HOME/pelvaro. When the environment
// variable PELVARO_TRACE names a file that can be written, converters and ports are traced to it
// (for support); otherwise, or when the file cannot be opened, the program runs untraced.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ConverterLibrarySource.h"
#include "Journal.h"
#include "PortDriver.h"

// Where the converter library's explanations go, in German words; set it before the first use
// of the services.
using ExplanationTextSink = std::function<void(const std::wstring&)>;
void SetProgramExplanationSink(ExplanationTextSink sink);

IConverterLibrarySource& ProgramLibraries();
IPortDriver& ProgramPorts();
IRewriteJournal& ProgramJournal();
bool ProgramTraceActive();
void ProgramTraceNote(std::string_view call, std::string_view arguments, std::string_view result);

// $XDG_STATE_HOME/pelvaro, or ~/.local/state/pelvaro (the account's home folder without HOME).
std::filesystem::path UserJournalFolder();
