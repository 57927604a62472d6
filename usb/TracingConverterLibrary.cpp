#include "TracingConverterLibrary.h"

#include <cstdio>
#include <string>

#include "LibraryTraceText.h"
#include "TraceText.h"

std::string HandleText(FtHandle handle) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(handle.value));
    return std::string("handle=") + text;
}

std::string RecordText(const EepromRecord& record) {
    std::string text = "Manufacturer=" + QuotedText(record.manufacturer) +
                       " ManufacturerId=" + QuotedText(record.manufacturerId) +
                       " Description=" + QuotedText(record.description) +
                       " SerialNumber=" + QuotedText(record.serialNumber);
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        text += " " + std::string(row.name) + "=" + std::to_string(record.fields[row.field]);
    return text;
}

FtStatus CTracingConverterLibrary::GetDeviceCount(std::uint32_t* count) {
    const FtStatus status = m_inner.GetDeviceCount(count);
    // The count is shown whatever the status, so after a failure it may be only what the caller
    // had put there.
    m_trace.Write("library.GetDeviceCount", "",
                  StatusText(status) +
                      (count != nullptr ? " count=" + std::to_string(*count) : " count=null"));
    return status;
}

FtStatus CTracingConverterLibrary::GetDeviceSerialNumber(std::uint32_t index, std::string& serial) {
    const FtStatus status = m_inner.GetDeviceSerialNumber(index, serial);
    m_trace.Write(
        "library.GetDeviceSerialNumber", "index=" + std::to_string(index),
        StatusText(status) + (status == FT_OK ? " serial=" + QuotedText(serial) : std::string()));
    return status;
}

FtStatus CTracingConverterLibrary::GetChipId(FtHandle handle, std::uint32_t* chipId) {
    const FtStatus status = m_inner.GetChipId(handle, chipId);
    m_trace.Write("library.GetChipId", HandleText(handle),
                  StatusText(status) + (status == FT_OK && chipId != nullptr
                                            ? " chipId=" + ChipIdTraceText(*chipId)
                                            : std::string()));
    return status;
}

FtStatus CTracingConverterLibrary::Open(std::int32_t index, FtHandle* handle) {
    const FtStatus status = m_inner.Open(index, handle);
    // The handle exists only after the inner call, so here it stands among the results, where the
    // later calls have it among the arguments. "handle=none" means the caller gave no place to
    // store one.
    m_trace.Write("library.Open", "index=" + std::to_string(index),
                  StatusText(status) + " " +
                      (handle != nullptr ? HandleText(*handle) : std::string("handle=none")));
    return status;
}

FtStatus CTracingConverterLibrary::Close(FtHandle handle) {
    const FtStatus status = m_inner.Close(handle);
    m_trace.Write("library.Close", HandleText(handle), StatusText(status));
    return status;
}

FtStatus CTracingConverterLibrary::ReadEeprom(FtHandle handle, EepromRecord& record) {
    const FtStatus status = m_inner.ReadEeprom(handle, record);
    m_trace.Write("library.ReadEeprom", HandleText(handle),
                  StatusText(status) + (status == FT_OK ? " " + RecordText(record) : ""));
    return status;
}

FtStatus CTracingConverterLibrary::ProgramEeprom(FtHandle handle, const EepromRecord& record) {
    const FtStatus status = m_inner.ProgramEeprom(handle, record);
    m_trace.Write("library.ProgramEeprom", HandleText(handle) + " " + RecordText(record),
                  StatusText(status));
    return status;
}

FtStatus CTracingConverterLibrary::GetPortName(FtHandle handle, PortName* port) {
    const FtStatus status = m_inner.GetPortName(handle, port);
    // Named after the vendor's FT_GetComPortNumber, the call support looks for in a trace.
    m_trace.Write(
        "library.GetComPortNumber", HandleText(handle),
        StatusText(status) +
            (status == FT_OK && port != nullptr ? " port=" + PortText(*port) : std::string()));
    return status;
}
