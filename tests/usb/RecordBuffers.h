#pragma once
// A record whose four string buffers are separate heap blocks of exactly the contracted sizes, so
// AddressSanitizer catches any byte written or read past one of them.
#include <cstring>
#include <memory>

#include "FtProgramData.h"

struct SeparateRecordBuffers {
    std::unique_ptr<char[]> manufacturer{new char[FtProgramStrings::kManufacturerSize]};
    std::unique_ptr<char[]> manufacturerId{new char[FtProgramStrings::kManufacturerIdSize]};
    std::unique_ptr<char[]> description{new char[FtProgramStrings::kDescriptionSize]};
    std::unique_ptr<char[]> serialNumber{new char[FtProgramStrings::kSerialNumberSize]};
    FT_PROGRAM_DATA record{};

    SeparateRecordBuffers() {
        std::memset(manufacturer.get(), 0, FtProgramStrings::kManufacturerSize);
        std::memset(manufacturerId.get(), 0, FtProgramStrings::kManufacturerIdSize);
        std::memset(description.get(), 0, FtProgramStrings::kDescriptionSize);
        std::memset(serialNumber.get(), 0, FtProgramStrings::kSerialNumberSize);
        record.Signature1 = kFtProgramDataSignature1;
        record.Signature2 = kFtProgramDataSignature2;
        record.Version = kFtProgramDataVersion;
        record.Manufacturer = manufacturer.get();
        record.ManufacturerId = manufacturerId.get();
        record.Description = description.get();
        record.SerialNumber = serialNumber.get();
    }
};
