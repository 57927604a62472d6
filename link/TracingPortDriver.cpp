/*
 * Each port operation except ErrorText runs on the inner driver first and is written to the trace
 * afterwards, so one record holds both the arguments and the outcome. The status and the output
 * arguments go back to the caller just as the inner driver left them. The helpers at the top turn
 * settings and handles into text, and StatusText does the same for results.
 */
#include "TracingPortDriver.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "TraceText.h"

namespace {

// The trace keeps the words and numbers support has always read: those of the Win32 records.
std::string TimeoutsText(const PortTimeouts& t) {
    return "interval=" + std::to_string(t.interByteMs) +
           " readMultiplier=" + std::to_string(t.readPerByteMs) +
           " readConstant=" + std::to_string(t.readConstantMs) +
           " writeMultiplier=" + std::to_string(t.writePerByteMs) +
           " writeConstant=" + std::to_string(t.writeConstantMs);
}

// A value's number in the Win32 record is its place in these lists.
constexpr Parity kParityNumbers[] = {Parity::None, Parity::Odd, Parity::Even, Parity::Mark,
                                     Parity::Space};
// One, one and a half and two stop bits are traced as 0, 1 and 2, so reordering a list silently
// changes the trace.
constexpr StopBits kStopBitsNumbers[] = {StopBits::One, StopBits::OnePointFive, StopBits::Two};

template <typename Value, std::size_t N>
std::string NumberText(const Value (&numbered)[N], Value value) {
    // Parity::Even is found after two steps and gives "2". A value in no place of the list is
    // traced as 0, the same as the first entry.
    std::size_t number = 0;
    while (number < N && numbered[number] != value) ++number;
    return std::to_string(number < N ? number : 0);
}

std::string LineText(const LineSettings& s) {
    return "baud=" + std::to_string(s.baudRate) + " byteSize=" + std::to_string(s.byteSize) +
           " parity=" + NumberText(kParityNumbers, s.parity) +
           " stopBits=" + NumberText(kStopBitsNumbers, s.stopBits);
}

std::string PortText(PortHandle port) {
    return "port=" + PointerText(port);
}

}  // namespace

std::string CTracingPortDriver::StatusText(const PortStatus& status) const {
    if (status.Ok()) return "ok";
    // The number is what support looks up; the words are the system's, in the user's language.
    std::string text = "failed: " + std::to_string(status.SystemError());
    // The inner driver is asked because the number is its own: a Win32 code or an errno value,
    // depending on the platform.
    const std::wstring systemWords = m_inner.ErrorText(status.SystemError());
    const std::wstring words =
        m_failureWords != nullptr ? m_failureWords(status.Fault(), systemWords) : systemWords;
    // With no words the text ends after the number, as in "failed: 5".
    if (!words.empty()) text += " (" + EscapedText(words) + ")";
    return text;
}

PortStatus CTracingPortDriver::Open(const std::wstring& deviceName, PortHandle& port) {
    const PortStatus status = m_inner.Open(deviceName, port);
    // The handle is shown only on success; later records repeat it after "port=", which ties them
    // to this opening.
    m_trace.Write("port.Open", "name=" + QuotedText(deviceName),
                  status.Ok() ? PointerText(port) : StatusText(status));
    return status;
}

PortStatus CTracingPortDriver::GetTimeouts(PortHandle port, PortTimeouts& timeouts) {
    const PortStatus status = m_inner.GetTimeouts(port, timeouts);
    // After a failure the time-outs may never have been filled in, so only the status is traced.
    m_trace.Write("port.GetTimeouts", PortText(port),
                  status.Ok() ? "ok " + TimeoutsText(timeouts) : StatusText(status));
    return status;
}

PortStatus CTracingPortDriver::SetTimeouts(PortHandle port, const PortTimeouts& timeouts) {
    const PortStatus status = m_inner.SetTimeouts(port, timeouts);
    // The requested values are traced whether or not they were accepted.
    m_trace.Write("port.SetTimeouts", PortText(port) + " " + TimeoutsText(timeouts),
                  StatusText(status));
    return status;
}

PortStatus CTracingPortDriver::GetLineSettings(PortHandle port, LineSettings& settings) {
    const PortStatus status = m_inner.GetLineSettings(port, settings);
    m_trace.Write("port.GetLineSettings", PortText(port),
                  status.Ok() ? "ok " + LineText(settings) : StatusText(status));
    return status;
}

PortStatus CTracingPortDriver::SetLineSettings(PortHandle port, const LineSettings& settings) {
    const PortStatus status = m_inner.SetLineSettings(port, settings);
    m_trace.Write("port.SetLineSettings", PortText(port) + " " + LineText(settings),
                  StatusText(status));
    return status;
}

PortStatus CTracingPortDriver::Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                                    std::uint32_t& bytesRead) {
    const PortStatus status = m_inner.Read(port, buffer, size, bytesRead);
    // A driver may claim more than was asked for; only the buffer is ever shown.
    const std::uint32_t shown = status.Ok() && buffer != nullptr ? std::min(bytesRead, size) : 0;
    // The count is traced as the driver reported it, even where the bytes are cut: size 22 and a
    // claimed 30 give "read=30" with 22 bytes shown. A failed read shows none.
    m_trace.Write("port.Read", PortText(port) + " size=" + std::to_string(size),
                  StatusText(status) + " read=" + std::to_string(bytesRead), buffer, shown);
    return status;
}

PortStatus CTracingPortDriver::Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                                     std::uint32_t& bytesWritten) {
    const PortStatus status = m_inner.Write(port, bytes, size, bytesWritten);
    // All bytes offered are shown, not just those accepted. A short write of 10 out of 22 shows 22
    // bytes and "written=10".
    m_trace.Write("port.Write", PortText(port) + " size=" + std::to_string(size),
                  StatusText(status) + " written=" + std::to_string(bytesWritten), bytes,
                  bytes != nullptr ? size : 0);
    return status;
}

void CTracingPortDriver::Close(PortHandle port) {
    m_inner.Close(port);
    m_trace.Write("port.Close", PortText(port), "done");
}

void CTracingPortDriver::Sleep(std::uint32_t milliseconds) {
    // The record follows the pause, so it appears once the wait is over.
    m_inner.Sleep(milliseconds);
    m_trace.Write("port.Sleep", "ms=" + std::to_string(milliseconds), "done");
}

std::wstring CTracingPortDriver::ErrorText(std::uint32_t systemError) const {
    return m_inner.ErrorText(systemError);
}
