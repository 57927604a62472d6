#pragma once
// What pelvaro-cli on Linux works with while it runs: the converters through libftdi, the
// system's terminals and the user's journal in $XDG_STATE_HOME/pelvaro. The entry point makes
// one and hands it down. When the trace file it is given can be written, converters and ports are
// traced to it (for support); otherwise the program runs untraced.
#include <filesystem>
#include <string>
#include <string_view>

#include "ConverterLibrarySource.h"
#include "FileJournal.h"
#include "Journal.h"
#include "LibFtdiConverterLibrary.h"
#include "PortDriver.h"
#include "PosixJournalStore.h"
#include "TracedServices.h"

class CProgramServices {
public:
    // An empty `tracePath`, or a file that cannot be opened, leaves everything untraced; the
    // converter library's explanations go to `explanations`.
    CProgramServices(const std::string& tracePath, ConverterExplanation explanations);
    CProgramServices(const CProgramServices&) = delete;
    CProgramServices& operator=(const CProgramServices&) = delete;

    IConverterLibrarySource& Libraries() { return m_traced.Libraries(); }
    IPortDriver& Ports() { return m_traced.Ports(); }
    IRewriteJournal& Journal() { return m_journal; }
    bool TraceActive() const { return m_traced.Traced(); }
    // A line of the program's own in the trace (nothing when it is not traced).
    void TraceNote(std::string_view call, std::string_view arguments, std::string_view result) {
        m_traced.Note(call, arguments, result);
    }

private:
    CTracedServices m_traced;
    CPosixJournalStore m_journalStore;
    CFileJournal m_journal;
};

// The trace file the environment variable PELVARO_TRACE names; empty without it.
std::string TraceFileFromEnvironment();

// $XDG_STATE_HOME/pelvaro, or ~/.local/state/pelvaro (the account's home folder without HOME).
std::filesystem::path UserJournalFolder();
