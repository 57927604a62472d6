#include "ProgramServices.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "FileJournal.h"
#include "LibFtdiLibrarySource.h"
#include "PosixJournalStore.h"
#include "TraceText.h"
#include "TraceWriter.h"
#include "TracingLibrarySource.h"
#include "TracingPortDriver.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

ConverterExplanation& ExplanationSink() {
    static ConverterExplanation sink;
    return sink;
}

// Everything is made once, on first use, and kept until the process ends.
class CProgramServices {
public:
    CProgramServices()
        : m_libraries(MakeLibFtdiLibrarySource([](const std::wstring& text) {
              if (ExplanationSink()) ExplanationSink()(text);
          })),
          m_platformPorts(CreatePlatformPortDriver()),
          m_journalStore(UserJournalFolder()),
          m_journal(m_journalStore, "pelvaro-cli", PELVARO_VERSION_TEXT) {
        const std::string path = Variable("PELVARO_TRACE");
        if (!path.empty()) m_trace = CTraceWriter::OpenFile(std::filesystem::path(path));
        if (m_trace) {
            m_trace->Write("trace.Start", "file=" + QuotedText(path), "ok");
            m_tracedLibraries = std::make_unique<CTracingLibrarySource>(*m_libraries, *m_trace);
            m_tracedPorts = std::make_unique<CTracingPortDriver>(*m_platformPorts, *m_trace);
        }
    }

    IConverterLibrarySource& Libraries() {
        return m_tracedLibraries ? *m_tracedLibraries : *m_libraries;
    }
    IPortDriver& Ports() { return m_tracedPorts ? *m_tracedPorts : *m_platformPorts; }
    bool Traced() const { return m_trace != nullptr; }
    void Note(std::string_view call, std::string_view arguments, std::string_view result) {
        if (m_trace) m_trace->Write(call, arguments, result);
    }
    IRewriteJournal& Journal() { return m_journal; }

private:
    // Declared before what writes to it, so it goes last.
    std::unique_ptr<CTraceWriter> m_trace;
    std::unique_ptr<IConverterLibrarySource> m_libraries;
    std::unique_ptr<IPortDriver> m_platformPorts;
    std::unique_ptr<IConverterLibrarySource> m_tracedLibraries;
    std::unique_ptr<IPortDriver> m_tracedPorts;
    CPosixJournalStore m_journalStore;
    CFileJournal m_journal;
};

CProgramServices& Services() {
    static CProgramServices services;
    return services;
}

}  // namespace

void SetProgramExplanationSink(ConverterExplanation sink) {
    ExplanationSink() = std::move(sink);
}

std::filesystem::path UserJournalFolder() {
    // The XDG rule: a relative XDG_STATE_HOME is invalid and ignored.
    const std::string state = Variable("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/') return std::filesystem::path(state) / "pelvaro";
    std::string home = Variable("HOME");
    if (home.empty()) {
        // No HOME (a service, sudo -i in some set-ups): the account's own home folder.
        if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
            home = account->pw_dir;
    }
    if (home.empty()) home = "/";
    return std::filesystem::path(home) / ".local/state/pelvaro";
}

IConverterLibrarySource& ProgramLibraries() {
    return Services().Libraries();
}

IPortDriver& ProgramPorts() {
    return Services().Ports();
}

IRewriteJournal& ProgramJournal() {
    return Services().Journal();
}

bool ProgramTraceActive() {
    return Services().Traced();
}

void ProgramTraceNote(std::string_view call, std::string_view arguments, std::string_view result) {
    Services().Note(call, arguments, result);
}
