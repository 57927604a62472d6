#include "DeviceListCells.h"

#include <optional>

#include "DeviceIdentification.h"
#include "UserTexts.h"

ListRow DeviceListRow(const ScannedConverter& converter, const IAnsiCodec& codec) {
    ListRow row;
    row[kColumnPort] = PortCell(converter);
    row[kColumnType] = TypeCell(converter);
    row[kColumnRequiredDescription] = RequiredDescriptionCell(converter, codec);
    if (converter.record) {
        row[kColumnDescription] = codec.Decode(converter.record->description);
        row[kColumnSerial] = codec.Decode(converter.record->serialNumber);
    }
    return row;
}

std::wstring PortCell(const ScannedConverter& converter) {
    const auto index = static_cast<std::uint32_t>(converter.row);
    // A converter whose record could not be read keeps its port for the restore, not the list.
    if (!converter.record || !converter.portAnswered) return PortUnknownText(index);
    return converter.port.IsEmpty() ? std::wstring(kTextNoPortFound)
                                    : PortText(index, converter.port);
}

std::wstring TypeCell(const ScannedConverter& converter) {
    if (converter.kindSource == KindSource::NotAsked) return {};
    return NumberText(static_cast<std::int32_t>(converter.typeCode));
}

std::wstring RequiredDescriptionCell(const ScannedConverter& converter, const IAnsiCodec& codec) {
    if (converter.kindSource == KindSource::NotAsked) return {};
    return codec.Decode(RequiredDescription(converter.typeCode));
}

std::wstring PortUnknownText(std::uint32_t index) {
    return std::to_wstring(index) + L" Port: x";
}

std::wstring PortText(std::uint32_t index, const PortName& port) {
    const std::optional<std::int32_t> number = port.ComNumber();
    return std::to_wstring(index) + L" Port: " +
           (number ? std::to_wstring(*number) : port.WideText());
}

std::wstring NumberText(std::int32_t number) {
    return std::to_wstring(number);
}
