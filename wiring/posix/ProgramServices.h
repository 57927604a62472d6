#pragma once
// What pelvaro-cli on Linux works with while it runs: the converters through libftdi, the
// system's terminals and the user's journal in $XDG_STATE_HOME/pelvaro. The entry point makes
// one and hands it down. When the trace file it is given can be written, converters and ports are
// traced to it (for support); otherwise the program runs untraced.
#include <filesystem>
#include <string>

#include "AssembledServices.h"
#include "LibFtdiConverterLibrary.h"

class CProgramServices final : public CAssembledServices {
public:
    // An empty `tracePath`, or a file that cannot be opened, leaves everything untraced; the
    // converter library's explanations go to `explanations`.
    CProgramServices(const std::string& tracePath, ConverterExplanation explanations);
};

// The trace file the environment variable PELVARO_TRACE names; empty without it.
std::string TraceFileFromEnvironment();

// $XDG_STATE_HOME/pelvaro, or ~/.local/state/pelvaro (the account's home folder without HOME).
std::filesystem::path UserJournalFolder();
