/*
 * Forwards each call to the wrapped library, returns its status unchanged, and notes the results
 * of opening, reading, port lookup and closing in the run record. Open files a new handle under
 * its converter index; the later calls carry only the handle, so they find their notes through
 * that map until Close removes the entry. The record's lock is taken after the library has
 * returned, so it is not held during device traffic, and it covers both the record and the map.
 */
#include "ObservingLibrary.h"

#include <cstddef>

#include "DeviceScan.h"

namespace {

// The caller's four string buffers of a record (32, 16, 64 and 16 bytes, as every caller
// prepares them), taken from the record before the library may move its pointers.
struct StringBuffers {
    const char* manufacturer;
    const char* manufacturerId;
    const char* description;
    const char* serialNumber;
};

// Copies the pointers only, not the characters, so the buffers must still be alive when the
// snapshot is made.
StringBuffers BuffersOf(const FT_PROGRAM_DATA& record) {
    return {record.Manufacturer, record.ManufacturerId, record.Description, record.SerialNumber};
}

std::wstring TextOf(const IAnsiCodec& codec, const char* buffer, std::size_t size) {
    return buffer == nullptr ? std::wstring() : DecodeEepromText(codec, buffer, size);
}

EepromSnapshot SnapshotOf(const IAnsiCodec& codec, const FT_PROGRAM_DATA& record,
                          const StringBuffers& strings) {
    EepromSnapshot snapshot;
    snapshot.manufacturer =
        TextOf(codec, strings.manufacturer, FtProgramStrings::kManufacturerSize);
    snapshot.manufacturerId =
        TextOf(codec, strings.manufacturerId, FtProgramStrings::kManufacturerIdSize);
    snapshot.description = TextOf(codec, strings.description, FtProgramStrings::kDescriptionSize);
    snapshot.serialNumber =
        TextOf(codec, strings.serialNumber, FtProgramStrings::kSerialNumberSize);
    // Copying the structure also copies its pointers into the caller's buffers. They are cleared
    // below because the snapshot is kept after those buffers may be gone; the texts are already
    // held as strings.
    snapshot.fields = record;
    snapshot.fields.Manufacturer = nullptr;
    snapshot.fields.ManufacturerId = nullptr;
    snapshot.fields.Description = nullptr;
    snapshot.fields.SerialNumber = nullptr;
    return snapshot;
}

}  // namespace

// Call with the record's lock held, and keep it while using the result, which points into the
// record. Notes go under the phase current at the time of the call.
ConverterCalls* CObservingLibrary::CallsOf(FtHandle handle) {
    const auto found = m_openIndices.find(handle);
    if (found == m_openIndices.end()) return nullptr;
    return &m_record.Calls(m_record.Phase(), found->second);
}

FtStatus CObservingLibrary::GetDeviceCount(std::uint32_t* count) {
    return m_library.GetDeviceCount(count);
}

FtStatus CObservingLibrary::GetDeviceSerialNumber(std::uint32_t index, char* buffer,
                                                  std::uint32_t size) {
    return m_library.GetDeviceSerialNumber(index, buffer, size);
}

FtStatus CObservingLibrary::GetChipId(FtHandle handle, std::uint32_t* chipId) {
    return m_library.GetChipId(handle, chipId);
}

FtStatus CObservingLibrary::Open(std::int32_t index, FtHandle* handle) {
    const FtStatus status = m_library.Open(index, handle);
    std::lock_guard lock(m_record.Lock());
    // A failed open is noted too, but only a successful one yields a handle worth filing.
    m_record.Calls(m_record.Phase(), index).open = status;
    if (status == FT_OK) m_openIndices[*handle] = index;
    return status;
}

FtStatus CObservingLibrary::Close(FtHandle handle) {
    const FtStatus status = m_library.Close(handle);
    std::lock_guard lock(m_record.Lock());
    // The note comes before the erase, since CallsOf needs the map entry. The entry goes even if
    // closing failed, so a later call with this handle is no longer noted.
    if (ConverterCalls* calls = CallsOf(handle)) calls->close = status;
    m_openIndices.erase(handle);
    return status;
}

FtStatus CObservingLibrary::ReadEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    // Taken before the call: the library may move the record's pointers while reading.
    const StringBuffers strings = BuffersOf(*data);
    const FtStatus status = m_library.ReadEeprom(handle, data);
    std::lock_guard lock(m_record.Lock());
    if (ConverterCalls* calls = CallsOf(handle)) {
        calls->read = status;
        // A failed read leaves only its status, because the buffers need not hold a complete
        // record then.
        if (status == FT_OK) calls->readRecord = SnapshotOf(m_codec, *data, strings);
    }
    return status;
}

// The write workflows report what they programmed themselves (WriteRunResult).
FtStatus CObservingLibrary::ProgramEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    return m_library.ProgramEeprom(handle, data);
}

FtStatus CObservingLibrary::GetPortName(FtHandle handle, PortName* port) {
    const FtStatus status = m_library.GetPortName(handle, port);
    std::lock_guard lock(m_record.Lock());
    if (ConverterCalls* calls = CallsOf(handle); calls != nullptr && status == FT_OK)
        calls->port = *port;
    return status;
}
