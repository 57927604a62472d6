#pragma once
// What the scan and the rewrite need of the two converter libraries. The Windows program gets it
// from the vendor's DLLs loaded by ordinal; native tests put an in-memory bench in its place.
#include <cstdint>

#include "FtProgramData.h"
#include "PortName.h"

using FtStatus = std::uint32_t;  // 0 is success; any other value is a failure
using FtHandle = void*;
inline constexpr FtStatus FT_OK = 0;

class IConverterLibrary {
public:
    virtual ~IConverterLibrary() = default;
    // chip-id library, ordinal 1: number of attached converters
    virtual FtStatus GetDeviceCount(std::uint32_t* count) = 0;
    // chip-id library, ordinal 2: the serial number of converter `index` (0-based, numbered as
    // for the count) as a zero-terminated 8-bit text in `buffer`, without opening the converter;
    // what the station watches. A `size` too small for the text and its zero is a failure, never
    // a serial number cut short. Not every library version has it: a failure then.
    virtual FtStatus GetDeviceSerialNumber(std::uint32_t index, char* buffer,
                                           std::uint32_t size) = 0;
    // chip-id library, ordinal 8: the FT232R's unique chip ID of an open converter. It tells two
    // converters apart whose EEPROMs hold the same record. Not every library version and no
    // other chip has it: a failure then.
    virtual FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) = 0;
    // D2XX ordinal 1: open converter by 0-based index
    virtual FtStatus Open(std::int32_t index, FtHandle* handle) = 0;
    // D2XX ordinal 2
    virtual FtStatus Close(FtHandle handle) = 0;
    // D2XX ordinal 38
    virtual FtStatus ReadEeprom(FtHandle handle, FT_PROGRAM_DATA* data) = 0;
    // D2XX ordinal 37
    virtual FtStatus ProgramEeprom(FtHandle handle, FT_PROGRAM_DATA* data) = 0;
    // The name of the converter's serial port ("COM7"); on success an empty name when the
    // converter has none. D2XX ordinal 80 (FT_GetComPortNumber) on Windows, whose n becomes COMn
    // and whose -1 no port. `port` is left as it was when the call fails.
    virtual FtStatus GetPortName(FtHandle handle, PortName* port) = 0;
};
