#include "PosixJournalStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "UniqueFd.h"

namespace {

std::wstring SystemError(const char* step, int error) {
    const std::string text =
        std::string(step) + ": errno " + std::to_string(error) + " (" + std::strerror(error) + ")";
    return std::wstring(text.begin(), text.end());
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool CPosixJournalStore::AppendLine(std::string_view line, std::wstring& problem) {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error || !std::filesystem::is_directory(m_folder)) {
        problem = SystemError("Ordner anlegen", error ? error.value() : ENOTDIR);
        return false;
    }
    const std::filesystem::path file = m_folder / kJournalFileName;
    posix::UniqueFd descriptor(::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!descriptor.IsOpen()) {
        problem = SystemError("Datei \u00F6ffnen", errno);
        return false;
    }
    // A line cut off earlier (power loss) gets its own end, so this one stands on its own line.
    std::string text;
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) == 0 && status.st_size > 0) {
        char last = '\n';
        if (::pread(descriptor.Get(), &last, 1, status.st_size - 1) == 1 && last != '\n')
            text.push_back('\n');
    }
    text.append(line);
    if (!WriteAll(descriptor.Get(), text)) {
        problem = SystemError("Schreiben", errno);
        return false;
    }
    if (::fsync(descriptor.Get()) != 0) {
        problem = SystemError("Auf die Platte bringen", errno);
        return false;
    }
    return true;
}

bool CPosixJournalStore::ReadPieces(const std::function<void(std::string_view)>& piece,
                                    std::wstring& problem) const {
    const std::filesystem::path file = m_folder / kJournalFileName;
    const posix::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        if (errno == ENOENT) return true;  // never written: empty
        problem = SystemError("Datei \u00F6ffnen", errno);
        return false;
    }
    // Pieces of a fixed size, so a journal of any length is never held whole.
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(descriptor.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = SystemError("Lesen", errno);
            return false;
        }
        if (got == 0) return true;
        piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
}

bool CPosixJournalStore::ReadAll(std::string& text, std::wstring& problem) const {
    const std::filesystem::path file = m_folder / kJournalFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        text.clear();
        return true;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        problem = SystemError("Datei \u00F6ffnen", errno);
        return false;
    }
    std::ostringstream contents;
    contents << stream.rdbuf();
    text = contents.str();
    return true;
}
