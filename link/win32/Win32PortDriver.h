#pragma once
// Serial ports through the Win32 communication functions.
#include "PortDriver.h"

class CWin32PortDriver final : public IPortDriver {
public:
    PortStatus Open(const std::wstring& deviceName, PortHandle& port) override;
    PortStatus GetTimeouts(PortHandle port, PortTimeouts& timeouts) override;
    PortStatus SetTimeouts(PortHandle port, const PortTimeouts& timeouts) override;
    PortStatus GetLineSettings(PortHandle port, LineSettings& settings) override;
    PortStatus SetLineSettings(PortHandle port, const LineSettings& settings) override;
    PortStatus Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t& bytesRead) override;
    PortStatus Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                     std::uint32_t& bytesWritten) override;
    void Close(PortHandle port) override;
    void Sleep(std::uint32_t milliseconds) override;
    // FormatMessage in the user's language.
    std::wstring ErrorText(std::uint32_t systemError) const override;
};
