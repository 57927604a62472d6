#include "TracingPortDriver.h"

#include <algorithm>
#include <string>

#include "TraceText.h"

namespace {

const char* OkText(bool ok) {
    return ok ? "ok" : "failed";
}

std::string TimeoutsText(const CommTimeouts& t) {
    return "interval=" + std::to_string(t.ReadIntervalTimeout) +
           " readMultiplier=" + std::to_string(t.ReadTotalTimeoutMultiplier) +
           " readConstant=" + std::to_string(t.ReadTotalTimeoutConstant) +
           " writeMultiplier=" + std::to_string(t.WriteTotalTimeoutMultiplier) +
           " writeConstant=" + std::to_string(t.WriteTotalTimeoutConstant);
}

std::string LineText(const LineSettings& s) {
    return "baud=" + std::to_string(s.BaudRate) + " byteSize=" + std::to_string(s.ByteSize) +
           " parity=" + std::to_string(s.Parity) + " stopBits=" + std::to_string(s.StopBits);
}

std::string PortText(PortHandle port) {
    return "port=" + PointerText(port);
}

}  // namespace

PortHandle CTracingPortDriver::Open(const std::wstring& deviceName) {
    const PortHandle port = m_inner.Open(deviceName);
    m_trace.Write("port.Open", "name=" + QuotedText(deviceName), PointerText(port));
    return port;
}

bool CTracingPortDriver::GetTimeouts(PortHandle port, CommTimeouts& timeouts) {
    const bool ok = m_inner.GetTimeouts(port, timeouts);
    m_trace.Write("port.GetTimeouts", PortText(port),
                  ok ? std::string("ok ") + TimeoutsText(timeouts) : OkText(ok));
    return ok;
}

bool CTracingPortDriver::SetTimeouts(PortHandle port, const CommTimeouts& timeouts) {
    const bool ok = m_inner.SetTimeouts(port, timeouts);
    m_trace.Write("port.SetTimeouts", PortText(port) + " " + TimeoutsText(timeouts), OkText(ok));
    return ok;
}

bool CTracingPortDriver::GetLineSettings(PortHandle port, LineSettings& settings) {
    const bool ok = m_inner.GetLineSettings(port, settings);
    m_trace.Write("port.GetLineSettings", PortText(port),
                  ok ? std::string("ok ") + LineText(settings) : OkText(ok));
    return ok;
}

bool CTracingPortDriver::SetLineSettings(PortHandle port, const LineSettings& settings) {
    const bool ok = m_inner.SetLineSettings(port, settings);
    m_trace.Write("port.SetLineSettings", PortText(port) + " " + LineText(settings), OkText(ok));
    return ok;
}

bool CTracingPortDriver::Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t& bytesRead) {
    const bool ok = m_inner.Read(port, buffer, size, bytesRead);
    // A driver may claim more than was asked for; only the buffer is ever shown.
    const std::uint32_t shown = ok && buffer != nullptr ? std::min(bytesRead, size) : 0;
    m_trace.Write("port.Read", PortText(port) + " size=" + std::to_string(size),
                  std::string(OkText(ok)) + " read=" + std::to_string(bytesRead), buffer, shown);
    return ok;
}

bool CTracingPortDriver::Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                               std::uint32_t& bytesWritten) {
    const bool ok = m_inner.Write(port, bytes, size, bytesWritten);
    m_trace.Write("port.Write", PortText(port) + " size=" + std::to_string(size),
                  std::string(OkText(ok)) + " written=" + std::to_string(bytesWritten), bytes,
                  bytes != nullptr ? size : 0);
    return ok;
}

void CTracingPortDriver::Close(PortHandle port) {
    m_inner.Close(port);
    m_trace.Write("port.Close", PortText(port), "done");
}

void CTracingPortDriver::Sleep(std::uint32_t milliseconds) {
    m_inner.Sleep(milliseconds);
    m_trace.Write("port.Sleep", "ms=" + std::to_string(milliseconds), "done");
}
