/*
 * Implements the port driver on the Win32 communication calls, with the port handle being the
 * Win32 HANDLE itself. Open yields the handle that the other port calls need, and Close ends its
 * use. Settings are translated between the neutral structures and COMMTIMEOUTS or DCB, and
 * StatusOf turns each call's outcome into a PortStatus. No state is kept in the driver's methods;
 * what must survive between reading and writing line settings travels in the settings' platform
 * bytes.
 */
#include "Win32PortDriver.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <cwctype>

static_assert(sizeof(DCB) == 28, "the line-settings record is 28 bytes");
// The whole DCB is copied into these bytes and back, so a smaller array would be overrun.
static_assert(sizeof(DCB) <= sizeof(LineSettings::platform));

namespace {

// Success, or the calling thread's last error, read at once before anything can change it.
PortStatus StatusOf(BOOL succeeded) {
    return succeeded ? PortStatus::Success() : PortStatus::Failure(GetLastError());
}

// The DCB's code of each parity and stop-bits value.
template <typename Value>
struct CodeRow {
    Value value;
    BYTE code;
};
constexpr CodeRow<Parity> kParityCodes[] = {{Parity::None, NOPARITY},
                                            {Parity::Odd, ODDPARITY},
                                            {Parity::Even, EVENPARITY},
                                            {Parity::Mark, MARKPARITY},
                                            {Parity::Space, SPACEPARITY}};
constexpr CodeRow<StopBits> kStopBitsCodes[] = {{StopBits::One, ONESTOPBIT},
                                                {StopBits::OnePointFive, ONE5STOPBITS},
                                                {StopBits::Two, TWOSTOPBITS}};

// A value or code no row has is taken for the first row's: no parity, one stop bit.
template <typename Value, std::size_t N>
BYTE CodeOf(const CodeRow<Value> (&rows)[N], Value value) {
    // The tables have few rows, so a linear search does for both directions.
    for (const CodeRow<Value>& row : rows)
        if (row.value == value) return row.code;
    return rows[0].code;
}

// An unknown code is lost here: it reads as the first row's value, and writing the settings back
// sends that row's code instead.
template <typename Value, std::size_t N>
Value ValueOf(const CodeRow<Value> (&rows)[N], BYTE code) {
    for (const CodeRow<Value>& row : rows)
        if (row.code == code) return row.value;
    return rows[0].value;
}

}  // namespace

