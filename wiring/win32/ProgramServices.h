#pragma once
// What both programs (the dialog and pelvaro-cli) work with while they run: the vendor's
// converter libraries, the system's COM ports and the user's journal. Each program's entry point
// makes one and hands it down. When the trace file it is given can be written, libraries and
// ports are traced to it (for support); otherwise the program runs untraced.
#include <memory>
#include <string>
#include <string_view>

#include "ConverterLibrarySource.h"
#include "FileJournal.h"
#include "Journal.h"
#include "JournalStore.h"
#include "PortDriver.h"
#include "TracedServices.h"

class CProgramServices {
public:
    // An empty `tracePath`, or a file that cannot be opened, leaves everything untraced.
    explicit CProgramServices(const std::wstring& tracePath);
    CProgramServices(const CProgramServices&) = delete;
    CProgramServices& operator=(const CProgramServices&) = delete;

    IConverterLibrarySource& Libraries() { return m_traced.Libraries(); }
    IPortDriver& Ports() { return m_traced.Ports(); }
    // The journal of every EEPROM write, in %LOCALAPPDATA%\Pelvaro\Protokoll.
    IRewriteJournal& Journal() { return m_journal; }
    // True when calls are being traced to the file.
    bool TraceActive() const { return m_traced.Traced(); }
    // A line of the program's own in the trace (nothing when it is not traced).
    void TraceNote(std::string_view call, std::string_view arguments, std::string_view result) {
        m_traced.Note(call, arguments, result);
    }

private:
    CTracedServices m_traced;
    std::unique_ptr<IJournalStore> m_journalStore;
    CFileJournal m_journal;
};

// The trace file the environment variable PELVARO_TRACE names; empty without it.
std::wstring TraceFileFromEnvironment();
