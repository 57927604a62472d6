#include "ProgramLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "Utf8.h"

namespace {

constexpr const char* kMachineLockFile = "/run/lock/pelvaro.lock";
// Everyone may read it, which is all flock asks; only its owner may change it.
constexpr mode_t kLockFileMode = 0644;
// Read only: a file of another user that we may read is enough to lock. Never a link at its name;
// a device or FIFO put there must not stall the open, and never becomes our terminal.
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// How often the file may be found removed or replaced under us before we give up.
constexpr int kMostReplacements = 5;

std::wstring SystemWords(int error) {
    return FromUtf8(std::error_code(error, std::generic_category()).message());
}

// What the technician can do about a file that exists but does not open.
std::wstring OpenHint(int error) {
    switch (error) {
        case ELOOP:
            return L" An ihrer Stelle steht eine symbolische Verkn\u00FCpfung, der Pelvaro nicht "
                   L"folgt; sie ist zu entfernen.";
        case EACCES:
        case EPERM:
            return L" Ein anderer Benutzer hat sie so angelegt, dass nicht jeder sie lesen darf; "
                   L"er oder root kann sie l\u00F6schen.";
        default:
            return {};
    }
}

// What the technician can do about a file that is missing and cannot be made.
std::wstring CreateHint(int error) {
    switch (error) {
        case ENOENT:
            return L" Ihr Ordner fehlt.";
        case EACCES:
        case EPERM:
            return L" In ihrem Ordner darf dieser Benutzer keine Datei anlegen.";
        default:
            return {};
    }
}

// The file is missing: made anew, readable by everyone whatever the umask.
int CreateLockFile(const std::string& path) {
    const int file = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, kLockFileMode);
    if (file < 0) return -1;
    if (::fchmod(file, kLockFileMode) != 0) {
        const int error = errno;
        ::close(file);
        errno = error;
        return -1;
    }
    return file;
}

}  // namespace

std::string ProgramLockPath() {
    const char* chosen = std::getenv("PELVARO_LOCK_FILE");
    if (chosen != nullptr && chosen[0] == '/') return chosen;
    return kMachineLockFile;
}

CProgramLock::CProgramLock(std::string path) : m_path(std::move(path)) {}

LockResult CProgramLock::Fail(const std::wstring& what, int error, const std::wstring& hint) {
    m_file.Reset();
    m_failure = L"Die Sperrdatei " + FromUtf8(m_path) + L" " + what;
    if (error != 0) m_failure += L": " + SystemWords(error);
    m_failure += L"." + hint;
    m_failure +=
        L" Ohne die Sperre k\u00F6nnten zwei Pelvaro-Programme zugleich mit den Wandlern arbeiten; "
        L"es wurde nichts geladen oder ge\u00F6ffnet.";
    return LockResult::Failed;
}

// Opened as it is where it exists, since in a sticky folder open to all, such as /run/lock, the
// kernel refuses O_CREAT on another user's file (fs.protected_regular) even where we may read it.
bool CProgramLock::Open() {
    for (int attempt = 0; attempt < kMostReplacements; ++attempt) {
        int file = ::open(m_path.c_str(), kOpenFlags);
        if (file < 0 && errno != ENOENT) {
            const int error = errno;
            Fail(L"l\u00E4sst sich nicht \u00F6ffnen", error, OpenHint(error));
            return false;
        }
        if (file < 0) {
            file = CreateLockFile(m_path);
            // Made by another Pelvaro in between: opened as it is in the next round.
            if (file < 0 && errno == EEXIST) continue;
            if (file < 0) {
                const int error = errno;
                Fail(L"l\u00E4sst sich nicht anlegen", error, CreateHint(error));
                return false;
            }
        }
        m_file.Reset(file);
        struct stat status {};
        if (::fstat(file, &status) != 0) {
            Fail(L"l\u00E4sst sich nicht pr\u00FCfen", errno);
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            Fail(L"ist keine gew\u00F6hnliche Datei", 0);
            return false;
        }
        return true;
    }
    Fail(L"wird immer wieder entfernt oder ersetzt", 0);
    return false;
}

LockResult CProgramLock::Acquire(std::uint32_t milliseconds, const std::function<bool()>& stop) {
    constexpr auto kPoll = std::chrono::milliseconds(50);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int replaced = 0;
    for (;;) {
        if (!m_file.IsOpen() && !Open()) return LockResult::Failed;
        if (::flock(m_file.Get(), LOCK_EX | LOCK_NB) == 0) {
            // A file removed or replaced since we opened it keeps no one out who opens its name
            // now: the lock counts only on the file the name still stands for.
            struct stat held {};
            struct stat named {};
            if (::fstat(m_file.Get(), &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return LockResult::Acquired;
            m_file.Reset();
            if (++replaced > kMostReplacements)
                return Fail(L"wird immer wieder entfernt oder ersetzt", 0);
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Fail(L"l\u00E4sst sich nicht sperren", errno);
        if (std::chrono::steady_clock::now() >= deadline) return LockResult::HeldByConsole;
        if (stop && stop()) return LockResult::Interrupted;
        std::this_thread::sleep_for(kPoll);
    }
}
