#include "OldRecordFields.h"

#include <nlohmann/json.hpp>

#include "FtScalarFields.h"

namespace {

std::size_t WidthOf(const FtScalarField& field) {
    const std::uint32_t maximum = FtFieldMaximum(field);
    return maximum <= 0xFF ? 1 : maximum <= 0xFFFF ? 2 : 4;
}

// Each field of the table is 8 or 16 bits wide in the vendor's record, so its value fits ours.
void Keep(const FtScalarField& field, std::uint32_t value, Ft232rFieldValues& fields) {
    if (const Ft232rFieldRow* row = FindFt232rFieldRow(field.name))
        fields[row->field] = static_cast<std::uint16_t>(value);
}

bool TakeNumber(const FtScalarField& field, const nlohmann::json& value,
                Ft232rFieldValues& fields) {
    if (!value.is_number_unsigned()) return false;
    const auto number = value.get<std::uint64_t>();
    if (number > FtFieldMaximum(field)) return false;
    Keep(field, static_cast<std::uint32_t>(number), fields);
    return true;
}

}  // namespace

bool ReadOldFieldBytes(std::string_view bytes, std::size_t& at, Ft232rFieldValues& fields) {
    for (const FtScalarField& field : FtScalarFields()) {
        const std::size_t width = WidthOf(field);
        if (bytes.size() - at < width) return false;
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < width; ++byte)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + byte]))
                     << (8 * byte);
        Keep(field, value, fields);
        at += width;
    }
    return true;
}

bool ReadOldFieldsJson(const nlohmann::json& object, Ft232rFieldValues& fields) {
    for (const FtScalarField& field : FtScalarFields()) {
        const auto found = object.find(std::string(field.name));
        if (found == object.end() || !TakeNumber(field, *found, fields)) return false;
    }
    return true;
}

bool TakeOldFieldChange(const std::string& name, const nlohmann::json& value,
                        Ft232rFieldValues& fields) {
    const FtScalarField* field = FindFtScalarField(name);
    return field != nullptr && TakeNumber(*field, value, fields);
}
