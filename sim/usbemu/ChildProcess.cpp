/*
 * Starts a program with posix_spawnp and turns its wait status into a single exit code, as shells
 * do.
 */
#include "ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Builds the null-terminated array that spawning expects. The pointers lead into `texts`, which
// must outlive them and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& command, std::vector<std::string> environment) {
    std::vector<std::string> arguments = command;
    std::vector<char*> argumentPointers = Pointers(arguments);
    std::vector<char*> environmentPointers = Pointers(environment);
    pid_t child = -1;
    // The error is the return value, not errno. `command` must not be empty, since its first entry
    // names the program.
    const int error = posix_spawnp(&child, arguments.front().c_str(), nullptr, nullptr,
                                   argumentPointers.data(), environmentPointers.data());
    if (error != 0) {
        std::fprintf(stderr, "pelvaro-usbemu: cannot start %s: %s\n", arguments.front().c_str(),
                     std::strerror(error));
        return -1;
    }
    return child;
}

int WaitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal handler may interrupt the wait, which is then repeated; other errors give 1.
        if (errno != EINTR) return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}
