/*
 * Hands the shared base class the Windows pieces it assembles, and asks Windows for the program's
 * file name and the trace path, each with a fallback when the call fails or the result does not
 * fit.
 */
#include "ProgramServices.h"

#include <windows.h>

#include <filesystem>

#include "TraceText.h"
#include "VendorLibrarySource.h"
#include "Win32JournalStore.h"

namespace {

// "pelvaro.exe" or "pelvaro-cli.exe": the running program's file name, for the journal.
std::string ProgramFileName() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off.
    if (length == 0 || length >= MAX_PATH) return "pelvaro";
    const std::wstring name =
        std::filesystem::path(std::wstring(path, length)).filename().wstring();
    std::string ascii;
    for (const wchar_t character : name)
        ascii.push_back(character < 0x80 ? static_cast<char>(character) : '?');
    return ascii;
}

}  // namespace

CProgramServices::CProgramServices(const std::wstring& tracePath)
    : CAssembledServices(MakeVendorLibrarySource(), CreatePlatformPortDriver(),
                         std::filesystem::path(tracePath), QuotedText(tracePath),
                         MakeUserJournalStore(), ProgramFileName(), PELVARO_VERSION_TEXT) {}

std::wstring TraceFileFromEnvironment() {
    constexpr const wchar_t* kTraceVariable = L"PELVARO_TRACE";
    const DWORD size = ::GetEnvironmentVariableW(kTraceVariable, nullptr, 0);
    // The size includes the terminator, so 1 is a variable set to nothing; C:\t.log gives 9 here
    // and 8 from the second call.
    if (size <= 1) return {};
    std::wstring path(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(kTraceVariable, path.data(), size);
    // The variable may have grown between the two calls.
    if (length == 0 || length >= size) return {};
    path.resize(length);
    return path;
}
