#pragma once
// A port driver that passes every call on to another one and writes the call, its arguments, its
// result and the bytes read or written to a support trace. The link does not know it is traced.
#include "PortDriver.h"
#include "TraceWriter.h"

class CTracingPortDriver final : public IPortDriver {
public:
    // Both must outlive the object.
    CTracingPortDriver(IPortDriver& inner, CTraceWriter& trace) : m_inner(inner), m_trace(trace) {}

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

private:
    IPortDriver& m_inner;
    CTraceWriter& m_trace;
};
