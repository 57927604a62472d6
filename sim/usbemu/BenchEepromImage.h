#pragma once
// The FT232R's internal EEPROM image of a bench converter, laid out as the chip and libftdi's
// TYPE_R code read it. Built here on its own, so that the emulator checks the program's layout
// instead of repeating it.
#include <cstdint>
#include <span>

#include "ConverterState.h"
#include "EmulatedFt232r.h"

// Byte offsets of the fields in the image.
namespace ft232r_image {
inline constexpr std::size_t kFlags = 0x00;
inline constexpr std::size_t kEndpointSize = 0x01;
inline constexpr std::size_t kVendorId = 0x02;
inline constexpr std::size_t kProductId = 0x04;
inline constexpr std::size_t kReleaseNumber = 0x06;
inline constexpr std::size_t kConfigAttributes = 0x08;
inline constexpr std::size_t kMaxPower = 0x09;
inline constexpr std::size_t kChipConfig = 0x0A;
inline constexpr std::size_t kInvert = 0x0B;
inline constexpr std::size_t kUsbVersion = 0x0C;
inline constexpr std::size_t kManufacturerString = 0x0E;
inline constexpr std::size_t kProductString = 0x10;
inline constexpr std::size_t kSerialString = 0x12;
inline constexpr std::size_t kCbus01 = 0x14;
inline constexpr std::size_t kCbus23 = 0x15;
inline constexpr std::size_t kCbus4 = 0x16;
inline constexpr std::size_t kStringsStart = 0x18;
inline constexpr std::size_t kChecksum = 0x7E;

// Flags at 0x00.
inline constexpr std::uint8_t kExternalOscillator = 0x02;
inline constexpr std::uint8_t kHighDriveIos = 0x04;
inline constexpr std::uint8_t kD2xxDriver = 0x08;  // clear: the VCP driver
// Chip configuration at 0x0A.
inline constexpr std::uint8_t kPullDownEnable = 0x04;
inline constexpr std::uint8_t kSerialNumberEnable = 0x08;
// String pointers carry the offset with this bit set.
inline constexpr std::uint8_t kStringPointerFlag = 0x80;
}  // namespace ft232r_image

// The strings go to 0x18-0x7D in the order manufacturer, description, serial number; what does
// not fit is cut, the later ones first, though each keeps at least an empty descriptor. The
// checksum is set. Unlike libftdi's ftdi_eeprom_build, nothing follows the strings (libftdi
// adds the three bytes 02 03 <not PnP> there, as FTDI's tools write them; the bench's PnP field
// has no place in an FT232R's image).
Ft232rImage Ft232rImageOf(const ConverterState& converter);

// The checksum over words 0-62 that belongs at 0x7E (little-endian).
std::uint16_t Ft232rImageChecksum(std::span<const std::uint8_t, kFt232rImageSize> image);