PortStatus CWin32PortDriver::Open(const std::wstring& deviceName, PortHandle& port) {
    port = nullptr;
    // Share mode 0 makes a second opening fail while this handle is open. Without the overlapped
    // flag, reads and writes block until they finish or time out, which is why they pass no
    // OVERLAPPED.
    HANDLE opened = CreateFileW(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. The port stays null in that
    // case.
    if (opened == nullptr || opened == INVALID_HANDLE_VALUE) return StatusOf(FALSE);
    port = opened;
    return PortStatus::Success();
}

// COMMTIMEOUTS means the same: MAXDWORD between bytes with both read totals 0 returns at once.
static_assert(PortTimeouts::kReturnAtOnce == MAXDWORD);

PortStatus CWin32PortDriver::GetTimeouts(PortHandle port, PortTimeouts& timeouts) {
    COMMTIMEOUTS native{};
    if (!GetCommTimeouts(port, &native)) return StatusOf(FALSE);
    timeouts.interByteMs = native.ReadIntervalTimeout;
    timeouts.readConstantMs = native.ReadTotalTimeoutConstant;
    timeouts.readPerByteMs = native.ReadTotalTimeoutMultiplier;
    timeouts.writeConstantMs = native.WriteTotalTimeoutConstant;
    timeouts.writePerByteMs = native.WriteTotalTimeoutMultiplier;
    return PortStatus::Success();
}

PortStatus CWin32PortDriver::SetTimeouts(PortHandle port, const PortTimeouts& timeouts) {
    COMMTIMEOUTS native{};
    // A read's total limit is the multiplier times the bytes asked for, plus the constant: 2 ms
    // per byte and 50 ms for 10 bytes make 70 ms. All five values are replaced together, so to
    // change one, read the others first.
    native.ReadIntervalTimeout = timeouts.interByteMs;
    native.ReadTotalTimeoutMultiplier = timeouts.readPerByteMs;
    native.ReadTotalTimeoutConstant = timeouts.readConstantMs;
    native.WriteTotalTimeoutMultiplier = timeouts.writePerByteMs;
    native.WriteTotalTimeoutConstant = timeouts.writeConstantMs;
    return StatusOf(SetCommTimeouts(port, &native));
}

PortStatus CWin32PortDriver::GetLineSettings(PortHandle port, LineSettings& settings) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof(dcb));
    dcb.DCBlength = sizeof(DCB);
    // The status is taken right after the call, before other work. The settings are overwritten
    // even on failure, so check the status before using them.
    const PortStatus status = StatusOf(GetCommState(port, &dcb));
    settings = LineSettings{};
    // Keeps the DCB fields that have no neutral counterpart, such as flow control, for
    // SetLineSettings to hand back.
    std::memcpy(settings.platform.data(), &dcb, sizeof(dcb));
    settings.baudRate = dcb.BaudRate;
    settings.byteSize = dcb.ByteSize;
    settings.parity = ValueOf(kParityCodes, dcb.Parity);
    settings.stopBits = ValueOf(kStopBitsCodes, dcb.StopBits);
    return status;
}

PortStatus CWin32PortDriver::SetLineSettings(PortHandle port, const LineSettings& settings) {
    DCB dcb;
    // Starts from the saved record so that only the four named settings change. Settings should
    // therefore come from GetLineSettings first.
    std::memcpy(&dcb, settings.platform.data(), sizeof(dcb));
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.byteSize;
    dcb.Parity = CodeOf(kParityCodes, settings.parity);
    dcb.StopBits = CodeOf(kStopBitsCodes, settings.stopBits);
    return StatusOf(SetCommState(port, &dcb));
}

PortStatus CWin32PortDriver::Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                                  std::uint32_t& bytesRead) {
    DWORD got = 0;
    // Running into the time-out is not a failure: the call succeeds with fewer bytes, possibly 0.
    const PortStatus status = StatusOf(ReadFile(port, buffer, size, &got, nullptr));
    bytesRead = got;
    return status;
}

PortStatus CWin32PortDriver::Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                                   std::uint32_t& bytesWritten) {
    DWORD put = 0;
    // A write time-out also counts as success, so callers must compare bytesWritten with size.
    const PortStatus status = StatusOf(WriteFile(port, bytes, size, &put, nullptr));
    bytesWritten = put;
    return status;
}

void CWin32PortDriver::Close(PortHandle port) {
    CloseHandle(port);
}

// The leading :: picks the Win32 function; without it the method would call itself endlessly.
void CWin32PortDriver::Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

std::wstring CWin32PortDriver::ErrorText(std::uint32_t systemError) const {
    wchar_t text[512] = {};
    // No arguments are supplied for placeholders such as %1, so inserts must be ignored. A number
    // the system has no message for gives length 0 and so an empty text.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       systemError, 0, text, sizeof(text) / sizeof(text[0]), nullptr);
    std::wstring words(text, length < sizeof(text) / sizeof(text[0]) ? length : 0);
    // Messages end in a line break and a few span lines; a trace line and a report cell want one.
    for (wchar_t& c : words)
        if (c == L'\r' || c == L'\n') c = L' ';
    while (!words.empty() && std::iswspace(words.back())) words.pop_back();
    return words;
}

// The POSIX driver defines this same function, so a build links only one of the two.
std::unique_ptr<IPortDriver> CreatePlatformPortDriver() {
    return std::make_unique<CWin32PortDriver>();
}
