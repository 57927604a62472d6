#pragma once
// The seam between the serial link and the operating system: everything the link does to a COM
// port goes through this interface, so the link runs on Win32, on POSIX terminals and on a
// scripted fake with virtual time alike.
#include <cstdint>
#include <memory>
#include <string>

#include "PortSettings.h"

// Handle of an open port; null when no port is open.
using PortHandle = void*;

// What a failure means for whoever can mend it, as far as the driver can tell; the words for it
// are chosen where people read them.
enum class PortFault : std::uint8_t {
    Other,
    // The system refuses this user the port (a POSIX terminal of a group the user is not in).
    NoPermission,
};

// What one driver call came to: success, or failure with the operating system's error number
// (GetLastError under Windows, errno under POSIX), so support can tell a port held by another
// program from a silent device. Only the driver that gave the number can put it into words.
class PortStatus {
public:
    static constexpr PortStatus Success() { return PortStatus(false, 0, PortFault::Other); }
    static constexpr PortStatus Failure(std::uint32_t systemError,
                                        PortFault fault = PortFault::Other) {
        return PortStatus(true, systemError, fault);
    }

    constexpr bool Ok() const { return !m_failed; }
    explicit constexpr operator bool() const { return Ok(); }
    // The system's error number of a failure; 0 for a success.
    constexpr std::uint32_t SystemError() const { return m_systemError; }
    constexpr PortFault Fault() const { return m_fault; }

    bool operator==(const PortStatus&) const = default;

private:
    constexpr PortStatus(bool failed, std::uint32_t systemError, PortFault fault)
        : m_failed(failed), m_systemError(systemError), m_fault(fault) {}

    bool m_failed;
    std::uint32_t m_systemError;
    PortFault m_fault;
};

class IPortDriver {
public:
    virtual ~IPortDriver() = default;
    // Opens the device name exclusively for reading and writing; `port` is null when it cannot
    // be used.
    virtual PortStatus Open(const std::wstring& deviceName, PortHandle& port) = 0;
    virtual PortStatus GetTimeouts(PortHandle port, PortTimeouts& timeouts) = 0;
    virtual PortStatus SetTimeouts(PortHandle port, const PortTimeouts& timeouts) = 0;
    virtual PortStatus GetLineSettings(PortHandle port, LineSettings& settings) = 0;
    virtual PortStatus SetLineSettings(PortHandle port, const LineSettings& settings) = 0;
    // Synchronous; with the link's time-outs a read returns at once with what has arrived.
    virtual PortStatus Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t& bytesRead) = 0;
    virtual PortStatus Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                             std::uint32_t& bytesWritten) = 0;
    virtual void Close(PortHandle port) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The system's own words for an error number this driver gave, on one line (FormatMessage
    // under Windows, strerror under POSIX); empty when the system has none.
    virtual std::wstring ErrorText(std::uint32_t systemError) const = 0;
};

// The driver of the platform the program was built for (Win32 or POSIX terminals).
std::unique_ptr<IPortDriver> CreatePlatformPortDriver();
