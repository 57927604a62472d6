#pragma once
// The USB descriptors an FT232R presents, taken from its EEPROM image at power-up: ids, power
// and the three strings come from the image, the rest is the chip's own.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "EmulatedFt232r.h"

inline constexpr std::uint16_t kFt232rRelease = 0x0600;
inline constexpr std::uint8_t kManufacturerIndex = 1;
inline constexpr std::uint8_t kProductIndex = 2;
inline constexpr std::uint8_t kSerialIndex = 3;

struct Ft232rUsbDescriptors {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t configAttributes = 0;
    std::uint8_t maxPowerUnits = 0;  // 2 mA each
    bool reportsSerial = false;
    std::vector<std::uint8_t> device;         // 18 bytes
    std::vector<std::uint8_t> configuration;  // configuration, interface, two bulk endpoints
    // Index 0 the language list, 1-3 manufacturer, product, serial number (empty when the
    // chip reports none).
    std::array<std::vector<std::uint8_t>, 4> strings;
    // The three strings as 8-bit text (a character above 0xFF reads as '?'), as sysfs shows them.
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// The image may hold anything (the program under test writes it): string pointers and lengths
// are kept within the 128 bytes.
Ft232rUsbDescriptors UsbDescriptorsOf(const Ft232rImage& image);
