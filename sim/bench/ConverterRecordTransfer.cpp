/*
 * Copies EEPROM contents between a ConverterState and a caller's FT_PROGRAM_DATA, one function for
 * each direction. Both directions first pass the record through CheckCallerRecord, so a refused
 * record is neither read further nor written. The way into the state has two more gates,
 * termination and EEPROM room, and assigns to the state only after both have passed.
 */
#include "ConverterRecordTransfer.h"

#include <utility>

#include "EepromStrings.h"
#include "FtStatusCodes.h"

FtStatus CheckCallerRecord(const FT_PROGRAM_DATA* record) {
    if (record == nullptr) return ft_status::kInvalidParameter;
    // The header is tested before the string pointers are looked at, because only a record with
    // this signature and version is known to have them at these places.
    if (record->Signature1 != kFtProgramDataSignature1 ||
        record->Signature2 != kFtProgramDataSignature2 || record->Version < kFtProgramDataVersion) {
        return ft_status::kInvalidParameter;
    }
    if (record->Manufacturer == nullptr || record->ManufacturerId == nullptr ||
        record->Description == nullptr || record->SerialNumber == nullptr) {
        return ft_status::kInvalidParameter;
    }
    return FT_OK;
}

FtStatus FillRecordFromState(const ConverterState& state, FT_PROGRAM_DATA* record) {
    if (const FtStatus status = CheckCallerRecord(record); status != FT_OK) return status;
    CopyFtScalarFields(state.eeprom, *record);
    // The sizes are the contract sizes without the spare byte, so text longer than its buffer is
    // cut and leaves no zero inside it.
    WriteFullString(state.manufacturer, record->Manufacturer, FtProgramStrings::kManufacturerSize);
    WriteFullString(state.manufacturerId, record->ManufacturerId,
                    FtProgramStrings::kManufacturerIdSize);
    WriteFullString(state.description, record->Description, FtProgramStrings::kDescriptionSize);
    WriteFullString(state.serialNumber, record->SerialNumber, FtProgramStrings::kSerialNumberSize);
    return FT_OK;
}

FtStatus TakeStateFromRecord(const FT_PROGRAM_DATA* record, ConverterState& state) {
    if (const FtStatus status = CheckCallerRecord(record); status != FT_OK) return status;
    // Like the vendor's library, a string is read up to its zero; a caller's buffers have a spare
    // byte behind their contract size for a string that fills it.
    auto manufacturer =
        ReadBoundedString(record->Manufacturer, FtProgramStrings::kManufacturerSize + 1);
    auto manufacturerId =
        ReadBoundedString(record->ManufacturerId, FtProgramStrings::kManufacturerIdSize + 1);
    auto description =
        ReadBoundedString(record->Description, FtProgramStrings::kDescriptionSize + 1);
    auto serialNumber =
        ReadBoundedString(record->SerialNumber, FtProgramStrings::kSerialNumberSize + 1);
    // An empty string still counts as a value here; only a buffer without a zero in its size plus
    // one bytes is refused.
    if (!manufacturer || !manufacturerId || !description || !serialNumber) {
        return ft_status::kInvalidParameter;
    }
    if (CheckFt232rStrings(*manufacturer, *description, *serialNumber) !=
        EepromStringsVerdict::Fits) {
        // Strings too long for the chip give a write failure, not a parameter error: the record
        // itself was readable.
        return ft_status::kEepromWriteFailed;
    }
    // Nothing below can refuse any more, so the state changes as a whole or not at all.
    state.manufacturer = std::move(*manufacturer);
    state.manufacturerId = std::move(*manufacturerId);
    state.description = std::move(*description);
    state.serialNumber = std::move(*serialNumber);
    CopyFtScalarFields(*record, state.eeprom);
    return FT_OK;
}
