#pragma once
// Serial ports as POSIX terminals (native Linux builds): real ttys and pseudo-terminals.
#include <string>

#include "PortDriver.h"

class CPosixPortDriver final : public IPortDriver {
public:
    // "\\.\COMn" is looked for as <comDirectory>/comn; with an empty directory the variable
    // PELVARO_COM_DIR names it, and without that COMn is /dev/ttyS(n-1), as Wine maps them.
    explicit CPosixPortDriver(std::string comDirectory = {});

    // The path a device name maps to; empty when the name is not of the form \\.\COMn.
    std::string PathFor(const std::wstring& deviceName) const;

    PortHandle Open(const std::wstring& deviceName) override;
    bool GetTimeouts(PortHandle port, CommTimeouts& timeouts) override;
    bool SetTimeouts(PortHandle port, const CommTimeouts& timeouts) override;
    bool GetLineSettings(PortHandle port, LineSettings& settings) override;
    bool SetLineSettings(PortHandle port, const LineSettings& settings) override;
    bool Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
              std::uint32_t& bytesRead) override;
    bool Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
               std::uint32_t& bytesWritten) override;
    void Close(PortHandle port) override;
    void Sleep(std::uint32_t milliseconds) override;

private:
    std::string m_comDirectory;
};
