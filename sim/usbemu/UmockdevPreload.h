#pragma once
// Programs reach the emulated bus through umockdev's preload library, started as
// umockdev-wrapper starts them. An ASan build under a preload must be told not to insist on
// its runtime being loaded first, and that the preload's own leaks are not the program's.
#include <string>
#include <vector>

inline constexpr const char* kUmockdevPreloadLibrary = "libumockdev-preload.so.0";

// Whether this process was started with the preload.
bool UmockdevPreloadActive();

// `environment` (NAME=value entries) with the preload put in front of LD_PRELOAD, ASan's
// load-order check turned off, the preload's own lost allocations passed over by LeakSanitizer
// (umockdev-leaks.supp), and UMOCKDEV_DIR set to `testbedDir` (left as it is when empty).
std::vector<std::string> EnvironmentUnderPreload(std::vector<std::string> environment,
                                                 const std::string& testbedDir);

// This process's environment as NAME=value entries.
std::vector<std::string> CurrentEnvironment();

// Starts this program again, same arguments, under the preload. Returns only when that fails,
// with a message on standard error.
void RestartUnderPreload();
