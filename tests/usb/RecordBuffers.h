#pragma once
// A record whose four string buffers are separate heap blocks of the contracted sizes and the one
// spare zero byte the program gives each (FtProgramStrings), so AddressSanitizer catches any byte
// written or read past them.
#include <cstring>
#include <memory>

#include "FtProgramData.h"

struct SeparateRecordBuffers {
    std::unique_ptr<char[]> manufacturer{new char[FtProgramStrings::kManufacturerSize + 1]};
    std::unique_ptr<char[]> manufacturerId{new char[FtProgramStrings::kManufacturerIdSize + 1]};
    std::unique_ptr<char[]> description{new char[FtProgramStrings::kDescriptionSize + 1]};
    std::unique_ptr<char[]> serialNumber{new char[FtProgramStrings::kSerialNumberSize + 1]};
    FT_PROGRAM_DATA record{};

    SeparateRecordBuffers() {
        std::memset(manufacturer.get(), 0, FtProgramStrings::kManufacturerSize + 1);
        std::memset(manufacturerId.get(), 0, FtProgramStrings::kManufacturerIdSize + 1);
        std::memset(description.get(), 0, FtProgramStrings::kDescriptionSize + 1);
        std::memset(serialNumber.get(), 0, FtProgramStrings::kSerialNumberSize + 1);
        record.Signature1 = kFtProgramDataSignature1;
        record.Signature2 = kFtProgramDataSignature2;
        record.Version = kFtProgramDataVersion;
        record.Manufacturer = manufacturer.get();
        record.ManufacturerId = manufacturerId.get();
        record.Description = description.get();
        record.SerialNumber = serialNumber.get();
    }
};
