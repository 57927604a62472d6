#pragma once
// The fields of a record as formats 1 to 3 kept them: every scalar field of the vendor's D2XX
// record version 5, by its name and in its own width. Read into our record, a field of the
// FT232R's table keeps its value; the vendor's other chips' fields, which an FT232R never stored,
// are checked like the rest and then left behind.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "EepromRecord.h"

// Formats 2 and 3: the fields' bytes from `at`, little-endian each in its own width, in the order
// of the vendor's record; `at` is moved past them. False when the bytes end first.
bool ReadOldFieldBytes(std::string_view bytes, std::size_t& at, Ft232rFieldValues& fields);

// Format 1: every field by name, each there as a number in its range. False otherwise.
bool ReadOldFieldsJson(const nlohmann::json& object, Ft232rFieldValues& fields);

// Formats 2 and 3: one field of the changes a derived record was kept as. False for a name the
// vendor's record has no field of, or a value that is no number in the field's range.
bool TakeOldFieldChange(const std::string& name, const nlohmann::json& value,
                        Ft232rFieldValues& fields);
