#include "Win32JournalStore.h"

#include <cstdint>

#include <shlobj.h>
#include <windows.h>

#include <algorithm>

#include "UniqueWinResource.h"

namespace {

constexpr const wchar_t* kSubfolders[] = {L"Pelvaro", L"Protokoll"};

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates Pelvaro\Protokoll below the local application data folder, step by step, so a file
// standing in the way is named as such.
bool EnsureFolder(const std::wstring& folder, JournalProblem& problem) {
    if (IsFolder(folder)) return true;
    std::wstring path = folder.substr(0, folder.rfind(L"\\Pelvaro\\Protokoll"));
    for (const wchar_t* subfolder : kSubfolders) {
        path += L"\\";
        path += subfolder;
        if (::CreateDirectoryW(path.c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS && IsFolder(path)) continue;
        problem =
            error == ERROR_ALREADY_EXISTS
                ? JournalProblem{JournalFailure::FolderIsAFile, {}, path}
                : JournalProblem{JournalFailure::MakeFolder, SystemError::Windows(error), path};
        return false;
    }
    return true;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool EndsWithoutNewline(HANDLE file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart == 0) return false;
    LARGE_INTEGER last{};
    last.QuadPart = size.QuadPart - 1;
    if (!::SetFilePointerEx(file, last, nullptr, FILE_BEGIN)) return false;
    char byte = '\n';
    DWORD read = 0;
    return ::ReadFile(file, &byte, 1, &read, nullptr) && read == 1 && byte != '\n';
}

}  // namespace

bool CWin32JournalStore::AppendLine(std::string_view line, JournalProblem& problem) {
    if (m_folder.empty()) {
        problem = {JournalFailure::NoUserDataFolder, {}, {}};
        return false;
    }
    if (!EnsureFolder(m_folder, problem)) return false;
    const std::wstring path = m_folder + L"\\" + kJournalFileName;
    // Others may read the journal, or append to it, while we append: each line is one write to
    // the end of the file.
    win::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        problem = {JournalFailure::OpenFile, SystemError::Windows(::GetLastError()), path};
        return false;
    }
    // A line cut off earlier (power loss) gets its own end, so this one stands on its own line.
    std::string text = EndsWithoutNewline(file.Get()) ? "\n" : "";
    text.append(line);
    if (!WriteAll(file.Get(), text)) {
        problem = {JournalFailure::WriteFile, SystemError::Windows(::GetLastError()), path};
        return false;
    }
    if (!::FlushFileBuffers(file.Get())) {
        problem = {JournalFailure::FlushFile, SystemError::Windows(::GetLastError()), path};
        return false;
    }
    return true;
}

bool CWin32JournalStore::ReadAll(std::string& text, JournalProblem& problem) const {
    text.clear();
    // Room for the whole file at once: a large journal grown piece by piece would be copied
    // over and over. The size is a hint; the file may still grow while it is read.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!m_folder.empty() && ::GetFileAttributesExW((m_folder + L"\\" + kJournalFileName).c_str(),
                                                    GetFileExInfoStandard, &attributes)) {
        const std::uint64_t size =
            (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
        if (size < text.max_size()) text.reserve(static_cast<std::size_t>(size) + 4096);
    }
    return ReadPieces([&text](std::string_view piece) { text.append(piece); }, problem);
}

bool CWin32JournalStore::ReadPieces(const std::function<void(std::string_view)>& piece,
                                    JournalProblem& problem) const {
    // Without the folder the journal is unknown, not empty: a restore must not find "no entry".
    if (m_folder.empty()) {
        problem = {JournalFailure::NoUserDataFolder, {}, {}};
        return false;
    }
    const std::wstring path = m_folder + L"\\" + kJournalFileName;
    win::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        problem = {JournalFailure::OpenFileToRead, SystemError::Windows(error), path};
        return false;
    }
    // Pieces of a fixed size, so a journal of any length is never held whole.
    std::string buffer(1 << 20, '\0');
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                        nullptr)) {
            problem = {JournalFailure::ReadFile, SystemError::Windows(::GetLastError()), path};
            return false;
        }
        if (read == 0) return true;
        piece(std::string_view(buffer.data(), read));
    }
}

std::unique_ptr<IJournalStore> MakeUserJournalStore() {
    wchar_t* localAppData = nullptr;
    const HRESULT result =
        ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &localAppData);
    std::wstring folder;
    if (SUCCEEDED(result) && localAppData != nullptr)
        folder = std::wstring(localAppData) + L"\\Pelvaro\\Protokoll";
    ::CoTaskMemFree(localAppData);
    return std::make_unique<CWin32JournalStore>(std::move(folder));
}
