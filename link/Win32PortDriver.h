/*
 * Declares a driver without data members, so one object can serve several ports, each known only
 * by its handle.
 */
#pragma once
// Serial ports through the Win32 communication functions.
#include "PortDriver.h"

class CWin32PortDriver final : public IPortDriver {
public:
    // Returns null on failure; otherwise the caller must pass the handle to Close, as no
    // destructor here does it.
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
};
