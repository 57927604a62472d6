#include "ProgramServices.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ConverterProblemTexts.h"
#include "FileJournal.h"
#include "LibFtdiLibrarySource.h"
#include "PosixJournalStore.h"
#include "TraceText.h"
#include "TracedServices.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

ExplanationTextSink& ExplanationSink() {
    static ExplanationTextSink sink;
    return sink;
}

// Everything is made once, on first use, and kept until the process ends.
class CProgramServices {
public:
    CProgramServices()
        : m_services(MakeLibFtdiLibrarySource([](const ConverterProblem& problem) {
                         if (ExplanationSink()) ExplanationSink()(ConverterProblemText(problem));
                     }),
                     CreatePlatformPortDriver(), std::filesystem::path(Variable("PELVARO_TRACE")),
                     QuotedText(Variable("PELVARO_TRACE"))),
          m_journalStore(UserJournalFolder()),
          m_journal(m_journalStore, "pelvaro-cli", PELVARO_VERSION_TEXT) {}

    CTracedServices& Traced() { return m_services; }
    IRewriteJournal& Journal() { return m_journal; }

private:
    CTracedServices m_services;
    CPosixJournalStore m_journalStore;
    CFileJournal m_journal;
};

CProgramServices& Services() {
    static CProgramServices services;
    return services;
}

}  // namespace

void SetProgramExplanationSink(ExplanationTextSink sink) {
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
    return Services().Traced().Libraries();
}

IPortDriver& ProgramPorts() {
    return Services().Traced().Ports();
}

IRewriteJournal& ProgramJournal() {
    return Services().Journal();
}

bool ProgramTraceActive() {
    return Services().Traced().Traced();
}

void ProgramTraceNote(std::string_view call, std::string_view arguments, std::string_view result) {
    Services().Traced().Note(call, arguments, result);
}
