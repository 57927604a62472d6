#pragma once
// One Pelvaro at a time for a user: pelvaro-cli holds an flock on a lock file from before its
// first converter or port is opened until it ends, since two of them would fight over the same
// converters and terminals. The kernel lets the lock go with the process, however it ends.
//
// The file: $XDG_RUNTIME_DIR/pelvaro.lock, or /tmp/pelvaro-<uid>.lock where that variable is not
// set (named per user, and never followed through a link, since /tmp is everybody's).
#include <cstdint>
#include <functional>
#include <string>

#include "UniqueFd.h"

enum class LockResult {
    Acquired,
    AcquiredAbandoned,  // kept for the programs' common flow; an flock is never left abandoned
    HeldByDialog,       // not on Linux: there is no dialog
    HeldByConsole,
    Interrupted,
    Failed,  // the lock file cannot be opened; the program goes on without the lock
};

std::string ProgramLockPath();

class CProgramLock {
public:
    explicit CProgramLock(std::string path = ProgramLockPath());
    CProgramLock(const CProgramLock&) = delete;
    CProgramLock& operator=(const CProgramLock&) = delete;

    // Waits up to `milliseconds` (0: only tries) for the lock; `stop` is asked every 50 ms and
    // ends the wait with Interrupted when it says so.
    LockResult Acquire(std::uint32_t milliseconds, const std::function<bool()>& stop = {});

private:
    std::string m_path;
    posix::UniqueFd m_file;
};
