#include "PosixJournalStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "UniqueFd.h"

namespace {

// Each byte as one character: a path need not be valid text, and a message must not throw.
std::wstring Widened(const std::string& bytes) {
    std::wstring wide;
    for (const char byte : bytes) wide.push_back(static_cast<unsigned char>(byte));
    return wide;
}

JournalProblem SystemProblem(JournalFailure failure, const std::filesystem::path& path, int error) {
    return {failure, SystemError::Errno(error), Widened(path.string())};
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

// fsync on a folder puts its entries on the disk: the name of a file or folder just made in it.
int SyncFolder(const std::filesystem::path& folder) {
    posix::UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.IsOpen()) return errno;
    return ::fsync(descriptor.Get()) == 0 ? 0 : errno;
}

// The folder holding `path`; "." for a bare name.
std::filesystem::path ParentOf(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Makes the folder and any missing above it. Each one made is put on the disk in its parent,
// so a power loss cannot take the way to the journal while its lines are kept.
bool MakeFolder(const std::filesystem::path& folder, JournalProblem& problem) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return true;
        problem = SystemProblem(JournalFailure::FolderIsAFile, folder, ENOTDIR);
        return false;
    }
    if (errno != ENOENT) {
        problem = SystemProblem(JournalFailure::MakeFolder, folder, errno);
        return false;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeFolder(parent, problem)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Made meanwhile by another writer, who puts it on the disk.
        if (errno == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return true;
        problem = SystemProblem(JournalFailure::MakeFolder, folder, errno);
        return false;
    }
    if (const int error = SyncFolder(ParentOf(folder))) {
        problem = SystemProblem(JournalFailure::SyncFolder, ParentOf(folder), error);
        return false;
    }
    return true;
}

// Opens the journal file for appending, making it when missing; `made` tells whether this call
// made it. 0, or the error.
int OpenForAppending(const std::filesystem::path& file, posix::UniqueFd& descriptor, bool& made) {
    for (;;) {
        descriptor.Reset(
            ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (descriptor.IsOpen()) {
            made = true;
            return 0;
        }
        if (errno != EEXIST) return errno;
        descriptor.Reset(::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
        if (descriptor.IsOpen()) {
            made = false;
            return 0;
        }
        // Removed between the two calls: make it after all.
        if (errno != ENOENT) return errno;
    }
}

}  // namespace

bool CPosixJournalStore::AppendLine(std::string_view line, JournalProblem& problem) {
    if (!MakeFolder(m_folder, problem)) return false;
    const std::filesystem::path file = m_folder / kJournalFileName;
    posix::UniqueFd descriptor;
    bool made = false;
    if (const int error = OpenForAppending(file, descriptor, made)) {
        problem = SystemProblem(JournalFailure::OpenFile, file, error);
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
        problem = SystemProblem(JournalFailure::WriteFile, file, errno);
        return false;
    }
    if (::fsync(descriptor.Get()) != 0) {
        problem = SystemProblem(JournalFailure::FlushFile, file, errno);
        return false;
    }
    // The bytes of a new file are on the disk, its name only once the folder is.
    if (made) {
        if (const int error = SyncFolder(m_folder)) {
            problem = SystemProblem(JournalFailure::SyncFolder, m_folder, error);
            return false;
        }
    }
    return true;
}

bool CPosixJournalStore::ReadPieces(const std::function<void(std::string_view)>& piece,
                                    JournalProblem& problem) const {
    const std::filesystem::path file = m_folder / kJournalFileName;
    const posix::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        // Nothing journaled yet: no file, or no folder where it would be. Any other error (a
        // loop of links, a name too long, no permission) leaves the journal unknown, not empty.
        if (errno == ENOENT || errno == ENOTDIR) return true;
        problem = SystemProblem(JournalFailure::OpenFileToRead, file, errno);
        return false;
    }
    // Pieces of a fixed size, so a journal of any length is never held whole.
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t count = ::read(descriptor.Get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            problem = SystemProblem(JournalFailure::ReadFile, file, errno);
            return false;
        }
        if (count == 0) return true;
        piece(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
}

bool CPosixJournalStore::ReadAll(std::string& text, JournalProblem& problem) const {
    text.clear();
    const bool read = ReadPieces([&text](std::string_view piece) { text.append(piece); }, problem);
    if (!read) text.clear();
    return read;
}
