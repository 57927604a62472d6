/*
 * Opens a pseudo-terminal master, unlocks its slave side and keeps the slave's path; grantpt and
 * unlockpt must succeed before a program can open that path.
 */
#include "OwnPseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>

#include <array>
#include <cerrno>
#include <system_error>

OwnPseudoTerminal::OwnPseudoTerminal() : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!m_master.IsOpen() || grantpt(m_master.Get()) != 0 || unlockpt(m_master.Get()) != 0)
        throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
    std::array<char, 128> name{};
    if (ptsname_r(m_master.Get(), name.data(), name.size()) != 0)
        throw std::system_error(errno, std::generic_category(), "pseudo-terminal name");
    m_path = name.data();
}
