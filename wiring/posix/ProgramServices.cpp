/*
 * Hands the shared base class the Linux pieces it assembles and turns environment variables into
 * the trace path and the journal folder, the latter worked out during construction.
 */
#include "ProgramServices.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "LibFtdiLibrarySource.h"
#include "PosixJournalStore.h"
#include "TraceText.h"

namespace {

// Unset and empty come out alike, and no std::string is built from a null pointer.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

CProgramServices::CProgramServices(const std::string& tracePath, ConverterExplanation explanations)
    : CAssembledServices(MakeLibFtdiLibrarySource(std::move(explanations)),
                         CreatePlatformPortDriver(), std::filesystem::path(tracePath),
                         QuotedText(tracePath),
                         std::make_unique<CPosixJournalStore>(UserJournalFolder()), "pelvaro-cli",
                         PELVARO_VERSION_TEXT) {}

std::string TraceFileFromEnvironment() {
    return Variable("PELVARO_TRACE");
}

std::filesystem::path UserJournalFolder() {
    // The XDG rule: a relative XDG_STATE_HOME is invalid and ignored.
    const std::string state = Variable("XDG_STATE_HOME");
    // /srv/state gives /srv/state/pelvaro; a relative value such as state falls through to HOME.
    if (!state.empty() && state.front() == '/') return std::filesystem::path(state) / "pelvaro";
    std::string home = Variable("HOME");
    if (home.empty()) {
        // No HOME (a service, sudo -i in some set-ups): the account's own home folder.
        if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
            home = account->pw_dir;
    }
    // Without HOME and without an account entry the result is /.local/state/pelvaro, still an
    // absolute path.
    if (home.empty()) home = "/";
    return std::filesystem::path(home) / ".local/state/pelvaro";
}
