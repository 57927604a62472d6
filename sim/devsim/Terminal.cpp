#include "Terminal.h"

// The kernel's termios2 carries the speed as a number (any speed, 1000000 too); it cannot be
// included together with <termios.h>, so this file uses it alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace devsim {

bool ReadLineSettings(int master, LineSettings& line) {
    struct termios2 settings {};
    if (ioctl(master, TCGETS2, &settings) != 0) return false;
    line.baud = settings.c_ospeed;
    line.stopBits = (settings.c_cflag & CSTOPB) ? 2 : 1;
    return true;
}

namespace {

// The classic speed codes. A speed set as one of them reads back as a number through the
// classic interface too, which is what Wine's GetCommState uses: a BOTHER speed reads as 0
// there, and a program that restores the settings it saved would restore 0 baud.
tcflag_t SpeedCode(std::uint32_t baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 500000:
            return B500000;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        default:
            return BOTHER;
    }
}

}  // namespace

bool SetRawLine(int fd, std::uint32_t baud, int stopBits) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CBAUD | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL | SpeedCode(baud);
    if (stopBits == 2) settings.c_cflag |= CSTOPB;
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &settings) == 0;
}

bool PseudoTerminal::Open(std::string& error) {
    m_master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!m_master.IsOpen() || grantpt(m_master.Get()) != 0 || unlockpt(m_master.Get()) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(m_master.Get(), name, sizeof name) != 0) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_slavePath = name;
    m_slave.Reset(open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!m_slave.IsOpen() || !SetRawLine(m_slave.Get(), 9600)) {
        error = "cannot set up " + m_slavePath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace devsim
