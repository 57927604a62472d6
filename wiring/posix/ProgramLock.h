#pragma once
// One Pelvaro at a time on the machine: pelvaro-cli holds an flock on one lock file from before
// its first converter or port is opened until it ends, since two of them would fight over the
// same converters and terminals, whichever user started them (root included). The kernel lets the
// lock go with the process, however it ends.
//
// The file: /run/lock/pelvaro.lock, where every user reaches the same file. It is never followed
// through a link, must be a regular file, and is made readable by everyone (flock needs no more),
// whatever the umask. A lock that cannot be opened or taken is an error, never a run without it.
// PELVARO_LOCK_FILE (an absolute path) names another file, so tests never touch the machine's.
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
    Failed,  // the lock file cannot be opened or locked: FailureText() says why
};

// The machine's lock file, or the one PELVARO_LOCK_FILE names.
std::string ProgramLockPath();

class CProgramLock {
public:
    explicit CProgramLock(std::string path = ProgramLockPath());
    CProgramLock(const CProgramLock&) = delete;
    CProgramLock& operator=(const CProgramLock&) = delete;

    // Waits up to `milliseconds` (0: only tries) for the lock; `stop` is asked every 50 ms and
    // ends the wait with Interrupted when it says so.
    LockResult Acquire(std::uint32_t milliseconds, const std::function<bool()>& stop = {});

    // After Failed: in German, the file, what could not be done with it and the system's words
    // for the cause.
    const std::wstring& FailureText() const { return m_failure; }

private:
    bool Open();
    // `error`: errno, 0 for none; `hint`: what the technician can do, with its leading space.
    LockResult Fail(const std::wstring& what, int error, const std::wstring& hint = {});

    std::string m_path;
    posix::UniqueFd m_file;
    std::wstring m_failure;
};
