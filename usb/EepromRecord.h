#pragma once
// An EEPROM record held by value, in our own terms: the four strings as the bytes before their
// terminator and the FT232R's field values in the order of its field table (Ft232rFieldTable.h).
// What the rewrite read, programmed and read back, and what the journal keeps. The vendor's
// record with its string buffers is made from it and read into it only beside the library.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Ft232rFieldTable.h"

// One value per field of the table, each as its 16 bits (the widest any of them takes).
class Ft232rFieldValues {
public:
    std::uint16_t& operator[](Ft232rField field) { return m_values[Index(field)]; }
    std::uint16_t operator[](Ft232rField field) const { return m_values[Index(field)]; }
    bool operator==(const Ft232rFieldValues&) const = default;

private:
    static std::size_t Index(Ft232rField field) { return static_cast<std::size_t>(field); }
    std::array<std::uint16_t, kFt232rFieldCount> m_values{};
};

struct EepromRecord {
    std::string manufacturer;
    std::string manufacturerId;
    std::string description;
    std::string serialNumber;
    Ft232rFieldValues fields;
};

// The most bytes a string of the record can have: what the library's buffers hold, since a string
// that fills one comes without a terminator. Capture, programming and the journal all hold to
// these.
struct EepromStringLimits {
    static constexpr std::size_t kManufacturer = 32;
    static constexpr std::size_t kManufacturerId = 16;
    static constexpr std::size_t kDescription = 64;
    static constexpr std::size_t kSerialNumber = 16;
};

// Whether every string fits its limit (EepromStringLimits) and holds no zero byte: a record that
// can be programmed as it stands.
bool FitsEepromStrings(const EepromRecord& record);

// The names of the fields whose values differ: the four strings byte for byte ("Manufacturer",
// "ManufacturerId", "Description", "SerialNumber"), then every compared FT232R field by its name
// (IsComparedField).
std::vector<std::string> DifferingFields(const EepromRecord& expected, const EepromRecord& actual);
