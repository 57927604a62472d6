#pragma once
// Pseudo-terminals for the simulated ports.
#include <string>

#include "Device.h"
#include "UniqueFd.h"

namespace devsim {

using posix::UniqueFd;

// One pseudo-terminal: the device side (master) and a descriptor of the program side (slave)
// that stays open for the terminal's whole life, so that reads on the master never fail once
// the program closes its port.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pair in raw mode at 9600 baud, 8 data bits, no parity, one stop bit (the line
    // settings a converter's port has before anybody set them). False with error set on failure.
    bool Open(std::string& error);
    int Master() const { return m_master.Get(); }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    UniqueFd m_master;
    UniqueFd m_slave;
    std::string m_slavePath;
};

// The line settings that the program side has set, read through the master.
bool ReadLineSettings(int master, LineSettings& line);
// Puts a terminal into raw mode at the given speed (used once, before anybody else opens it;
// tests use it on their own side too).
bool SetRawLine(int fd, std::uint32_t baud, int stopBits = 1);

}  // namespace devsim
