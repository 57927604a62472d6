#pragma once
// The EEPROM values the console report, the journal window and its CSV export show field by
// field: the four strings and the compared fields of an FT232R (the chip of the converters), each
// by its name in the field table.
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "EepromRecord.h"

// An EEPROM record as the report shows it: the four strings as text, the fields as they were.
struct EepromSnapshot {
    std::wstring manufacturer;
    std::wstring manufacturerId;
    std::wstring description;
    std::wstring serialNumber;
    Ft232rFieldValues fields;
};

// The record with its strings decoded by `codec`.
EepromSnapshot SnapshotOfRecord(const IAnsiCodec& codec, const EepromRecord& record);

struct EepromField {
    std::wstring name;
    std::wstring value;  // strings as text, numbers in decimal
    bool isText = false;
};

std::vector<EepromField> FieldsOf(const EepromSnapshot& snapshot);

struct FieldChange {
    std::wstring name;
    std::wstring before;
    std::wstring after;
};

// The fields whose value differs between the two records, in the order of FieldsOf.
std::vector<FieldChange> ChangedFields(const EepromSnapshot& before, const EepromSnapshot& after);
