/*
 * Holds the name tables for operations and EEPROM fields, the rule for fields that survive
 * programming, and the factory record that a new ConverterState starts with. Strings are reached
 * through a table of member pointers and scalar fields through FtScalarFields, so listing names,
 * checking a name and restoring values all follow the same two sources.
 */
#include "ConverterState.h"

#include <array>
#include <utility>

namespace {
// Both lookups search this table, so a new operation needs one entry here and the array size
// raised with it.
constexpr std::array<std::pair<ConverterOperation, std::string_view>, 5> kOperationNames{{
    {ConverterOperation::Open, "open"},
    {ConverterOperation::Read, "read"},
    {ConverterOperation::Program, "program"},
    {ConverterOperation::Close, "close"},
    {ConverterOperation::ComPort, "comPort"},
}};
}  // namespace

std::string_view ConverterOperationName(ConverterOperation operation) {
    for (const auto& [candidate, name] : kOperationNames) {
        if (candidate == operation) return name;
    }
    // An operation without an entry gives an empty view instead of failing.
    return {};
}

std::optional<ConverterOperation> ConverterOperationFromName(std::string_view name) {
    for (const auto& [operation, candidate] : kOperationNames) {
        if (candidate == name) return operation;
    }
    return std::nullopt;
}

namespace {

struct KeptString {
    const char* name;
    // Pointing at the member rather than at a value lets one entry address the same string in two
    // different states.
    std::string ConverterState::*member;
};
const KeptString kKeptStrings[] = {
    {"Manufacturer", &ConverterState::manufacturer},
    {"ManufacturerId", &ConverterState::manufacturerId},
    {"Description", &ConverterState::description},
    {"SerialNumber", &ConverterState::serialNumber},
};

}  // namespace

std::vector<std::string> KeepableFieldNames() {
    std::vector<std::string> names;
    for (const KeptString& kept : kKeptStrings) names.emplace_back(kept.name);
    for (const FtScalarField& field : FtScalarFields()) names.emplace_back(field.name);
    return names;
}

bool IsKeepableFieldName(std::string_view name) {
    for (const KeptString& kept : kKeptStrings)
        if (name == kept.name) return true;
    // Names match exactly, including case: "SerialNumber" is accepted, "serialNumber" is not one
    // of the strings.
    return FindFtScalarField(name) != nullptr;
}

// The set of kept names is read from `before`, which must be a copy taken ahead of the programming
// call. With "Description" kept, a change from "A" to "B" ends as "A" again, while the other
// fields keep their new values.
void KeepFieldsOnProgram(const ConverterState& before, ConverterState& state) {
    for (const KeptString& kept : kKeptStrings)
        if (before.keptOnProgram.count(kept.name) != 0) state.*kept.member = before.*kept.member;
    for (const FtScalarField& field : FtScalarFields())
        if (before.keptOnProgram.count(std::string(field.name)) != 0)
            WriteFtField(state.eeprom, field, ReadFtField(before.eeprom, field));
}

FT_PROGRAM_DATA Ft232rDefaultRecord() {
    // Zeroes everything not set below, so the string pointers are null and CheckCallerRecord would
    // refuse this record as a caller's.
    FT_PROGRAM_DATA record{};
    record.VendorId = 0x0403;
    record.ProductId = 0x6001;
    record.MaxPower = 90;
    record.PnP = 1;
    record.USBVersion = 0x0200;
    record.SerNumEnableR = 1;
    record.EndpointSize = 64;
    // Factory CBUS functions: TX LED, RX LED, TX enable, power-on, sleep.
    record.Cbus0 = 3;
    record.Cbus1 = 2;
    record.Cbus2 = 0;
    record.Cbus3 = 1;
    record.Cbus4 = 5;
    return record;
}
