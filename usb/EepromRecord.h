#pragma once
// An EEPROM record held by value, apart from the library's buffers: the four strings as the bytes
// before their terminator (never past their buffer, whatever the library left there) and every
// scalar field. What the rewrite read, programmed and read back, and what the journal keeps.
#include <string>
#include <vector>

#include "FtProgramData.h"

struct EepromRecord {
    std::string manufacturer;
    std::string manufacturerId;
    std::string description;
    std::string serialNumber;
    FT_PROGRAM_DATA fields{};  // header and string pointers stay zero
};

// The most bytes a string of the record can have: its buffer's contract size, since a string that
// fills it comes without a terminator. Capture, programming and the journal all hold to these.
struct EepromStringLimits {
    static constexpr std::size_t kManufacturer = FtProgramStrings::kManufacturerSize;
    static constexpr std::size_t kManufacturerId = FtProgramStrings::kManufacturerIdSize;
    static constexpr std::size_t kDescription = FtProgramStrings::kDescriptionSize;
    static constexpr std::size_t kSerialNumber = FtProgramStrings::kSerialNumberSize;
};

// Whether every string fits its buffer's contract size (EepromStringLimits) and holds no zero
// byte: a record that can be programmed as it stands.
bool FitsEepromStrings(const EepromRecord& record);

// The record as the library filled `strings` and `record`.
EepromRecord CaptureEepromRecord(const FT_PROGRAM_DATA& record, const FtProgramStrings& strings);

// A record ready for programming: prepared, every scalar field and the four strings set. False
// (record left prepared but empty) when a string is longer than its buffer's contract size
// (EepromStringLimits) or holds a zero byte.
bool StoreEepromRecord(const EepromRecord& source, FT_PROGRAM_DATA& record,
                       FtProgramStrings& strings);

// The names of the fields whose values differ: the four strings byte for byte ("Manufacturer",
// "ManufacturerId", "Description", "SerialNumber"), then every FT232R field by its record name.
std::vector<std::string> DifferingFields(const EepromRecord& expected, const EepromRecord& actual);
