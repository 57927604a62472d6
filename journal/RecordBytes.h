#pragma once
// An EEPROM record as one short run of bytes, the journal's compact form of it: each of the four
// strings as a length byte and its bytes, then the FT232R's fields in the order of its field
// table, two bytes each, little-endian. The same record always gives the same bytes.
#include <optional>
#include <string>
#include <string_view>

#include "EepromRecord.h"

std::string RecordBytes(const EepromRecord& record);

// Nothing unless `bytes` is exactly one record: every length within its string's limit, no zero
// byte in a string, nothing left over.
std::optional<EepromRecord> RecordFromBytes(std::string_view bytes);

// The same for a record's bytes as formats 2 and 3 wrote them: the strings as above, then every
// scalar field of the vendor's record (OldRecordFields.h).
std::optional<EepromRecord> OldRecordFromBytes(std::string_view bytes);
