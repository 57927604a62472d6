#include "EepromRecord.h"

#include <cstring>
#include <string_view>

#include "FtScalarFields.h"

namespace {

std::string TextBefore(const char* buffer, std::size_t size) {
    const void* zero = std::memchr(buffer, '\0', size);
    const std::size_t length =
        zero == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(zero) - buffer);
    return std::string(buffer, length);
}

// Only a text that fits (Fits): the buffer has its contract size and one more byte, zero.
void StoreText(const std::string& text, char* buffer) {
    std::memcpy(buffer, text.data(), text.size());
}

bool Fits(const std::string& text, std::size_t size) {
    return text.size() <= size && text.find('\0') == std::string::npos;
}

}  // namespace

bool FitsEepromStrings(const EepromRecord& record) {
    return Fits(record.manufacturer, EepromStringLimits::kManufacturer) &&
           Fits(record.manufacturerId, EepromStringLimits::kManufacturerId) &&
           Fits(record.description, EepromStringLimits::kDescription) &&
           Fits(record.serialNumber, EepromStringLimits::kSerialNumber);
}

EepromRecord CaptureEepromRecord(const FT_PROGRAM_DATA& record, const FtProgramStrings& strings) {
    EepromRecord captured;
    captured.manufacturer = TextBefore(strings.Manufacturer, FtProgramStrings::kManufacturerSize);
    captured.manufacturerId =
        TextBefore(strings.ManufacturerId, FtProgramStrings::kManufacturerIdSize);
    captured.description = TextBefore(strings.Description, FtProgramStrings::kDescriptionSize);
    captured.serialNumber = TextBefore(strings.SerialNumber, FtProgramStrings::kSerialNumberSize);
    CopyFtScalarFields(record, captured.fields);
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
    CopyFtScalarFields(source.fields, record);
    return true;
}

std::vector<std::string> DifferingFields(const EepromRecord& expected, const EepromRecord& actual) {
    std::vector<std::string> differing;
    const auto compare = [&differing](const char* name, const std::string& a,
                                      const std::string& b) {
        if (a != b) differing.emplace_back(name);
    };
    compare("Manufacturer", expected.manufacturer, actual.manufacturer);
    compare("ManufacturerId", expected.manufacturerId, actual.manufacturerId);
    compare("Description", expected.description, actual.description);
    compare("SerialNumber", expected.serialNumber, actual.serialNumber);
    for (const FtScalarField* field : Ft232rFields())
        if (ReadFtField(expected.fields, *field) != ReadFtField(actual.fields, *field))
            differing.emplace_back(field->name);
    return differing;
}
