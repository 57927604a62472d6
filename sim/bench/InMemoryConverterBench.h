#pragma once
// A set of converters held in memory in place of the vendor libraries, for tests of the scan, the
// rewrite and the station: EEPROM contents, COM ports, injected failures, the listing as Windows
// shows it (each converter as plugged in), and a count of every open and close.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ConverterLibrary.h"
#include "ConverterListing.h"
#include "ConverterState.h"
#include "OpenComPorts.h"

class InMemoryConverterBench : public IConverterLibrary {
public:
    // Plugs a converter in after the others: it is listed with what it holds now. Returns its
    // index (the order of addition, from 0).
    std::size_t AddConverter(ConverterState state);
    // Replaces all converters, as if all were pulled out and these plugged in; counters restart.
    // Handles still open keep their index: operations on them fail once that index is gone.
    void SetConverters(std::vector<ConverterState> states);
    // Pulls converter `index` out; those after it move up one index. Its handles fail from now.
    void RemoveConverter(std::size_t index);
    // Pulls converter `index` out and plugs it in again: it is listed with what it holds now.
    void Replug(std::size_t index);
    std::size_t ConverterCount() const { return m_converters.size(); }
    ConverterState& Converter(std::size_t index) { return m_converters.at(index).state; }
    const ConverterState& Converter(std::size_t index) const {
        return m_converters.at(index).state;
    }

    void SetFailure(std::size_t index, ConverterOperation operation, bool fails);
    void SetDeviceCountFails(bool fails) { m_deviceCountFails = fails; }
    void SetListing(ListingOptions options) { m_listing = options; }
    // Whether COMn is open now; from any thread, as a test's identification opens and closes it.
    void SetComPortOpen(std::int32_t port, bool open) { m_openComPorts.Set(port, open); }

    // Successful opens, and closes of a handle from such an open (a close that is made to fail
    // still counts and still releases the handle).
    int OpenCount(std::size_t index) const { return m_converters.at(index).opens; }
    int CloseCount(std::size_t index) const { return m_converters.at(index).closes; }
    int ProgramCount(std::size_t index) const { return m_converters.at(index).programs; }
    // Successful programs only: what actually reached the EEPROM.
    int ProgrammedCount(std::size_t index) const { return m_converters.at(index).programmed; }
    std::size_t OpenHandles() const { return m_openHandles.size(); }
    // Calls with a handle that is not open (never opened, closed already, or null).
    int InvalidHandleCalls() const { return m_invalidHandleCalls; }
    int DeviceCountCalls() const { return m_deviceCountCalls; }

    // The converter an open handle belongs to.
    std::optional<std::size_t> IndexOfHandle(FtHandle handle) const;

    FtStatus GetDeviceCount(std::uint32_t* count) override;
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override;
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override;
    FtStatus Open(std::int32_t index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) override;
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& record) override;
    FtStatus GetPortName(FtHandle handle, PortName* port) override;

    // FT_EE_Read and FT_EE_Program as the stand-in libraries serve them: the vendor's record with
    // the caller's string buffers (ConverterRecordTransfer.h).
    FtStatus ReadVendorRecord(FtHandle handle, FT_PROGRAM_DATA* data);
    FtStatus ProgramVendorRecord(FtHandle handle, FT_PROGRAM_DATA* data);

    // The vendor's FT_GetComPortNumber as the stand-in libraries serve it: n for COMn; the -1
    // the caller put in stays when the converter has no port.
    FtStatus GetComPortNumber(FtHandle handle, std::int32_t* portNumber);

private:
    struct Slot {
        ConverterState state;
        int opens = 0;
        int closes = 0;
        int programs = 0;
        int programmed = 0;
    };

    // The slot of an open handle whose converter still exists; counts the invalid ones.
    Slot* SlotOfHandle(FtHandle handle, FtStatus& failure);
    bool IsOpen(std::size_t index) const;

    // Where the handles of a converter pulled out point.
    static constexpr std::size_t kPulledOut = static_cast<std::size_t>(-1);

    std::vector<Slot> m_converters;
    std::map<std::uintptr_t, std::size_t> m_openHandles;  // handle value -> converter index
    std::uintptr_t m_nextHandleValue = 0x1000;
    bool m_deviceCountFails = false;
    ListingOptions m_listing;
    OpenComPorts m_openComPorts;
    int m_invalidHandleCalls = 0;
    int m_deviceCountCalls = 0;
};
