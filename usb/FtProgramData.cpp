/*
 * Resets a record and its string buffers, then links the two; the buffers must stay in place for
 * as long as the record's pointers are used.
 */
#include "FtProgramData.h"

void PrepareProgramData(FT_PROGRAM_DATA& record, FtProgramStrings& strings) {
    record = FT_PROGRAM_DATA{};
    strings = FtProgramStrings{};
    record.Signature1 = kFtProgramDataSignature1;
    record.Signature2 = kFtProgramDataSignature2;
    record.Version = kFtProgramDataVersion;
    record.Manufacturer = strings.Manufacturer;
    record.ManufacturerId = strings.ManufacturerId;
    record.Description = strings.Description;
    record.SerialNumber = strings.SerialNumber;
}
