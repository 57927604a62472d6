#pragma once
// The command pelvaro-usbemu runs: started with the environment it is given, its standard
// streams those of pelvaro-usbemu, waited for until it ends.
#include <sys/types.h>

#include <string>
#include <vector>

// Starts `command` (searched on PATH like a shell does). Returns its process id, or -1 with a
// message on standard error.
pid_t StartChild(const std::vector<std::string>& command, std::vector<std::string> environment);

// Waits for the child to end: its exit code, or 128 + the signal that ended it.
int WaitForChild(pid_t child);
