#pragma once
// What the scan and the rewrite need of the two converter libraries, in our own terms: converters
// by our handle, records by value. The Windows program gets it from the vendor's DLLs loaded by
// ordinal (usb/win32, which turns it into the vendor's calls and records), the Linux program from
// libftdi; native tests put an in-memory bench in its place.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

#include "EepromRecord.h"
#include "PortName.h"

using FtStatus = std::uint32_t;  // 0 is success; any other value is a failure
inline constexpr FtStatus FT_OK = 0;

// An open converter as its library tells it apart: a value the library gave out, which the
// caller only hands back, never reads through. A zero value is no converter.
struct FtHandle {
    std::uintptr_t value = 0;
    friend auto operator<=>(FtHandle, FtHandle) = default;
};

// The longest serial number a converter can be listed with: a USB string holds at most 126
// characters. A listing has room for it and its zero, so a serial number longer than an EEPROM
// record's is listed whole too, never cut to another converter's.
inline constexpr std::size_t kLongestListedSerial = 126;

class IConverterLibrary {
public:
    virtual ~IConverterLibrary() = default;
    // chip-id library, ordinal 1: number of attached converters
    virtual FtStatus GetDeviceCount(std::uint32_t* count) = 0;
    // chip-id library, ordinal 2: the serial number of converter `index` (0-based, numbered as
    // for the count) as 8-bit text up to its zero, without opening the converter; what the
    // station watches. Up to kLongestListedSerial bytes; a longer one is a failure, never a
    // serial number cut short. Not every library version has it: a failure then. `serial` is
    // left as it was when the call fails.
    virtual FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) = 0;
    // chip-id library, ordinal 8: the FT232R's unique chip ID of an open converter. It tells two
    // converters apart whose EEPROMs hold the same record. Not every library version and no
    // other chip has it: a failure then.
    virtual FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) = 0;
    // D2XX ordinal 1: open converter by 0-based index
    virtual FtStatus Open(std::int32_t index, FtHandle* handle) = 0;
    // D2XX ordinal 2
    virtual FtStatus Close(FtHandle handle) = 0;
    // D2XX ordinal 38: the converter's record; `record` is left as it was when the call fails.
    virtual FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) = 0;
    // D2XX ordinal 37: a record whose strings do not fit (FitsEepromStrings) is refused with
    // an invalid parameter, and nothing is written.
    virtual FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& record) = 0;
    // The name of the converter's serial port ("COM7"); on success an empty name when the
    // converter has none. D2XX ordinal 80 (FT_GetComPortNumber) on Windows, whose n becomes COMn
    // and whose -1 no port. `port` is left as it was when the call fails.
    virtual FtStatus GetPortName(FtHandle handle, PortName* port) = 0;
};
