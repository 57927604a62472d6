/*
 * Measures strings against the room in an FT232R EEPROM and moves them through fixed-size
 * character buffers. Lengths are counted in bytes without the terminating zero. Reading refuses a
 * null or unterminated buffer, while both writers leave a null or zero-sized one alone.
 */
#include "EepromStrings.h"

#include <algorithm>
#include <cstring>

EepromStringsVerdict CheckFt232rStrings(std::string_view manufacturer, std::string_view description,
                                        std::string_view serialNumber) {
    if (serialNumber.size() > kFt232rMaxSerialNumber) {
        return EepromStringsVerdict::SerialNumberTooLong;
    }
    if (manufacturer.size() + description.size() > kFt232rMaxManufacturerAndDescription) {
        return EepromStringsVerdict::ManufacturerAndDescriptionTooLong;
    }
    // Strings can pass both tests above and still fail here: 35 characters of manufacturer and
    // description plus 16 of serial number make 51, over 46.
    if (manufacturer.size() + description.size() + serialNumber.size() > kFt232rMaxAllStrings) {
        return EepromStringsVerdict::AllStringsTooLong;
    }
    return EepromStringsVerdict::Fits;
}

std::optional<std::string> ReadBoundedString(const char* buffer, std::size_t capacity) {
    if (buffer == nullptr) return std::nullopt;
    // The search stops at `capacity`, so bytes behind the buffer are not read even when no zero is
    // found.
    const void* terminator = std::memchr(buffer, 0, capacity);
    if (terminator == nullptr) return std::nullopt;
    return std::string(buffer, static_cast<const char*>(terminator));
}

void WriteFullString(std::string_view text, char* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    std::memset(buffer, 0, capacity);
    std::memcpy(buffer, text.data(), std::min(text.size(), capacity));
}

void WriteBoundedString(std::string_view text, char* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    std::memset(buffer, 0, capacity);
    // The guard above keeps a capacity of 0 from wrapping round to a huge length here.
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), length);
}
