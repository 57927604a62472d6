#pragma once
// A converter library that passes every call on to another one and writes the call, its
// arguments, its result and the record moved to a support trace.
#include "ConverterLibrary.h"
#include "TraceWriter.h"

class CTracingConverterLibrary final : public IConverterLibrary {
public:
    // Both must outlive the object.
    CTracingConverterLibrary(IConverterLibrary& inner, CTraceWriter& trace)
        : m_inner(inner), m_trace(trace) {}

    FtStatus GetDeviceCount(std::uint32_t* count) override;
    FtStatus GetDeviceSerialNumber(std::uint32_t index, char* buffer, std::uint32_t size) override;
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override;
    FtStatus Open(std::int32_t index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEeprom(FtHandle handle, FT_PROGRAM_DATA* data) override;
    FtStatus ProgramEeprom(FtHandle handle, FT_PROGRAM_DATA* data) override;
    FtStatus GetPortName(FtHandle handle, PortName* port) override;

    // The library traced.
    IConverterLibrary& Inner() const { return m_inner; }

private:
    IConverterLibrary& m_inner;
    CTraceWriter& m_trace;
};
