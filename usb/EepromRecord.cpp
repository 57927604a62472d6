#include "EepromRecord.h"

namespace {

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
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        if (IsComparedField(row) && expected.fields[row.field] != actual.fields[row.field])
            differing.emplace_back(row.name);
    return differing;
}
