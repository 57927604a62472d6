/*
 * Turns an EEPROM record into a flat list of named text values and compares two such lists. A
 * record is first decoded into a snapshot; the four strings then lead the list and the scalars
 * follow in table order. Comparison relies on both lists having that same order.
 */
#include "EepromFields.h"

#include <cstdint>

namespace {

struct ScalarField {
    const wchar_t* name;
    // Takes the whole record and widens one member, so members of different integer types fit one
    // table.
    std::uint32_t (*read)(const FT_PROGRAM_DATA&);
};

// The field's name serves twice, as member and as wide text: Cbus0 yields L"Cbus0" and a function
// reading r.Cbus0. The lambda captures nothing, which lets it convert to the plain function
// pointer.
#define PELVARO_SCALAR(field)                                                                    \
    {                                                                                            \
        L## #field, [](const FT_PROGRAM_DATA& r) { return static_cast<std::uint32_t>(r.field); } \
    }

// The order here is the order of the scalars in every list FieldsOf returns.
constexpr ScalarField kScalarFields[] = {
    PELVARO_SCALAR(VendorId),      PELVARO_SCALAR(ProductId),
    PELVARO_SCALAR(MaxPower),      PELVARO_SCALAR(PnP),
    PELVARO_SCALAR(SelfPowered),   PELVARO_SCALAR(RemoteWakeup),
    PELVARO_SCALAR(UseExtOsc),     PELVARO_SCALAR(HighDriveIOs),
    PELVARO_SCALAR(EndpointSize),  PELVARO_SCALAR(PullDownEnableR),
    PELVARO_SCALAR(SerNumEnableR), PELVARO_SCALAR(InvertTXD),
    PELVARO_SCALAR(InvertRXD),     PELVARO_SCALAR(InvertRTS),
    PELVARO_SCALAR(InvertCTS),     PELVARO_SCALAR(InvertDTR),
    PELVARO_SCALAR(InvertDSR),     PELVARO_SCALAR(InvertDCD),
    PELVARO_SCALAR(InvertRI),      PELVARO_SCALAR(Cbus0),
    PELVARO_SCALAR(Cbus1),         PELVARO_SCALAR(Cbus2),
    PELVARO_SCALAR(Cbus3),         PELVARO_SCALAR(Cbus4),
    PELVARO_SCALAR(RIsD2XX),
};

#undef PELVARO_SCALAR

}  // namespace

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
    // Numbers become decimal text, so a MaxPower of 90 is listed as "90".
    for (const ScalarField& field : kScalarFields)
        fields.push_back({field.name, std::to_wstring(field.read(snapshot.fields)), false});
    return fields;
}

std::vector<FieldChange> ChangedFields(const EepromSnapshot& before, const EepromSnapshot& after) {
    const std::vector<EepromField> old = FieldsOf(before);
    const std::vector<EepromField> now = FieldsOf(after);
    std::vector<FieldChange> changes;
    // Values are paired by position, not by name; FieldsOf gives both lists the same 29 entries,
    // four strings and 25 scalars.
    for (std::size_t at = 0; at < old.size() && at < now.size(); ++at)
        if (old[at].value != now[at].value)
            changes.push_back({old[at].name, old[at].value, now[at].value});
    return changes;
}
