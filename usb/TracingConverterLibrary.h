#pragma once
// A converter library that passes every call on to another one and writes the call, its
// arguments, its result and the record moved, in our own form (the four strings and every field
// by name), to a support trace. The Windows program traces the vendor's calls instead, with the
// vendor's record (usb/win32).
#include "ConverterLibrary.h"
#include "TraceWriter.h"

class CTracingConverterLibrary final : public IConverterLibrary {
public:
    // Both must outlive the object.
    CTracingConverterLibrary(IConverterLibrary& inner, CTraceWriter& trace)
        : m_inner(inner), m_trace(trace) {}

    FtStatus GetDeviceCount(std::uint32_t* count) override;
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override;
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override;
    FtStatus Open(std::int32_t index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) override;
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& record) override;
    FtStatus GetPortName(FtHandle handle, PortName* port) override;

    // The library traced.
    IConverterLibrary& Inner() const { return m_inner; }

private:
    IConverterLibrary& m_inner;
    CTraceWriter& m_trace;
};

// "handle=0x10": our handle's value in hex.
std::string HandleText(FtHandle handle);
// The four strings in quotes and every field of the table by name: "Manufacturer="FTDI" …
// VendorId=1027 …".
std::string RecordText(const EepromRecord& record);
