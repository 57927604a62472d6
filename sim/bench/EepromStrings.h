#pragma once
// The EEPROM strings as they cross the library boundary: bounded reads and writes of the caller's
// buffers, and what an FT232R EEPROM has room for.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Room in an FT232R EEPROM, as the vendor documents it for FT_EE_Program.
inline constexpr std::size_t kFt232rMaxManufacturerAndDescription = 40;
inline constexpr std::size_t kFt232rMaxSerialNumber = 16;
inline constexpr std::size_t kFt232rMaxAllStrings = 46;

enum class EepromStringsVerdict {
    Fits,
    SerialNumberTooLong,
    ManufacturerAndDescriptionTooLong,
    AllStringsTooLong,
};

EepromStringsVerdict CheckFt232rStrings(std::string_view manufacturer, std::string_view description,
                                        std::string_view serialNumber);

// The text before the first zero within `capacity` bytes; nothing when the buffer holds no zero,
// because then the caller's own idea of the string has no end either.
std::optional<std::string> ReadBoundedString(const char* buffer, std::size_t capacity);

// Zero-fills all `capacity` bytes, then copies at most capacity - 1 bytes of `text`, so the
// buffer always ends in a zero.
void WriteBoundedString(std::string_view text, char* buffer, std::size_t capacity);

// As the vendor's library fills a caller's buffer: zero-fills all `capacity` bytes, then copies
// at most `capacity` bytes of `text`; a text that fills the buffer has no zero in it.
void WriteFullString(std::string_view text, char* buffer, std::size_t capacity);
