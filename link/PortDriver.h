#pragma once
// The seam between the serial link and the operating system: everything the link does to a COM
// port goes through this interface, so the link runs on Win32, on POSIX terminals and on a
// scripted fake with virtual time alike.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Handle of an open port; null when no port is open.
using PortHandle = void*;

// What one driver call came to: success, or failure with the operating system's error number
// (GetLastError under Windows, errno under POSIX), so support can tell a port held by another
// program from a silent device. Only the driver that gave the number can put it into words.
class PortStatus {
public:
    static constexpr PortStatus Success() { return PortStatus(false, 0); }
    static constexpr PortStatus Failure(std::uint32_t systemError) {
        return PortStatus(true, systemError);
    }

    constexpr bool Ok() const { return !m_failed; }
    explicit constexpr operator bool() const { return Ok(); }
    // The system's error number of a failure; 0 for a success.
    constexpr std::uint32_t SystemError() const { return m_systemError; }

    bool operator==(const PortStatus&) const = default;

private:
    constexpr PortStatus(bool failed, std::uint32_t systemError)
        : m_failed(failed), m_systemError(systemError) {}

    bool m_failed;
    std::uint32_t m_systemError;
};

// Same fields and meaning as the Win32 COMMTIMEOUTS record.
struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;

    bool operator==(const CommTimeouts&) const = default;
};

// The line settings the link chooses, in the Win32 codes (Parity 0 = none, StopBits 0 = one
// stop bit), plus the platform's whole record so everything else can be put back unchanged.
struct LineSettings {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    std::array<std::uint8_t, 64> platform{};

    bool operator==(const LineSettings&) const = default;
};

class IPortDriver {
public:
    virtual ~IPortDriver() = default;
    // Opens the device name exclusively for reading and writing; `port` is null when it cannot
    // be used.
    virtual PortStatus Open(const std::wstring& deviceName, PortHandle& port) = 0;
    virtual PortStatus GetTimeouts(PortHandle port, CommTimeouts& timeouts) = 0;
    virtual PortStatus SetTimeouts(PortHandle port, const CommTimeouts& timeouts) = 0;
    virtual PortStatus GetLineSettings(PortHandle port, LineSettings& settings) = 0;
    virtual PortStatus SetLineSettings(PortHandle port, const LineSettings& settings) = 0;
    // Synchronous; with the link's time-outs a read returns at once with what has arrived.
    virtual PortStatus Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t& bytesRead) = 0;
    virtual PortStatus Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                             std::uint32_t& bytesWritten) = 0;
    virtual void Close(PortHandle port) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The system's words for an error number this driver gave, on one line (FormatMessage under
    // Windows, strerror under POSIX); empty when the system has none.
    virtual std::wstring ErrorText(std::uint32_t systemError) const = 0;
};

// The driver of the platform the program was built for (Win32 or POSIX terminals).
std::unique_ptr<IPortDriver> CreatePlatformPortDriver();
