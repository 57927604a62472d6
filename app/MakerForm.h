#pragma once
// The maker's form: the record a converter in front of one of the maker's devices must hold. The
// manufacturer strings, the description the device kind requires, the serial number's "QV"
// prefix and the FT232R configuration values of kFt232rFieldTable's maker column; everything
// else stays as read.
#include <optional>
#include <string_view>

#include "EepromRecord.h"

// The record `read` in the maker's form with `description` (8-bit, at most
// EepromStringLimits::kDescription - 1 bytes); nothing when `read` cannot be programmed as it
// stands or the description does not fit.
std::optional<EepromRecord> MakerFormOf(const EepromRecord& read, std::string_view description);
