#include "RecordBytes.h"

#include <algorithm>
#include <array>

#include "OldRecordFields.h"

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

constexpr std::size_t kFieldWidth = 2;

bool ReadStrings(std::string_view bytes, std::size_t& at, EepromRecord& record) {
    for (const StringSlot& slot : kStrings) {
        if (at >= bytes.size()) return false;
        const auto length = static_cast<unsigned char>(bytes[at++]);
        if (length > slot.limit || bytes.size() - at < length) return false;
        const std::string_view text = bytes.substr(at, length);
        if (text.find('\0') != std::string_view::npos) return false;
        record.*slot.member = std::string(text);
        at += length;
    }
    return true;
}

bool ReadFields(std::string_view bytes, std::size_t& at, Ft232rFieldValues& fields) {
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        if (bytes.size() - at < kFieldWidth) return false;
        fields[row.field] = static_cast<std::uint16_t>(
            static_cast<unsigned char>(bytes[at]) |
            (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8));
        at += kFieldWidth;
    }
    return true;
}

using FieldReader = bool (*)(std::string_view, std::size_t&, Ft232rFieldValues&);

std::optional<EepromRecord> ReadRecord(std::string_view bytes, FieldReader readFields) {
    EepromRecord record;
    std::size_t at = 0;
    if (!ReadStrings(bytes, at, record) || !readFields(bytes, at, record.fields) ||
        at != bytes.size())
        return std::nullopt;
    return record;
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
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        const std::uint16_t value = record.fields[row.field];
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}

std::optional<EepromRecord> RecordFromBytes(std::string_view bytes) {
    return ReadRecord(bytes, ReadFields);
}

std::optional<EepromRecord> OldRecordFromBytes(std::string_view bytes) {
    return ReadRecord(bytes, ReadOldFieldBytes);
}
