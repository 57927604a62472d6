// The Linux program's one lock per machine: held, waited for, interrupted; every place it cannot
// be had refused with words naming the file and the cause; shared with other users. Each test
// works in a folder of its own, never on the machine's lock file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "ProgramLock.h"
#include "ProgramServices.h"
#include "Utf8.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder open to every user and sticky, as /run/lock is; removed with what it holds.
class LockFolder {
public:
    LockFolder() {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("pelvaro-lock-test-" + std::to_string(random()));
        fs::create_directory(m_path);
        ::chmod(m_path.c_str(), 01777);
    }
    ~LockFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    LockFolder(const LockFolder&) = delete;
    LockFolder& operator=(const LockFolder&) = delete;

    fs::path operator/(const char* name) const { return m_path / name; }

private:
    fs::path m_path;
};

std::string SystemWords(int error) {
    return std::error_code(error, std::generic_category()).message();
}

TEST(PosixProgramLock, ASecondHolderIsToldAndGetsItOnceTheFirstEnds) {
    const LockFolder folder;
    const fs::path path = folder / "pelvaro.lock";
    {
        CProgramLock first(path.string());
        ASSERT_EQ(first.Acquire(0), LockResult::Acquired);
        CProgramLock second(path.string());
        EXPECT_EQ(second.Acquire(0), LockResult::HeldByConsole);
        EXPECT_EQ(second.Acquire(120), LockResult::HeldByConsole);
        std::atomic<bool> stop{true};
        EXPECT_EQ(second.Acquire(60000, [&stop] { return stop.load(); }), LockResult::Interrupted);
    }
    CProgramLock third(path.string());
    EXPECT_EQ(third.Acquire(0), LockResult::Acquired);
}

