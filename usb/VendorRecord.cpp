#include "VendorRecord.h"

#include <cstring>
#include <vector>

#include "FtScalarFields.h"

namespace {

// The vendor member of each row, found by the row's name once.
const std::vector<FtFieldMember>& VendorMembers() {
    static const std::vector<FtFieldMember> members = [] {
        std::vector<FtFieldMember> found;
        for (const Ft232rFieldRow& row : Ft232rFieldRows())
            found.push_back(FindFtScalarField(row.name)->member);
        return found;
    }();
    return members;
}

std::string TextBefore(const char* buffer, std::size_t size) {
    const void* zero = std::memchr(buffer, '\0', size);
    const std::size_t length =
        zero == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(zero) - buffer);
    return std::string(buffer, length);
}

// Only a text that fits: the buffer has its contract size and one more byte, zero.
void StoreText(const std::string& text, char* buffer) {
    std::memcpy(buffer, text.data(), text.size());
}

}  // namespace

Ft232rFieldValues Ft232rFieldsOf(const FT_PROGRAM_DATA& record) {
    Ft232rFieldValues values;
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        values[row.field] = static_cast<std::uint16_t>(
            ReadFtField(record, VendorMembers()[static_cast<std::size_t>(row.field)]));
    return values;
}

void PutFt232rFields(const Ft232rFieldValues& values, FT_PROGRAM_DATA& record) {
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        WriteFtField(record, VendorMembers()[static_cast<std::size_t>(row.field)],
                     values[row.field]);
}

EepromRecord CaptureEepromRecord(const FT_PROGRAM_DATA& record, const FtProgramStrings& strings) {
    EepromRecord captured;
    captured.manufacturer = TextBefore(strings.Manufacturer, FtProgramStrings::kManufacturerSize);
    captured.manufacturerId =
        TextBefore(strings.ManufacturerId, FtProgramStrings::kManufacturerIdSize);
    captured.description = TextBefore(strings.Description, FtProgramStrings::kDescriptionSize);
    captured.serialNumber = TextBefore(strings.SerialNumber, FtProgramStrings::kSerialNumberSize);
    captured.fields = Ft232rFieldsOf(record);
    return captured;
}

bool StoreEepromRecord(const EepromRecord& source, FT_PROGRAM_DATA& record,
                       FtProgramStrings& strings) {
    PrepareProgramData(record, strings);
    if (!FitsEepromStrings(source)) return false;
    StoreText(source.manufacturer, strings.Manufacturer);
    StoreText(source.manufacturerId, strings.ManufacturerId);
    StoreText(source.description, strings.Description);
    StoreText(source.serialNumber, strings.SerialNumber);
    PutFt232rFields(source.fields, record);
    return true;
}
