/*
 * Drives a serial port through the Win32 communication calls; the HANDLE from CreateFileW is
 * itself the port handle that the caller keeps between Open and Close. Failures become a
 * PortStatus through StatusOf, whose error number ErrorText can later put into words. Line
 * settings are changed by a round trip: GetLineSettings stores the whole DCB in the platform
 * bytes, the caller alters the named fields, and SetLineSettings lays those over the stored DCB.
 */
#include "Win32PortDriver.h"

#include <windows.h>

#include <cstring>
#include <cwctype>

static_assert(sizeof(DCB) == 28, "the line-settings record is 28 bytes");
// The whole DCB is copied into and out of this array, so a smaller array would be overrun.
static_assert(sizeof(DCB) <= sizeof(LineSettings::platform));

namespace {

// Success, or the calling thread's last error, read at once before anything can change it.
PortStatus StatusOf(BOOL succeeded) {
    // GetLastError is evaluated only on failure. Callers that pass FALSE after their own check
    // must make no other Win32 call in between, or the number may change.
    return succeeded ? PortStatus::Success() : PortStatus::Failure(GetLastError());
}

}  // namespace

PortStatus CWin32PortDriver::Open(const std::wstring& deviceName, PortHandle& port) {
    port = nullptr;
    // Share mode 0 makes the port exclusive. Without the overlapped flag, reads and writes are
    // synchronous, which is why Read and Write may pass a null OVERLAPPED.
    HANDLE opened = CreateFileW(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (opened == nullptr || opened == INVALID_HANDLE_VALUE) return StatusOf(FALSE);
    port = opened;
    return PortStatus::Success();
}

PortStatus CWin32PortDriver::GetTimeouts(PortHandle port, CommTimeouts& timeouts) {
    COMMTIMEOUTS native{};
    if (!GetCommTimeouts(port, &native)) return StatusOf(FALSE);
    timeouts.ReadIntervalTimeout = native.ReadIntervalTimeout;
    timeouts.ReadTotalTimeoutMultiplier = native.ReadTotalTimeoutMultiplier;
    timeouts.ReadTotalTimeoutConstant = native.ReadTotalTimeoutConstant;
    timeouts.WriteTotalTimeoutMultiplier = native.WriteTotalTimeoutMultiplier;
    timeouts.WriteTotalTimeoutConstant = native.WriteTotalTimeoutConstant;
    return PortStatus::Success();
}

PortStatus CWin32PortDriver::SetTimeouts(PortHandle port, const CommTimeouts& timeouts) {
    COMMTIMEOUTS native{};
    native.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
    native.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    native.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    native.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    native.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return StatusOf(SetCommTimeouts(port, &native));
}

PortStatus CWin32PortDriver::GetLineSettings(PortHandle port, LineSettings& settings) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof(dcb));
    dcb.DCBlength = sizeof(DCB);
    const PortStatus status = StatusOf(GetCommState(port, &dcb));
    // Runs after a failure too; the error number is already held in status, so callers check that
    // before using the settings.
    settings = LineSettings{};
    std::memcpy(settings.platform.data(), &dcb, sizeof(dcb));
    settings.BaudRate = dcb.BaudRate;
    settings.ByteSize = dcb.ByteSize;
    settings.Parity = dcb.Parity;
    settings.StopBits = dcb.StopBits;
    return status;
}

PortStatus CWin32PortDriver::SetLineSettings(PortHandle port, const LineSettings& settings) {
    DCB dcb;
    // Starting from the stored DCB keeps the settings that have no named field, such as flow
    // control.
    std::memcpy(&dcb, settings.platform.data(), sizeof(dcb));
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = settings.BaudRate;
    dcb.ByteSize = settings.ByteSize;
    dcb.Parity = settings.Parity;
    dcb.StopBits = settings.StopBits;
    return StatusOf(SetCommState(port, &dcb));
}

PortStatus CWin32PortDriver::Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                                  std::uint32_t& bytesRead) {
    DWORD got = 0;
    // A read time-out is no error here: the call succeeds with fewer bytes than asked for,
    // possibly none.
    const PortStatus status = StatusOf(ReadFile(port, buffer, size, &got, nullptr));
    bytesRead = got;
    return status;
}

PortStatus CWin32PortDriver::Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                                   std::uint32_t& bytesWritten) {
    DWORD put = 0;
    const PortStatus status = StatusOf(WriteFile(port, bytes, size, &put, nullptr));
    bytesWritten = put;
    return status;
}

void CWin32PortDriver::Close(PortHandle port) {
    CloseHandle(port);
}

// The leading :: picks the Win32 function; without it the method would call itself.
void CWin32PortDriver::Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

std::wstring CWin32PortDriver::ErrorText(std::uint32_t systemError) const {
    wchar_t text[512] = {};
    // No arguments are supplied for placeholders such as %1, so inserts must be ignored.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       systemError, 0, text, sizeof(text) / sizeof(text[0]), nullptr);
    // A length of 0 means that no message was found and gives an empty text.
    std::wstring words(text, length < sizeof(text) / sizeof(text[0]) ? length : 0);
    // Messages end in a line break and a few span lines; a trace line and a report cell want one.
    for (wchar_t& c : words)
        if (c == L'\r' || c == L'\n') c = L' ';
    while (!words.empty() && std::iswspace(words.back())) words.pop_back();
    return words;
}

std::unique_ptr<IPortDriver> CreatePlatformPortDriver() {
    return std::make_unique<CWin32PortDriver>();
}
