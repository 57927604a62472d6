#include "ProgramServices.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FileJournal.h"
#include "TraceText.h"
#include "TraceWriter.h"
#include "TracingLibrarySource.h"
#include "TracingPortDriver.h"
#include "VendorLibrarySource.h"
#include "Win32JournalStore.h"

namespace {

constexpr const wchar_t* kTraceVariable = L"PELVARO_TRACE";

std::wstring TracePath() {
    const DWORD size = ::GetEnvironmentVariableW(kTraceVariable, nullptr, 0);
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
        : m_vendorLibraries(MakeVendorLibrarySource()),
          m_platformPorts(CreatePlatformPortDriver()),
          m_journalStore(MakeUserJournalStore()),
          m_journal(*m_journalStore, ProgramFileName(), PELVARO_VERSION_TEXT) {
        const std::wstring path = TracePath();
        if (!path.empty()) m_trace = CTraceWriter::OpenFile(std::filesystem::path(path));
        if (m_trace) {
            m_trace->Write("trace.Start", "file=" + QuotedText(path), "ok");
            m_tracedLibraries =
                std::make_unique<CTracingLibrarySource>(*m_vendorLibraries, *m_trace);
            m_tracedPorts = std::make_unique<CTracingPortDriver>(*m_platformPorts, *m_trace);
        }
    }

    IConverterLibrarySource& Libraries() {
        return m_tracedLibraries ? *m_tracedLibraries : *m_vendorLibraries;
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
    std::unique_ptr<IConverterLibrarySource> m_vendorLibraries;
    std::unique_ptr<IPortDriver> m_platformPorts;
    std::unique_ptr<IConverterLibrarySource> m_tracedLibraries;
    std::unique_ptr<IPortDriver> m_tracedPorts;
    std::unique_ptr<IJournalStore> m_journalStore;
    CFileJournal m_journal;
};

CProgramServices& Services() {
    static CProgramServices services;
    return services;
}

}  // namespace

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
