#pragma once
// The maker's form: the record a converter in front of one of the maker's devices must hold. The
// manufacturer strings, the description the device kind requires, the serial number's "QV"
// prefix and the FT232R configuration values; everything else stays as read.
#include <optional>
#include <string_view>

#include "EepromRecord.h"
#include "FtProgramData.h"

// Zeroes the manufacturer, manufacturer-id and description buffers; the serial number stays.
void ClearMakerStrings(FtProgramStrings& strings);

// The maker's form, applied to a record just read and cleared: the strings into `strings` (the
// record is pointed at them again) and the FT232R configuration values. `description` is the
// required description's 8-bit form, at most FtProgramStrings::kDescriptionSize - 1 bytes.
void ApplyMakerForm(FT_PROGRAM_DATA& record, FtProgramStrings& strings,
                    std::string_view description);

// The record `read` in the maker's form with `description`; nothing when `read` cannot be
// programmed as it stands or the description does not fit.
std::optional<EepromRecord> MakerFormOf(const EepromRecord& read, std::string_view description);
