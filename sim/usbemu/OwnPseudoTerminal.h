#pragma once
// A pseudo-terminal the bus opens for a converter's terminal when the caller names no target,
// so /dev/ttyUSBn under the testbed always leads somewhere (never to a real device).
#include <string>

#include "UniqueFd.h"

class OwnPseudoTerminal {
public:
    // Throws std::system_error when no pseudo-terminal can be had.
    OwnPseudoTerminal();

    // The terminal's path (/dev/pts/N), what the program opens.
    const std::string& Path() const { return m_path; }
    int MasterFd() const { return m_master.Get(); }

private:
    posix::UniqueFd m_master;
    std::string m_path;
};
