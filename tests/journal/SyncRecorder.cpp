/*
 * Records each fsync whose descriptor fstat can identify, as device and inode in a list under one
 * mutex, and then makes the real system call. Counting looks the path up at that moment and
 * compares the two numbers, so a test forgets, acts and then counts.
 */
#include "SyncRecorder.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <utility>

namespace {

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

// Device and inode of each synced object: a path may name it in more than one way.
std::vector<std::pair<dev_t, ino_t>>& Synced() {
    static std::vector<std::pair<dev_t, ino_t>> synced;
    return synced;
}

}  // namespace

extern "C" int fsync(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) == 0) {
        std::lock_guard<std::mutex> hold(Guard());
        Synced().emplace_back(status.st_dev, status.st_ino);
    }
    // Goes straight to the kernel, since calling fsync by name would enter this function again.
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

void ForgetSyncs() {
    std::lock_guard<std::mutex> hold(Guard());
    Synced().clear();
}

int SyncsOf(const std::filesystem::path& path) {
    struct stat status {};
    // A path that cannot be looked up counts as zero syncs.
    if (::stat(path.c_str(), &status) != 0) return 0;
    std::lock_guard<std::mutex> hold(Guard());
    int count = 0;
    for (const auto& [device, inode] : Synced())
        if (device == status.st_dev && inode == status.st_ino) ++count;
    return count;
}
