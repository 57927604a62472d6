#pragma once
// An EEPROM record as one short run of bytes, the journal's compact form of it: each of the four
// strings as a length byte and its bytes, then every scalar field in table order, little-endian
// in its own width. The same record always gives the same bytes.
#include <optional>
#include <string>
#include <string_view>

#include "EepromRecord.h"

std::string RecordBytes(const EepromRecord& record);

// Nothing unless `bytes` is exactly one record: every length within its string's limit, no zero
// byte in a string, nothing left over.
std::optional<EepromRecord> RecordFromBytes(std::string_view bytes);
