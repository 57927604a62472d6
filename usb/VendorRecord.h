#pragma once
// Our record and the vendor library's FT_PROGRAM_DATA with its caller-owned string buffers, the
// one place the two are turned into each other. A field of the FT232R's table is the vendor
// field of the same name; the vendor's other chips' fields are not ours and stay zero.
#include "EepromRecord.h"
#include "FtProgramData.h"

static_assert(EepromStringLimits::kManufacturer == FtProgramStrings::kManufacturerSize &&
                  EepromStringLimits::kManufacturerId == FtProgramStrings::kManufacturerIdSize &&
                  EepromStringLimits::kDescription == FtProgramStrings::kDescriptionSize &&
                  EepromStringLimits::kSerialNumber == FtProgramStrings::kSerialNumberSize,
              "a record's string must fit the library's buffer whole");

// The FT232R's fields as the vendor record holds them.
Ft232rFieldValues Ft232rFieldsOf(const FT_PROGRAM_DATA& record);
// Sets the vendor record's fields of the FT232R's table; the others stay as they are.
void PutFt232rFields(const Ft232rFieldValues& values, FT_PROGRAM_DATA& record);

// The record as the library filled `strings` and `record`: each string up to its zero, never past
// its buffer's contract size, whatever the library left there.
EepromRecord CaptureEepromRecord(const FT_PROGRAM_DATA& record, const FtProgramStrings& strings);

// A record ready for programming: prepared, the FT232R's fields and the four strings set. False
// (record left prepared but empty) when a string is longer than its buffer's contract size
// (EepromStringLimits) or holds a zero byte.
bool StoreEepromRecord(const EepromRecord& source, FT_PROGRAM_DATA& record,
                       FtProgramStrings& strings);
