#include "MakerForm.h"

#include "Ft232rFieldTable.h"

namespace {

constexpr std::string_view kManufacturer = "Quarnefeld";
constexpr std::string_view kManufacturerId = "QV";
constexpr std::string_view kSerialNumberPrefix = "QV";

}  // namespace

std::optional<EepromRecord> MakerFormOf(const EepromRecord& read, std::string_view description) {
    if (description.size() >= EepromStringLimits::kDescription || !FitsEepromStrings(read))
        return std::nullopt;
    EepromRecord form = read;
    form.manufacturer = kManufacturer;
    form.manufacturerId = kManufacturerId;
    // As the library reads a string: up to its zero.
    form.description = description.substr(0, description.find('\0'));
    form.serialNumber = std::string(kSerialNumberPrefix) +
                        (read.serialNumber.size() > kSerialNumberPrefix.size()
                             ? read.serialNumber.substr(kSerialNumberPrefix.size())
                             : std::string());
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        if (row.makerValue != kNoMakerValue) form.fields[row.field] = row.makerValue;
    return form;
}
