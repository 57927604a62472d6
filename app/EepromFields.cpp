/*
 * Turns EEPROM records into named text values and finds where two of them differ. SnapshotOfRecord
 * decodes the strings, FieldsOf lists a snapshot in a fixed order, and ChangedFields pairs two
 * such lists by position.
 */
#include "EepromFields.h"

#include "Ft232rFieldTable.h"

EepromSnapshot SnapshotOfRecord(const IAnsiCodec& codec, const EepromRecord& record) {
    EepromSnapshot snapshot;
    snapshot.manufacturer = codec.Decode(record.manufacturer);
    snapshot.manufacturerId = codec.Decode(record.manufacturerId);
    snapshot.description = codec.Decode(record.description);
    snapshot.serialNumber = codec.Decode(record.serialNumber);
    snapshot.fields = record.fields;
    return snapshot;
}

std::vector<EepromField> FieldsOf(const EepromSnapshot& snapshot) {
    std::vector<EepromField> fields = {
        {L"Manufacturer", snapshot.manufacturer, true},
        {L"ManufacturerId", snapshot.manufacturerId, true},
        {L"Description", snapshot.description, true},
        {L"SerialNumber", snapshot.serialNumber, true},
    };
    // Names are widened character by character, which is right only for ASCII names.
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        if (IsComparedField(row))
            fields.push_back({std::wstring(row.name.begin(), row.name.end()),
                              std::to_wstring(snapshot.fields[row.field]), false});
    return fields;
}

std::vector<FieldChange> ChangedFields(const EepromSnapshot& before, const EepromSnapshot& after) {
    const std::vector<EepromField> old = FieldsOf(before);
    const std::vector<EepromField> now = FieldsOf(after);
    std::vector<FieldChange> changes;
    // Equal positions mean the same field, as both lists come from FieldsOf. Values are compared
    // as text: 90 against 100 yields one change, equal snapshots an empty list.
    for (std::size_t at = 0; at < old.size() && at < now.size(); ++at)
        if (old[at].value != now[at].value)
            changes.push_back({old[at].name, old[at].value, now[at].value});
    return changes;
}
