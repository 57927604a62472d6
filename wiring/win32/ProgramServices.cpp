/*
 * Builds the process-wide library source, port driver and journal as one object and hands out
 * references into it. Each accessor goes through Services(), so whichever is called first, even
 * ProgramTraceActive, constructs them all. The trace path is read from the environment during that
 * construction, so a later change of the variable has no effect.
 */
#include "ProgramServices.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FileJournal.h"
#include "TraceText.h"
#include "TracedServices.h"
#include "VendorLibrarySource.h"
#include "Win32JournalStore.h"

namespace {

constexpr const wchar_t* kTraceVariable = L"PELVARO_TRACE";

std::wstring TracePath() {
    const DWORD size = ::GetEnvironmentVariableW(kTraceVariable, nullptr, 0);
    // The size counts the terminator: 0 means unset, 1 means empty. A path of 8 characters gives 9
    // here and a length of 8 below. If the value grew between the two calls, length is no longer
    // below size and the path counts as unset.
    if (size <= 1) return {};
    std::wstring path(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(kTraceVariable, path.data(), size);
    if (length == 0 || length >= size) return {};
    path.resize(length);
    return path;
}

// "pelvaro.exe" or "pelvaro-cli.exe": the running program's file name, for the journal.
std::string ProgramFileName() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit is cut off and reported as MAX_PATH, so the fixed name stands in.
    if (length == 0 || length >= MAX_PATH) return "pelvaro";
    const std::wstring name =
        std::filesystem::path(std::wstring(path, length)).filename().wstring();
    std::string ascii;
    for (const wchar_t character : name)
        ascii.push_back(character < 0x80 ? static_cast<char>(character) : '?');
    return ascii;
}

// Everything is made once, on first use, and kept until the process ends.
class CProgramServices {
public:
    CProgramServices()
        : m_services(MakeVendorLibrarySource(), CreatePlatformPortDriver(),
                     std::filesystem::path(TracePath()), QuotedText(TracePath())),
          m_journalStore(MakeUserJournalStore()),
          m_journal(*m_journalStore, ProgramFileName(), PELVARO_VERSION_TEXT) {}

    CTracedServices& Traced() { return m_services; }
    IRewriteJournal& Journal() { return m_journal; }

private:
    CTracedServices m_services;
    // Must stay declared before m_journal, which is constructed from *m_journalStore; members are
    // destroyed in reverse, so the journal also goes first.
    std::unique_ptr<IJournalStore> m_journalStore;
    CFileJournal m_journal;
};

CProgramServices& Services() {
    static CProgramServices services;
    return services;
}

}  // namespace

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
