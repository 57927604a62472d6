/*
 * Moves a record between the library's fixed buffers and a form held by value, and compares two
 * such records. Capture and store mirror each other: both keep to the same buffer sizes and use
 * CopyFtScalarFields for the numbers. Storing can refuse a record, whereas capturing takes
 * whatever the buffers hold.
 */
#include "EepromRecord.h"

#include <cstring>
#include <string_view>

#include "FtScalarFields.h"

namespace {

// The search stops at the buffer's size. With a size of 4, "AB" and a zero give "AB", while four
// bytes without a zero give all four.
std::string TextBefore(const char* buffer, std::size_t size) {
    const void* zero = std::memchr(buffer, '\0', size);
    const std::size_t length =
        zero == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(zero) - buffer);
    return std::string(buffer, length);
}

// `size` is the buffer's contract size; the buffer has one more byte, zero, behind it.
bool StoreText(const std::string& text, char* buffer, std::size_t size) {
    // A text exactly as long as the buffer is accepted. One with a zero inside is refused, because
    // reading it back would cut it off there. Only the text is copied, so the buffer must be
    // zeroed beforehand to end a shorter one.
    if (text.size() > size || text.find('\0') != std::string::npos) return false;
    std::memcpy(buffer, text.data(), text.size());
    return true;
}

}  // namespace

EepromRecord CaptureEepromRecord(const FT_PROGRAM_DATA& record, const FtProgramStrings& strings) {
    EepromRecord captured;
    captured.manufacturer = TextBefore(strings.Manufacturer, FtProgramStrings::kManufacturerSize);
    captured.manufacturerId =
        TextBefore(strings.ManufacturerId, FtProgramStrings::kManufacturerIdSize);
    captured.description = TextBefore(strings.Description, FtProgramStrings::kDescriptionSize);
    captured.serialNumber = TextBefore(strings.SerialNumber, FtProgramStrings::kSerialNumberSize);
    // Copies the scalar fields alone, so the captured record holds no pointers into the caller's
    // buffers.
    CopyFtScalarFields(record, captured.fields);
    return captured;
}

bool StoreEepromRecord(const EepromRecord& source, FT_PROGRAM_DATA& record,
                       FtProgramStrings& strings) {
    // Done before the checks, so the record is prepared even when a string is refused.
    PrepareProgramData(record, strings);
    // The strings are gathered here first. If the third does not fit, the first two have not
    // reached the caller's buffers.
    FtProgramStrings filled{};
    const bool fits =
        StoreText(source.manufacturer, filled.Manufacturer, FtProgramStrings::kManufacturerSize) &&
        StoreText(source.manufacturerId, filled.ManufacturerId,
                  FtProgramStrings::kManufacturerIdSize) &&
        StoreText(source.description, filled.Description, FtProgramStrings::kDescriptionSize) &&
        StoreText(source.serialNumber, filled.SerialNumber, FtProgramStrings::kSerialNumberSize);
    if (!fits) return false;
    // Copies the bytes into the existing object, so addresses within it stay the same.
    strings = filled;
    CopyFtScalarFields(source.fields, record);
    return true;
}

// Names come out in a fixed order, strings first; an empty list means that no compared field
// differs.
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
    // Goes by the FT232R field list, so a difference outside that list is not reported.
    for (const FtScalarField* field : Ft232rFields())
        if (ReadFtField(expected.fields, *field) != ReadFtField(actual.fields, *field))
            differing.emplace_back(field->name);
    return differing;
}
