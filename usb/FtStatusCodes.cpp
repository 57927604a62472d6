/*
 * Turns a converter status number into text for people, using the value itself as the index into a
 * table of names.
 */
#include "FtStatusCodes.h"

#include <array>

namespace {

// The library's documented names, by value.
constexpr std::array<const char*, 20> kStatusNames = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
    "FT_DEVICE_LIST_NOT_READY",
};

}  // namespace

std::string FtStatusName(FtStatus status) {
    // An entry's position is its value, so one moved or left out would misname others: 12 gives
    // "FT_EEPROM_WRITE_FAILED", while 20 is past the end and gives "FT_STATUS_20".
    if (status < kStatusNames.size()) return kStatusNames[status];
    return "FT_STATUS_" + std::to_string(status);
}

std::string FtStatusText(FtStatus status) {
    return std::to_string(status) + " (" + FtStatusName(status) + ")";
}
