/*
 * Runs the lock against real files in the temporary folder, then checks which paths the
 * environment yields for the journal and the lock. The lock tests let several CProgramLock objects
 * compete for one path within a single thread, so the lock has to tell objects apart, not just
 * processes. The path test changes the environment of the whole process and relies on
 * ScopedVariable to put it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "ProgramLock.h"
#include "ProgramServices.h"

namespace {

// Only makes up a name and creates nothing. The random number keeps parallel runs, and files left
// by a run that was killed, from meeting.
std::filesystem::path ScratchLockPath(const char* name) {
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           (std::string("pelvaro-lock-test-") + name + "-" + std::to_string(random()));
}

TEST(PosixProgramLock, ASecondHolderIsToldAndGetsItOnceTheFirstEnds) {
    const std::filesystem::path path = ScratchLockPath("second");
    {
        CProgramLock first(path.string());
        ASSERT_EQ(first.Acquire(0), LockResult::Acquired);
        CProgramLock second(path.string());
        EXPECT_EQ(second.Acquire(0), LockResult::HeldByConsole);
        // A wait that runs out gives the same answer as no wait at all.
        EXPECT_EQ(second.Acquire(120), LockResult::HeldByConsole);
        // The flag is already set, so the long wait has to end with Interrupted instead of running
        // its full time.
        std::atomic<bool> stop{true};
        EXPECT_EQ(second.Acquire(60000, [&stop] { return stop.load(); }), LockResult::Interrupted);
    }
    // The block's end has destroyed both earlier locks, so nothing holds the path any more.
    CProgramLock third(path.string());
    EXPECT_EQ(third.Acquire(0), LockResult::Acquired);
    std::filesystem::remove(path);
}

TEST(PosixProgramLock, ALinkPlacedAtTheLocksNameIsNotFollowed) {
    const std::filesystem::path path = ScratchLockPath("link");
    const std::filesystem::path target = ScratchLockPath("target");
    // The target does not exist. An open that followed the link and created the file would make it
    // appear, which the exists check below would show.
    std::filesystem::create_symlink(target, path);
    CProgramLock lock(path.string());
    EXPECT_EQ(lock.Acquire(0), LockResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(target));
    std::filesystem::remove(path);
}

// Sets a variable for one scope and restores it afterwards. A null value removes the variable,
// while "" sets it to empty; the cases below need both.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        // Copied before the change, since setenv may invalidate the text getenv points to.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    // Without a value when the variable was not set, so that the destructor removes it instead of
    // leaving it empty.
    std::optional<std::string> m_old;
};

TEST(PosixProgramPlaces, JournalAndLockLiveWhereTheUsersSessionKeepsThem) {
    struct Case {
        const char* stateHome;
        const char* home;
        const char* runtime;
        const char* journal;
        std::string lock;
    };
    // The user's number keeps users who share /tmp apart: user 1000 gets /tmp/pelvaro-1000.lock.
    const std::string fallbackLock = "/tmp/pelvaro-" + std::to_string(::getuid()) + ".lock";
    const Case cases[] = {
        {"/s", "/h", "/run/user/7", "/s/pelvaro", "/run/user/7/pelvaro.lock"},
        {nullptr, "/h", nullptr, "/h/.local/state/pelvaro", fallbackLock},
        // Relative paths are not valid in these variables and are passed over.
        {"rel", "/h", "rel", "/h/.local/state/pelvaro", fallbackLock},
        {"", "/h", "", "/h/.local/state/pelvaro", fallbackLock},
    };
    for (const Case& entry : cases) {
        const ScopedVariable state("XDG_STATE_HOME", entry.stateHome);
        const ScopedVariable home("HOME", entry.home);
        const ScopedVariable runtime("XDG_RUNTIME_DIR", entry.runtime);
        EXPECT_EQ(UserJournalFolder(), std::filesystem::path(entry.journal));
        EXPECT_EQ(ProgramLockPath(), entry.lock);
    }
}

}  // namespace