TEST(PosixProgramLock, ItsFileIsMadeReadableByEveryoneWhateverTheUmask) {
    const LockFolder folder;
    const fs::path path = folder / "pelvaro.lock";
    const mode_t old = ::umask(077);
    CProgramLock lock(path.string());
    const LockResult result = lock.Acquire(0);
    ::umask(old);
    ASSERT_EQ(result, LockResult::Acquired);
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

// A file removed (by its owner) or replaced between the open and the lock keeps no one out who
// opens the name now: the lock is taken on the file the name stands for.
TEST(PosixProgramLock, AFileRemovedSinceItWasOpenedIsLockedAnew) {
    const LockFolder folder;
    const fs::path path = folder / "pelvaro.lock";
    CProgramLock waiting(path.string());
    {
        CProgramLock first(path.string());
        ASSERT_EQ(first.Acquire(0), LockResult::Acquired);
        EXPECT_EQ(waiting.Acquire(0), LockResult::HeldByConsole);
        fs::remove(path);
    }
    ASSERT_EQ(waiting.Acquire(0), LockResult::Acquired);
    CProgramLock other(path.string());
    EXPECT_EQ(other.Acquire(0), LockResult::HeldByConsole);
}

struct RefusedPlace {
    const char* name;
    const char* lockName;  // in the scratch folder
    std::function<void(const fs::path& lock, const fs::path& folder)> make;
    int error;  // 0: the text names no system error
    const char* words;
};

// Every place where the lock cannot be had is an error that names the file and the cause, and
// nothing is created behind a link.
TEST(PosixProgramLock, APlaceWhereTheLockCannotBeHadIsRefusedWithItsCause) {
    const RefusedPlace places[] = {
        {"link to a missing file", "pelvaro.lock",
         [](const fs::path& lock, const fs::path& folder) {
             fs::create_symlink(folder / "target", lock);
         },
         ELOOP, "symbolische Verkn\u00FCpfung"},
        {"link to an existing file", "pelvaro.lock",
         [](const fs::path& lock, const fs::path& folder) {
             std::ofstream(folder / "target").put('x');
             fs::create_symlink(folder / "target", lock);
         },
         ELOOP, "symbolische Verkn\u00FCpfung"},
        {"missing folder", "missing/pelvaro.lock", [](const fs::path&, const fs::path&) {}, ENOENT,
         "Ordner fehlt"},
        {"FIFO", "pelvaro.lock",
         [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); },
         0, "keine gew\u00F6hnliche Datei"},
        {"folder", "pelvaro.lock",
         [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, 0,
         "keine gew\u00F6hnliche Datei"},
    };
    for (const RefusedPlace& place : places) {
        SCOPED_TRACE(place.name);
        const LockFolder folder;
        const fs::path lock = folder / place.lockName;
        place.make(lock, folder / "");
        const bool targetBefore = fs::exists(folder / "target");
        CProgramLock refused(lock.string());
        EXPECT_EQ(refused.Acquire(0), LockResult::Failed);
        const std::string text = ToUtf8(refused.FailureText());
        EXPECT_NE(text.find("Die Sperrdatei " + lock.string() + " "), std::string::npos) << text;
        EXPECT_NE(text.find(place.words), std::string::npos) << text;
        if (place.error != 0) {
            EXPECT_NE(text.find(SystemWords(place.error)), std::string::npos) << text;
        }
        EXPECT_NE(text.find("nichts geladen oder ge\u00F6ffnet"), std::string::npos) << text;
        // Refused again on a second try, and with --wait as well: never a run without the lock.
        EXPECT_EQ(refused.Acquire(100), LockResult::Failed);
        // Nothing made or changed behind a link.
        EXPECT_EQ(fs::exists(folder / "target"), targetBefore);
        if (targetBefore) {
            EXPECT_EQ(fs::file_size(folder / "target"), 1u);
        }
    }
}

// Another user, played by a child process that takes on the identity of "nobody": only where the
// test runs as root, which may do so.
class OtherUser {
public:
    static constexpr uid_t kNobody = 65534;

    // Runs `work` as that user; its answer (a few bytes) comes back through Answer(). The child
    // then waits for Release() before it ends, holding whatever it took.
    explicit OtherUser(const std::function<std::string()>& work) {
        int answer[2];
        int release[2];
        if (::pipe(answer) != 0 || ::pipe(release) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(answer[0]);
            ::close(release[1]);
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
            const std::string said = work();
            if (::write(answer[1], said.data(), said.size()) < 0) ::_exit(4);
            ::close(answer[1]);
            char ignored = 0;
            while (::read(release[0], &ignored, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(answer[1]);
        ::close(release[0]);
        m_answer = answer[0];
        m_release = release[1];
    }
    ~OtherUser() {
        Release();
        if (m_answer >= 0) ::close(m_answer);
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // What the child said, once it has said all of it (a generous bound for a loaded machine).
    std::string Answer() {
        std::string said;
        char buffer[512];
        for (;;) {
            pollfd ready{m_answer, POLLIN, 0};
            if (::poll(&ready, 1, 30000) <= 0) return said + "<no answer>";
            const ssize_t got = ::read(m_answer, buffer, sizeof(buffer));
            if (got <= 0) return said;
            said.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Lets the child end and waits for it; what it held goes with it.
    void Release() {
        if (m_release >= 0) ::close(m_release);
        m_release = -1;
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_answer = -1;
    int m_release = -1;
};

std::string ResultName(LockResult result) {
    switch (result) {
        case LockResult::Acquired:
            return "acquired";
        case LockResult::HeldByConsole:
            return "held";
        case LockResult::Failed:
            return "failed";
        default:
            return "other";
    }
}

// What another user's try at the lock on `path` gave, with the failure's words; a lock taken is
// held until the child ends.
std::function<std::string()> TryLock(const fs::path& path) {
    return [path] {
        auto* lock = new CProgramLock(path.string());
        const LockResult result = lock->Acquire(0);
        std::string said = ResultName(result);
        if (result == LockResult::Failed) said += " " + ToUtf8(lock->FailureText());
        return said;
    };
}

#define SKIP_UNLESS_ROOT() \
    if (::geteuid() != 0) GTEST_SKIP() << "another user can be played by root only"

// Root and another user at once: one lock for both, whoever made the file and holds it.
TEST(PosixProgramLockAcrossUsers, OneUsersHoldKeepsEveryOtherOut) {
    SKIP_UNLESS_ROOT();
    const LockFolder folder;
    const fs::path path = folder / "pelvaro.lock";
    {
        // The other user makes the file and holds it: root is kept out, with --wait too.
        OtherUser holder(TryLock(path));
        ASSERT_EQ(holder.Answer(), "acquired");
        CProgramLock root(path.string());
        EXPECT_EQ(root.Acquire(0), LockResult::HeldByConsole);
        EXPECT_EQ(root.Acquire(150), LockResult::HeldByConsole);
        holder.Release();
        EXPECT_EQ(root.Acquire(0), LockResult::Acquired);
        // Root holds the file another user made: that user is kept out in turn.
        OtherUser contender(TryLock(path));
        EXPECT_EQ(contender.Answer(), "held");
    }
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, OtherUser::kNobody);
}

TEST(PosixProgramLockAcrossUsers, AFileRootMadeIsSharedWithOtherUsers) {
    SKIP_UNLESS_ROOT();
    const LockFolder folder;
    const fs::path path = folder / "pelvaro.lock";
    {
        CProgramLock root(path.string());
        const mode_t old = ::umask(077);
        const LockResult result = root.Acquire(0);
        ::umask(old);
        ASSERT_EQ(result, LockResult::Acquired);
        OtherUser contender(TryLock(path));
        EXPECT_EQ(contender.Answer(), "held");
    }
    OtherUser taker(TryLock(path));
    EXPECT_EQ(taker.Answer(), "acquired");
}

// What a user who is not root meets where the lock is not theirs to have: refused with words,
// never run past.
TEST(PosixProgramLockAcrossUsers, WhatAnotherUserMayNotReadOrMakeIsRefusedWithItsCause) {
    SKIP_UNLESS_ROOT();
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& lock)> make;
        const char* words;
    };
    const Case cases[] = {
        {"a file the system user daemon made for itself alone",
         [](const fs::path&, const fs::path& lock) {
             const int file = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0600);
             ASSERT_GE(file, 0);
             ASSERT_EQ(::fchown(file, 1, 1), 0);
             ::close(file);
         },
         "nicht jeder sie lesen darf"},
        {"no file, in a folder only root may write in",
         [](const fs::path& folder, const fs::path&) {
             ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
         },
         "keine Datei anlegen"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const LockFolder folder;
        const fs::path lock = folder / "pelvaro.lock";
        entry.make(lock.parent_path(), lock);
        OtherUser contender(TryLock(lock));
        const std::string answer = contender.Answer();
        EXPECT_EQ(answer.rfind("failed Die Sperrdatei " + lock.string() + " ", 0), 0u) << answer;
        EXPECT_NE(answer.find(SystemWords(EACCES)), std::string::npos) << answer;
        EXPECT_NE(answer.find(entry.words), std::string::npos) << answer;
    }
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

TEST(PosixProgramPlaces, TheJournalIsTheUsersAndTheLockTheMachines) {
    struct Case {
        const char* stateHome;
        const char* home;
        const char* lockFile;
        const char* journal;
        const char* lock;
    };
    const Case cases[] = {
        {"/s", "/h", nullptr, "/s/pelvaro", "/run/lock/pelvaro.lock"},
        {nullptr, "/h", "/w/test.lock", "/h/.local/state/pelvaro", "/w/test.lock"},
        // Relative paths are not valid in these variables and are passed over.
        {"rel", "/h", "rel.lock", "/h/.local/state/pelvaro", "/run/lock/pelvaro.lock"},
        {"", "/h", "", "/h/.local/state/pelvaro", "/run/lock/pelvaro.lock"},
    };
    // The user's runtime folder no longer says where the lock is.
    const ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/7");
    for (const Case& entry : cases) {
        const ScopedVariable state("XDG_STATE_HOME", entry.stateHome);
        const ScopedVariable home("HOME", entry.home);
        const ScopedVariable lockFile("PELVARO_LOCK_FILE", entry.lockFile);
        EXPECT_EQ(UserJournalFolder(), fs::path(entry.journal));
        EXPECT_EQ(ProgramLockPath(), entry.lock);
    }
}

}  // namespace
