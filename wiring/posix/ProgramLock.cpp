/*
 * Tries the lock without blocking, about every 50 ms, until it is gained, time runs out or `stop`
 * ends the wait. The open file carries the lock, so the descriptor is kept in m_file.
 */
#include "ProgramLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

std::string ProgramLockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path would name another file in each working directory, and two programs could
    // both get a lock.
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/pelvaro.lock";
    return "/tmp/pelvaro-" + std::to_string(::getuid()) + ".lock";
}

CProgramLock::CProgramLock(std::string path) : m_path(std::move(path)) {}

LockResult CProgramLock::Acquire(std::uint32_t milliseconds, const std::function<bool()>& stop) {
    if (!m_file.IsOpen()) {
        // Without O_CLOEXEC a program started from this one would inherit the descriptor and could
        // keep the lock after we end.
        m_file = posix::UniqueFd(
            ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_file.IsOpen()) return LockResult::Failed;
    }
    constexpr auto kPoll = std::chrono::milliseconds(50);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (::flock(m_file.Get(), LOCK_EX | LOCK_NB) == 0) return LockResult::Acquired;
        if (errno != EWOULDBLOCK && errno != EINTR) return LockResult::Failed;
        if (std::chrono::steady_clock::now() >= deadline) return LockResult::HeldByConsole;
        if (stop && stop()) return LockResult::Interrupted;
        std::this_thread::sleep_for(kPoll);
    }
}
