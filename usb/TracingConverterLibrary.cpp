/*
 * Passes each call to the inner library first, then writes one trace entry with the arguments, the
 * status and what came back, and returns the inner status unchanged. Small helpers turn each kind
 * of value into text and cope with null pointers, so a call with bad arguments is traced too. The
 * two EEPROM calls also hand the record's raw bytes to the trace.
 */
#include "TracingConverterLibrary.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "FtStatusCodes.h"
#include "TraceText.h"

namespace {

// A failure is named, so a support trace says why without a table at hand.
std::string StatusText(FtStatus status) {
    // Success stays a bare "status=0"; a failure reads "status=12 (FT_EEPROM_WRITE_FAILED)".
    return "status=" + (status == FT_OK ? std::string("0") : FtStatusText(status));
}

std::string HandleText(FtHandle handle) {
    return "handle=" + PointerText(handle);
}

std::string ChipIdText(std::uint32_t chipId) {
    char text[16];
    // Padded to eight digits, so 0x1a2b becomes "0x00001a2b"; with the terminator that takes 11 of
    // the 16 characters.
    std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(chipId));
    return text;
}

// A port's name in quotes; a converter without one shows "none".
std::string PortText(const PortName& port) {
    return port.IsEmpty() ? std::string("none") : QuotedText(port.Text());
}

// A string buffer of the record, read only as far as the record's contract makes it the
// caller's: up to its zero, never past its documented size.
std::string BufferText(const char* buffer, std::size_t size) {
    if (buffer == nullptr) return "null";
    // A string that fills its buffer has no zero, so strlen could run past the end. In a four-byte
    // buffer "AB" followed by a zero gives length 2, and "ABCD" gives 4.
    const void* zero = std::memchr(buffer, 0, size);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer) : size;
    return QuotedText(std::string_view(buffer, length));
}

// The four strings as text; the whole record (pointers included) follows in hex.
std::string RecordText(const FT_PROGRAM_DATA* data) {
    if (data == nullptr) return "data=null";
    return "Manufacturer=" + BufferText(data->Manufacturer, FtProgramStrings::kManufacturerSize) +
           " ManufacturerId=" +
           BufferText(data->ManufacturerId, FtProgramStrings::kManufacturerIdSize) +
           " Description=" + BufferText(data->Description, FtProgramStrings::kDescriptionSize) +
           " SerialNumber=" + BufferText(data->SerialNumber, FtProgramStrings::kSerialNumberSize);
}

// The bytes are those of the struct alone: the four strings appear in them as addresses, and their
// text comes from RecordText.
const std::uint8_t* RecordBytes(const FT_PROGRAM_DATA* data) {
    return reinterpret_cast<const std::uint8_t*>(data);
}

// Goes with RecordBytes: a null record gives a null pointer and length 0, so the two always agree.
std::size_t RecordSize(const FT_PROGRAM_DATA* data) {
    return data != nullptr ? sizeof(FT_PROGRAM_DATA) : 0;
}

}  // namespace

FtStatus CTracingConverterLibrary::GetDeviceCount(std::uint32_t* count) {
    const FtStatus status = m_inner.GetDeviceCount(count);
    // The count is shown whatever the status, so after a failure it may be only what the caller
    // had put there.
    m_trace.Write("library.GetDeviceCount", "",
                  StatusText(status) +
                      (count != nullptr ? " count=" + std::to_string(*count) : " count=null"));
    return status;
}

FtStatus CTracingConverterLibrary::GetDeviceSerialNumber(std::uint32_t index, char* buffer,
                                                         std::uint32_t size) {
    const FtStatus status = m_inner.GetDeviceSerialNumber(index, buffer, size);
    // The buffer is read only after FT_OK, as a failed call may not have filled it, and `size`
    // bounds the read in case no terminator is found.
    m_trace.Write("library.GetDeviceSerialNumber", "index=" + std::to_string(index),
                  StatusText(status) +
                      (status == FT_OK ? " serial=" + BufferText(buffer, size) : std::string()));
    return status;
}

FtStatus CTracingConverterLibrary::GetChipId(FtHandle handle, std::uint32_t* chipId) {
    const FtStatus status = m_inner.GetChipId(handle, chipId);
    m_trace.Write("library.GetChipId", HandleText(handle),
                  StatusText(status) + (status == FT_OK && chipId != nullptr
                                            ? " chipId=" + ChipIdText(*chipId)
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

FtStatus CTracingConverterLibrary::ReadEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    const FtStatus status = m_inner.ReadEeprom(handle, data);
    // The record is turned into text after the call because a read fills it. This happens on
    // failure too, when the buffers may still hold the caller's earlier contents.
    m_trace.Write("library.ReadEeprom", HandleText(handle),
                  StatusText(status) + " " + RecordText(data), RecordBytes(data), RecordSize(data));
    return status;
}

FtStatus CTracingConverterLibrary::ProgramEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    // The record as it goes out, before the library could touch it.
    const std::string sent = RecordText(data);
    const FtStatus status = m_inner.ProgramEeprom(handle, data);
    // The strings stand with the arguments here, since for a write they are input; for a read they
    // belong to the result.
    m_trace.Write("library.ProgramEeprom", HandleText(handle) + " " + sent, StatusText(status),
                  RecordBytes(data), RecordSize(data));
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
