/*
 * Maps the portable port calls onto Win32 handles and communication functions, copying between the
 * portable records and the native ones. The driver keeps no state: the handle from Open is passed
 * to each later call until Close. Reads and writes are synchronous, so the time-outs set on the
 * port decide how long they block. Line settings should be read before they are set, because the
 * record carries the whole DCB from one call to the other.
 */
#include "Win32PortDriver.h"

#include <windows.h>

#include <cstring>

static_assert(sizeof(DCB) == 28, "the line-settings record is 28 bytes");
// The memcpy calls below check no bounds, so a platform array too small for a DCB must stop the
// build.
static_assert(sizeof(DCB) <= sizeof(LineSettings::platform));

PortHandle CWin32PortDriver::Open(const std::wstring& deviceName) {
    // Share mode 0 makes the port exclusive: a second open fails while this handle lives.
    HANDLE port = CreateFileW(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; folding both into
    // null gives callers one value to test.
    if (port == nullptr || port == INVALID_HANDLE_VALUE) return nullptr;
    return port;
}

bool CWin32PortDriver::GetTimeouts(PortHandle port, CommTimeouts& timeouts) {
    COMMTIMEOUTS native{};
    if (!GetCommTimeouts(port, &native)) return false;
    timeouts.ReadIntervalTimeout = native.ReadIntervalTimeout;
    timeouts.ReadTotalTimeoutMultiplier = native.ReadTotalTimeoutMultiplier;
    timeouts.ReadTotalTimeoutConstant = native.ReadTotalTimeoutConstant;
    timeouts.WriteTotalTimeoutMultiplier = native.WriteTotalTimeoutMultiplier;
    timeouts.WriteTotalTimeoutConstant = native.WriteTotalTimeoutConstant;
    return true;
}

bool CWin32PortDriver::SetTimeouts(PortHandle port, const CommTimeouts& timeouts) {
    COMMTIMEOUTS native{};
    native.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
    native.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    native.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    native.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    native.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return SetCommTimeouts(port, &native) != FALSE;
}

bool CWin32PortDriver::GetLineSettings(PortHandle port, LineSettings& settings) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof(dcb));
    dcb.DCBlength = sizeof(DCB);
    const bool ok = GetCommState(port, &dcb) != FALSE;
    // The record is replaced even when GetCommState fails, so the values count only if the result
    // is true.
    settings = LineSettings{};
    std::memcpy(settings.platform.data(), &dcb, sizeof(dcb));
    settings.BaudRate = dcb.BaudRate;
    settings.ByteSize = dcb.ByteSize;
    settings.Parity = dcb.Parity;
    settings.StopBits = dcb.StopBits;
    return ok;
}

bool CWin32PortDriver::SetLineSettings(PortHandle port, const LineSettings& settings) {
    DCB dcb;
    // Starts from the DCB saved by GetLineSettings, so flow control and other fields without a
    // portable name survive; the four named values then go on top.
    std::memcpy(&dcb, settings.platform.data(), sizeof(dcb));
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = settings.BaudRate;
    dcb.ByteSize = settings.ByteSize;
    dcb.Parity = settings.Parity;
    dcb.StopBits = settings.StopBits;
    return SetCommState(port, &dcb) != FALSE;
}

bool CWin32PortDriver::Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t& bytesRead) {
    DWORD got = 0;
    // A read time-out is still a success, with fewer bytes or none, so callers must look at
    // bytesRead too.
    const bool ok = ReadFile(port, buffer, size, &got, nullptr) != FALSE;
    bytesRead = got;
    return ok;
}

bool CWin32PortDriver::Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                             std::uint32_t& bytesWritten) {
    DWORD put = 0;
    const bool ok = WriteFile(port, bytes, size, &put, nullptr) != FALSE;
    bytesWritten = put;
    return ok;
}

void CWin32PortDriver::Close(PortHandle port) {
    CloseHandle(port);
}

// The leading :: picks the Win32 function; without it this method would call itself endlessly.
void CWin32PortDriver::Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

std::unique_ptr<IPortDriver> CreatePlatformPortDriver() {
    return std::make_unique<CWin32PortDriver>();
}
