#pragma once
// A port driver that passes every call on to another one and writes the call, its arguments, its
// result and the bytes read or written to a support trace. The link does not know it is traced.
#include <string>

#include "PortDriver.h"
#include "TraceWriter.h"

class CTracingPortDriver final : public IPortDriver {
public:
    // The words a failure is traced with, from what it means and the system's words for it.
    using FailureWords = std::wstring (*)(PortFault fault, const std::wstring& systemWords);

    // Both must outlive the object. Without `failureWords` a failure is traced with the system's
    // words.
    CTracingPortDriver(IPortDriver& inner, CTraceWriter& trace, FailureWords failureWords = nullptr)
        : m_inner(inner), m_trace(trace), m_failureWords(failureWords) {}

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
    std::wstring ErrorText(std::uint32_t systemError) const override;

private:
    // "ok", or "failed: <number> (<the failure's words>)".
    std::string StatusText(const PortStatus& status) const;

    IPortDriver& m_inner;
    CTraceWriter& m_trace;
    FailureWords m_failureWords;
};
