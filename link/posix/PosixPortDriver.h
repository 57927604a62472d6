#pragma once
// Serial ports as POSIX terminals (native Linux builds): real ttys and pseudo-terminals.
#include <string>

#include "PortDriver.h"

class CPosixPortDriver final : public IPortDriver {
public:
    // "\\.\COMn" is looked for as <comDirectory>/comn; with an empty directory the variable
    // PELVARO_COM_DIR names it, and without that COMn is /dev/ttyS(n-1), as Wine maps them. An
    // absolute path (/dev/ttyUSB0, a pseudo-terminal) is opened as it is.
    explicit CPosixPortDriver(std::string comDirectory = {});

    // The path a device name maps to; empty when the name is neither of the form \\.\COMn nor
    // an absolute path of 8-bit characters.
    std::string PathFor(const std::wstring& deviceName) const;

    // A port another program holds exclusively fails with EBUSY; a name that maps to no path
    // with ENOENT, like a path that does not exist. Any call the system refuses this user
    // (EACCES, EPERM: a terminal of the dialout group) fails as PortFault::NoPermission.
    PortStatus Open(const std::wstring& deviceName, PortHandle& port) override;
    PortStatus GetTimeouts(PortHandle port, PortTimeouts& timeouts) override;
    PortStatus SetTimeouts(PortHandle port, const PortTimeouts& timeouts) override;
    PortStatus GetLineSettings(PortHandle port, LineSettings& settings) override;
    // A speed no terminal code stands for fails with EINVAL.
    PortStatus SetLineSettings(PortHandle port, const LineSettings& settings) override;
    PortStatus Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t& bytesRead) override;
    PortStatus Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                     std::uint32_t& bytesWritten) override;
    void Close(PortHandle port) override;
    void Sleep(std::uint32_t milliseconds) override;
    // strerror's words (the C library's language).
    std::wstring ErrorText(std::uint32_t systemError) const override;

private:
    std::string m_comDirectory;
};
