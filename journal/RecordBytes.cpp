/*
 * Packs an EEPROM record into a run of bytes and unpacks it by the same walk: kStrings first, then
 * FtScalarFields(). The run holds no names, widths or version, so the order of both tables and the
 * width of each field are the layout itself. Reordering them, adding a field or moving a maximum
 * across a width boundary makes bytes already in a journal unreadable or gives them another
 * meaning.
 */
#include "RecordBytes.h"

#include <algorithm>
#include <array>

#include "FtScalarFields.h"

namespace {

struct StringSlot {
    std::string EepromRecord::*member;
    std::size_t limit;
};
constexpr std::array kStrings{
    StringSlot{&EepromRecord::manufacturer, EepromStringLimits::kManufacturer},
    StringSlot{&EepromRecord::manufacturerId, EepromStringLimits::kManufacturerId},
    StringSlot{&EepromRecord::description, EepromStringLimits::kDescription},
    StringSlot{&EepromRecord::serialNumber, EepromStringLimits::kSerialNumber},
};

// The width follows from the field's maximum, not from its current value: 255 takes one byte, 256
// two and 65536 four.
std::size_t WidthOf(const FtScalarField& field) {
    const std::uint32_t maximum = FtFieldMaximum(field);
    return maximum <= 0xFF ? 1 : maximum <= 0xFFFF ? 2 : 4;
}

}  // namespace

std::string RecordBytes(const EepromRecord& record) {
    std::string bytes;
    for (const StringSlot& slot : kStrings) {
        const std::string& text = record.*slot.member;
        // Longer strings never reach a record (capture and the reader hold to the limits); cut
        // here all the same, so the length byte always tells the truth.
        const std::size_t length = std::min(text.size(), slot.limit);
        bytes.push_back(static_cast<char>(length));
        bytes.append(text, 0, length);
    }
    for (const FtScalarField& field : FtScalarFields()) {
        const std::uint32_t value = ReadFtField(record.fields, field);
        // Low byte first: 0x1234 in a field two bytes wide is stored as 34 12.
        for (std::size_t at = 0; at < WidthOf(field); ++at)
            bytes.push_back(static_cast<char>((value >> (8 * at)) & 0xFF));
    }
    return bytes;
}

std::optional<EepromRecord> RecordFromBytes(std::string_view bytes) {
    EepromRecord record;
    std::size_t at = 0;
    for (const StringSlot& slot : kStrings) {
        if (at >= bytes.size()) return std::nullopt;
        const auto length = static_cast<unsigned char>(bytes[at++]);
        // `at` does not pass the end, so the subtraction can't wrap around, and a length pointing
        // beyond the bytes is caught before substr would quietly shorten it.
        if (length > slot.limit || bytes.size() - at < length) return std::nullopt;
        const std::string_view text = bytes.substr(at, length);
        if (text.find('\0') != std::string_view::npos) return std::nullopt;
        record.*slot.member = std::string(text);
        at += length;
    }
    for (const FtScalarField& field : FtScalarFields()) {
        const std::size_t width = WidthOf(field);
        if (bytes.size() - at < width) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < width; ++byte)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + byte]))
                     << (8 * byte);
        WriteFtField(record.fields, field, value);
        at += width;
    }
    // Bytes left over mean the run does not match this layout, so the fields read so far can't be
    // relied on.
    if (at != bytes.size()) return std::nullopt;
    return record;
}
