#pragma once
// What a program works with while it runs, assembled once by its entry point: the converter
// libraries and the ports, traced to a support file when one is given, and the user's journal.
// Each platform's CProgramServices makes its own parts and hands them in.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ConverterLibrarySource.h"
#include "FileJournal.h"
#include "Journal.h"
#include "JournalStore.h"
#include "PortDriver.h"
#include "TracedServices.h"

class CAssembledServices {
public:
    // An empty `tracePath`, or a file that cannot be opened, leaves libraries and ports
    // untraced; `quotedPath` is how the trace's first line names the file. The journal is
    // written to `journalStore` in the name of `programName`.
    CAssembledServices(std::unique_ptr<IConverterLibrarySource> libraries,
                       std::unique_ptr<IPortDriver> ports, const std::filesystem::path& tracePath,
                       const std::string& quotedPath, std::unique_ptr<IJournalStore> journalStore,
                       const std::string& programName, const std::string& version);
    CAssembledServices(const CAssembledServices&) = delete;
    CAssembledServices& operator=(const CAssembledServices&) = delete;

    IConverterLibrarySource& Libraries() { return m_traced.Libraries(); }
    IPortDriver& Ports() { return m_traced.Ports(); }
    // The journal of every EEPROM write.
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
