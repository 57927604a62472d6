/*
 * Keeps two small files in a journal's folder: the mark of how far forwarding got and the
 * journal's id. Both are written whole under a temporary name, flushed and then moved to their
 * real name, so a write cut short leaves the real file as it was. The moves differ: Save replaces
 * the old mark, while JournalIdIn lets an id already there win and reads it back. A failure is
 * handed over as a path with the system's error, in m_problem for the mark and in the caller's
 * `problem` for the id.
 */
#include "Win32ForwardFiles.h"

#include <array>
#include <string_view>

#include "UniqueWinResource.h"

namespace {

constexpr const wchar_t* kMarkFile = L"zentrale-gesendet.json";
constexpr const wchar_t* kIdFile = L"protokoll-id";
// Far more than a mark or an id holds: anything longer is no file of ours.
constexpr std::size_t kLongestFile = 256;

// The file's bytes up to kLongestFile + 1; nothing (and the error) when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, DWORD& error) {
    win::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = ::GetLastError();
        return std::nullopt;
    }
    std::string text;
    std::array<char, 128> buffer{};
    // The length is tested before each read, so a text of exactly 256 bytes is read on; a longer
    // file stops at 384 bytes at most.
    while (text.size() <= kLongestFile) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                        nullptr)) {
            error = ::GetLastError();
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer.data(), got);
    }
    return text;
}

// Writes `bytes` to a new file at `path` (never one that exists), flushed before it returns.
DWORD WriteNewFile(const std::filesystem::path& path, std::string_view bytes) {
    // CREATE_NEW fails when the name is taken, which is why both callers delete a leftover
    // temporary file first.
    win::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetLastError();
    DWORD written = 0;
    // The callers take 0 as success, so a short write that left no error code becomes
    // ERROR_WRITE_FAULT.
    if (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size())
        return ::GetLastError() != 0 ? ::GetLastError() : ERROR_WRITE_FAULT;
    if (!::FlushFileBuffers(file.Get())) return ::GetLastError();
    return 0;
}

// The path as UTF-8: the system's 8-bit conversion could not carry every name.
std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

CWin32ForwardFiles::CWin32ForwardFiles(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_file(m_folder / kMarkFile) {}

std::optional<std::string> CWin32ForwardFiles::JournalId(
    std::optional<ForwardFileProblem>& problem) {
    return JournalIdIn(m_folder, problem);
}

bool CWin32ForwardFiles::Load(ForwardMark& mark) {
    m_problem.reset();
    DWORD error = 0;
    const std::optional<std::string> text = ReadSmallFile(m_file, error);
    if (!text) {
        // No file yet means nothing was marked: the default mark, and success. Other errors must
        // not end here, or an existing mark that cannot be read would pass for none.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            mark = {};
            return true;
        }
        m_problem = ForwardFileProblem{Utf8Path(m_file), SystemError::Windows(error)};
        return false;
    }
    // On this failure, as on the one above, the caller's `mark` stays untouched.
    const std::optional<ForwardMark> read = ParseForwardMarkText(*text);
    if (!read) {
        m_problem = ForwardFileProblem{Utf8Path(m_file), SystemError::Windows(ERROR_INVALID_DATA)};
        return false;
    }
    mark = *read;
    return true;
}

bool CWin32ForwardFiles::Save(const ForwardMark& mark) {
    m_problem.reset();
    std::filesystem::path fresh = m_file;
    // In the same folder, so the move below is a rename within one volume.
    fresh += L".neu";
    ::DeleteFileW(fresh.c_str());  // left by a save cut short
    if (const DWORD error = WriteNewFile(fresh, ForwardMarkText(mark)); error != 0) {
        m_problem = ForwardFileProblem{Utf8Path(fresh), SystemError::Windows(error)};
        return false;
    }
    // The old mark stays in place until this move; if it fails, the new file is left for the next
    // save to delete.
    if (!::MoveFileExW(fresh.c_str(), m_file.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        m_problem = ForwardFileProblem{Utf8Path(m_file), SystemError::Windows(::GetLastError())};
        return false;
    }
    return true;
}

std::optional<std::string> JournalIdIn(const std::filesystem::path& folder,
                                       std::optional<ForwardFileProblem>& problem) {
    problem.reset();
    const std::filesystem::path file = folder / kIdFile;
    // Made on each call and dropped again when the folder already has an id.
    const std::string id = NewJournalId();
    const std::string made = JournalIdFileText(id);
    // Written whole under another name first, then given its name only if it has none yet.
    std::filesystem::path fresh = file;
    // The process id keeps two programs starting at once from writing the same temporary file.
    fresh += L".neu." + std::to_wstring(::GetCurrentProcessId());
    ::DeleteFileW(fresh.c_str());
    DWORD error = WriteNewFile(fresh, made);
    // Without MOVEFILE_REPLACE_EXISTING the move fails if another program gave its id first. The
    // error is fetched before DeleteFileW can change it.
    if (error == 0 && !::MoveFileExW(fresh.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    ::DeleteFileW(fresh.c_str());
    if (error == 0) return id;
    // Only "already there" leads on to reading the kept id.
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        problem = ForwardFileProblem{Utf8Path(file), SystemError::Windows(error)};
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadSmallFile(file, error);
    if (!text) {
        problem = ForwardFileProblem{Utf8Path(file), SystemError::Windows(error)};
        return std::nullopt;
    }
    std::optional<std::string> kept = ParseJournalIdFileText(*text);
    if (!kept)
        problem = ForwardFileProblem{Utf8Path(file), SystemError::Windows(ERROR_INVALID_DATA)};
    return kept;
}
