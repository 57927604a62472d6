/*
 * Reads and replaces whole files through the Win32 API and turns wide text into UTF-8. A
 * replacement runs in a fixed order: create a temporary file, write, flush, close, move. The first
 * step that fails supplies the German error text, skips the later steps except closing, and leads
 * to the temporary file being deleted.
 */
#include "WinFile.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Swaps the stored handle for INVALID_HANDLE_VALUE before closing, so the destructor cannot
    // close it a second time. Closing an empty or already closed handle counts as success.
    bool Close() {
        if (!Valid()) return true;
        return CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) != FALSE;
    }

private:
    HANDLE m_handle;
};

// The process id separates concurrent processes and the atomic counter separates calls within one,
// as in "bench.tmp4711-0" and then "bench.tmp4711-1".
std::wstring TemporaryNameBeside(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    return path + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

std::string SystemErrorText(DWORD error) {
    return "Windows-Fehler " + std::to_string(error);
}

}  // namespace

std::string Utf8FromWide(std::wstring_view text) {
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                            size, nullptr, nullptr);
    }
    return utf8;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    // Without FILE_SHARE_WRITE this open fails while another handle has write access.
    // FILE_SHARE_DELETE lets others rename or delete the file during the read.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr)) return std::nullopt;
        // A successful read of 0 bytes marks the end of the file.
        if (read == 0) break;
        bytes.append(chunk, read);
    }
    return bytes;
}

std::string ReplaceFileAtomically(const std::wstring& path, std::string_view bytes) {
    const std::wstring temporary = TemporaryNameBeside(path);
    FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return "Hilfsdatei nicht anlegbar, " + SystemErrorText(GetLastError());

    std::string problem;
    std::size_t written = 0;
    while (problem.empty() && written < bytes.size()) {
        DWORD now = 0;
        // At most 1 MiB goes out per call, so the size always fits a DWORD: 2.5 MiB takes writes
        // of 1, 1 and 0.5 MiB.
        const auto chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
        // A write that succeeds with 0 bytes counts as a failure too, otherwise the loop would
        // never end.
        if (!WriteFile(file.Get(), bytes.data() + written, chunk, &now, nullptr) || now == 0) {
            problem = "Schreiben fehlgeschlagen, " + SystemErrorText(GetLastError());
        }
        written += now;
    }
    if (problem.empty() && !FlushFileBuffers(file.Get())) {
        problem = "Sichern fehlgeschlagen, " + SystemErrorText(GetLastError());
    }
    // Closing comes before the move and the delete because the file was opened with share mode 0,
    // which blocks both. Close() stands first in the condition so that it also runs after an
    // earlier problem.
    if (!file.Close() && problem.empty()) {
        problem = "Schließen fehlgeschlagen, " + SystemErrorText(GetLastError());
    }
    if (problem.empty() && !MoveFileExW(temporary.c_str(), path.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        problem = "Ersetzen fehlgeschlagen, " + SystemErrorText(GetLastError());
    }
    if (!problem.empty()) DeleteFileW(temporary.c_str());
    return problem;
}
