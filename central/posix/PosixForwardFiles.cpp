/*
 * Keeps a mark and an id in two small files of one folder. Each is first written complete under a
 * temporary name and put on the disk; the mark is then renamed over the one before it, while the
 * id is hard-linked to its name, which fails when an id is already there. The folder is synced
 * afterwards, because the new name is an entry in it. Load and Save share m_problem, which both
 * clear first; the id reports through its own parameter and leaves m_problem alone.
 */
#include "PosixForwardFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "UniqueFd.h"

namespace {

constexpr const char* kMarkFile = "zentrale-gesendet.json";
constexpr const char* kIdFile = "protokoll-id";
// Far more than a mark or an id holds: anything longer is no file of ours.
constexpr std::size_t kLongestFile = 256;

// A write may take fewer bytes than it was given, so the rest is offered again: if 25 of 40 bytes
// are taken, the next call starts at byte 25. EINTR means nothing was written, and the same bytes
// are tried again.
bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The file's bytes up to kLongestFile + 1; errno set and nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
    posix::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor.IsOpen()) return std::nullopt;
    std::string text;
    std::array<char, 128> buffer{};
    // A file over the limit is no error here: the loop stops, and the part read so far goes to the
    // caller's parser.
    while (text.size() <= kLongestFile) {
        const ssize_t got = ::read(descriptor.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
}

// Returns 0 or the errno value. Syncing a file does not by itself put its directory entry on the
// disk, so a rename or link could be lost in a power cut without this.
int SyncFolder(const std::filesystem::path& folder) {
    posix::UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.IsOpen()) return errno;
    return ::fsync(descriptor.Get()) == 0 ? 0 : errno;
}

// Writes `bytes` to a new file at `path` (never one that exists), on the disk before it returns.
int WriteNewFile(const std::filesystem::path& path, std::string_view bytes) {
    posix::UniqueFd descriptor(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor.IsOpen()) return errno;
    if (!WriteAll(descriptor.Get(), bytes)) return errno != 0 ? errno : EIO;
    // This has to succeed before the caller renames or links the file: otherwise the final name
    // could reach the disk ahead of the bytes, and a crash would leave an empty or partial file
    // under it.
    if (::fsync(descriptor.Get()) != 0) return errno;
    return 0;
}

}  // namespace

// m_file is built from m_folder, not from the parameter already moved from, so m_folder must stay
// declared before it in the class.
CPosixForwardFiles::CPosixForwardFiles(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_file(m_folder / kMarkFile) {}

std::optional<std::string> CPosixForwardFiles::JournalId(
    std::optional<ForwardFileProblem>& problem) {
    return JournalIdIn(m_folder, problem);
}

bool CPosixForwardFiles::Load(ForwardMark& mark) {
    m_problem.reset();
    errno = 0;
    const std::optional<std::string> text = ReadSmallFile(m_file);
    if (!text) {
        // No file yet is the normal state before the first save, so the mark is emptied and
        // loading succeeds. The failures below leave `mark` untouched.
        if (errno == ENOENT) {
            mark = {};
            return true;
        }
        m_problem = ForwardFileProblem{m_file.string(), SystemError::Errno(errno)};
        return false;
    }
    const std::optional<ForwardMark> read = ParseForwardMarkText(*text);
    if (!read) {
        // No system call failed here, so EILSEQ is chosen to stand for text that was read but
        // holds no mark.
        m_problem = ForwardFileProblem{m_file.string(), SystemError::Errno(EILSEQ)};
        return false;
    }
    mark = *read;
    return true;
}

bool CPosixForwardFiles::Save(const ForwardMark& mark) {
    m_problem.reset();
    std::filesystem::path fresh = m_file;
    fresh += ".neu";
    ::unlink(fresh.c_str());  // left by a save cut short
    if (const int error = WriteNewFile(fresh, ForwardMarkText(mark)); error != 0) {
        m_problem = ForwardFileProblem{fresh.string(), SystemError::Errno(error)};
        return false;
    }
    // The rename swaps the marks in one step, so a reader finds the whole old one or the whole new
    // one. Both names are in the same folder, as rename cannot cross file systems.
    if (::rename(fresh.c_str(), m_file.c_str()) != 0) {
        m_problem = ForwardFileProblem{m_file.string(), SystemError::Errno(errno)};
        return false;
    }
    // The new mark is already in place by now: a failure here means that it may not outlast a
    // power cut, not that the old one is back.
    if (const int error = SyncFolder(m_file.parent_path()); error != 0) {
        m_problem = ForwardFileProblem{m_file.parent_path().string(), SystemError::Errno(error)};
        return false;
    }
    return true;
}

std::optional<std::string> JournalIdIn(const std::filesystem::path& folder,
                                       std::optional<ForwardFileProblem>& problem) {
    problem.reset();
    const std::filesystem::path file = folder / kIdFile;
    // An id is made on each call, even when the folder has one; it counts only if the link below
    // succeeds and is otherwise thrown away.
    const std::string id = NewJournalId();
    const std::string made = JournalIdFileText(id);
    // Written whole under another name first, then given its name only if it has none yet: a
    // crash never leaves a part of an id, and two programs starting at once agree on one.
    std::filesystem::path fresh = file;
    fresh += ".neu." + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    int error = WriteNewFile(fresh, made);
    // Unlike rename, link never replaces a file. If processes 100 and 200 start together, one link
    // succeeds and that process returns its own id; the other gets EEXIST and reads the first
    // one's id below.
    if (error == 0) error = ::link(fresh.c_str(), file.c_str()) == 0 ? 0 : errno;
    ::unlink(fresh.c_str());
    if (error == 0) {
        if (const int synced = SyncFolder(folder); synced != 0) {
            problem = ForwardFileProblem{folder.string(), SystemError::Errno(synced)};
            return std::nullopt;
        }
        return id;
    }
    if (error != EEXIST) {
        problem = ForwardFileProblem{file.string(), SystemError::Errno(error)};
        return std::nullopt;
    }
    errno = 0;
    const std::optional<std::string> text = ReadSmallFile(file);
    if (!text) {
        problem = ForwardFileProblem{file.string(), SystemError::Errno(errno)};
        return std::nullopt;
    }
    std::optional<std::string> kept = ParseJournalIdFileText(*text);
    if (!kept) problem = ForwardFileProblem{file.string(), SystemError::Errno(EILSEQ)};
    return kept;
}
