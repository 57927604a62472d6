#include "UmockdevPreload.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

extern char** environ;

namespace {

constexpr std::string_view kLdPreload = "LD_PRELOAD=";
constexpr std::string_view kAsanOptions = "ASAN_OPTIONS=";
constexpr std::string_view kUmockdevDir = "UMOCKDEV_DIR=";
constexpr std::string_view kLsanOptions = "LSAN_OPTIONS=";
constexpr const char* kAsanLoadOrderOff = "verify_asan_link_order=0";
constexpr const char* kUmockdevLeaksPassedOver = "suppressions=" PELVARO_UMOCKDEV_LEAK_SUPPRESSIONS;

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Replaces the entry of `prefix`'s variable by `make(old value or nothing)`.
template <typename Make>
void Update(std::vector<std::string>& environment, std::string_view prefix, Make make) {
    for (std::string& entry : environment) {
        // The prefix includes the "=", so LD_PRELOAD_X=1 does not pass for LD_PRELOAD. Only the
        // first matching entry is changed.
        if (!StartsWith(entry, prefix)) continue;
        entry = std::string(prefix) + make(entry.substr(prefix.size()));
        return;
    }
    environment.push_back(std::string(prefix) + make(std::string()));
}

// The pointers borrow the strings' own buffers, so the vector of texts must outlive them and stay
// unchanged. The closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool UmockdevPreloadActive() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

std::vector<std::string> EnvironmentUnderPreload(std::vector<std::string> environment,
                                                 const std::string& testbedDir) {
    Update(environment, kLdPreload, [](const std::string& old) {
        if (old.find("libumockdev-preload") != std::string::npos) return old;
        return old.empty() ? std::string(kUmockdevPreloadLibrary)
                           : std::string(kUmockdevPreloadLibrary) + ":" + old;
    });
    Update(environment, kAsanOptions, [](const std::string& old) {
        if (old.find(kAsanLoadOrderOff) != std::string::npos) return old;
        return old.empty() ? std::string(kAsanLoadOrderOff) : old + ":" + kAsanLoadOrderOff;
    });
    Update(environment, kLsanOptions, [](const std::string& old) {
        if (old.find(kUmockdevLeaksPassedOver) != std::string::npos) return old;
        return old.empty() ? std::string(kUmockdevLeaksPassedOver)
                           : old + ":" + kUmockdevLeaksPassedOver;
    });
    if (!testbedDir.empty())
        Update(environment, kUmockdevDir, [&](const std::string&) { return testbedDir; });
    return environment;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

void RestartUnderPreload() {
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(commandLine)),
                           std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    // Each argument ends in a zero byte: "a\0\0b\0" gives "a", "" and "b". Empty arguments in the
    // middle are kept, and the last zero adds none.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        arguments.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The empty directory leaves UMOCKDEV_DIR alone.
    std::vector<std::string> environment = EnvironmentUnderPreload(CurrentEnvironment(), {});
    std::vector<char*> argumentPointers = Pointers(arguments);
    std::vector<char*> environmentPointers = Pointers(environment);
    // /proc/self/exe names the running binary even when argv[0] is a bare name or a relative path.
    // A successful execve does not return, so the message below is reached only on failure.
    execve("/proc/self/exe", argumentPointers.data(), environmentPointers.data());
    std::fprintf(stderr, "cannot start again under %s: %s\n", kUmockdevPreloadLibrary,
                 std::strerror(errno));
}
