/*
 * Builds the EEPROM image in three steps that depend on their order: the fixed fields, then the
 * three strings packed one after another, and last the checksum over all of it. Multi-byte values
 * are stored low byte first. Unset bytes stay zero, so equal converters give equal images.
 */
#include "BenchEepromImage.h"

#include <algorithm>
#include <string>

namespace {

using namespace ft232r_image;

void PutWord(Ft232rImage& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t Bit(bool set, std::uint8_t bit) {
    return set ? bit : std::uint8_t{0};
}

std::uint8_t Nibble(std::uint8_t value) {
    return static_cast<std::uint8_t>(value & 0x0F);
}

// Writes `text` as a USB string descriptor (length, 0x03, UTF-16LE) at `next` and points the
// header's pointer and length bytes at it. Each 8-bit character is the code point of that byte.
// `later` strings still to come keep room for an empty descriptor each.
void PutString(Ft232rImage& image, std::size_t header, const std::string& text, std::size_t later,
               std::size_t& next) {
    // The caller must leave room for at least 2 here, or the subtraction below wraps around;
    // reserving 2 bytes per later string ensures that. A long manufacturer at 0x18 gets 126 - 24 -
    // 4 = 98 bytes, so 48 characters. The next string then starts at 122 with room for 2, an empty
    // descriptor, and the last one at 124 likewise, ending exactly at the checksum.
    const std::size_t room = kChecksum - next - 2 * later;
    const std::size_t characters = std::min(text.size(), (room - 2) / 2);
    const std::size_t length = 2 + 2 * characters;
    // Offsets stay below 0x7E, so the flag bit never collides with the offset: 0x18 is stored as
    // 0x98.
    image[header] = static_cast<std::uint8_t>(next | kStringPointerFlag);
    image[header + 1] = static_cast<std::uint8_t>(length);
    image[next] = static_cast<std::uint8_t>(length);
    image[next + 1] = 0x03;
    for (std::size_t i = 0; i < characters; ++i) {
        // The cast keeps characters above 0x7F from being sign-extended: 0xE4 becomes the code
        // point 0x00E4.
        image[next + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        image[next + 3 + 2 * i] = 0;
    }
    next += length;
}

}  // namespace

Ft232rImage Ft232rImageOf(const ConverterState& converter) {
    const FT_PROGRAM_DATA& record = converter.eeprom;
    Ft232rImage image{};

    image[kFlags] = static_cast<std::uint8_t>(Bit(record.UseExtOsc != 0, kExternalOscillator) |
                                              Bit(record.HighDriveIOs != 0, kHighDriveIos) |
                                              Bit(record.RIsD2XX != 0, kD2xxDriver));
    image[kEndpointSize] = record.EndpointSize;
    PutWord(image, kVendorId, record.VendorId);
    PutWord(image, kProductId, record.ProductId);
    // The FT232R's device release; libftdi tells the chip type by it.
    PutWord(image, kReleaseNumber, 0x0600);
    // USB requires bit 7 of the configuration attributes to be set.
    image[kConfigAttributes] = static_cast<std::uint8_t>(0x80 | Bit(record.SelfPowered != 0, 0x40) |
                                                         Bit(record.RemoteWakeup != 0, 0x20));
    // USB counts this field in units of 2 mA: 90 mA is stored as 45. Values above 510 mA are
    // capped at 0xFF.
    image[kMaxPower] = static_cast<std::uint8_t>(std::min<unsigned>(record.MaxPower / 2, 0xFF));
    image[kChipConfig] =
        static_cast<std::uint8_t>(Bit(record.PullDownEnableR != 0, kPullDownEnable) |
                                  Bit(record.SerNumEnableR != 0, kSerialNumberEnable));
    image[kInvert] = static_cast<std::uint8_t>(
        Bit(record.InvertTXD != 0, 0x01) | Bit(record.InvertRXD != 0, 0x02) |
        Bit(record.InvertRTS != 0, 0x04) | Bit(record.InvertCTS != 0, 0x08) |
        Bit(record.InvertDTR != 0, 0x10) | Bit(record.InvertDSR != 0, 0x20) |
        Bit(record.InvertDCD != 0, 0x40) | Bit(record.InvertRI != 0, 0x80));
    PutWord(image, kUsbVersion, record.USBVersion);
    // Two pins share a byte, the lower-numbered one in the low nibble: Cbus0 = 3 and Cbus1 = 2
    // give 0x23. Values above 15 lose their upper bits.
    image[kCbus01] = static_cast<std::uint8_t>(Nibble(record.Cbus0) | Nibble(record.Cbus1) << 4);
    image[kCbus23] = static_cast<std::uint8_t>(Nibble(record.Cbus2) | Nibble(record.Cbus3) << 4);
    image[kCbus4] = Nibble(record.Cbus4);

    // `next` carries the free offset from one string to the following; the third argument counts
    // the strings still to come and must match the order of the calls.
    std::size_t next = kStringsStart;
    PutString(image, kManufacturerString, converter.manufacturer, 2, next);
    PutString(image, kProductString, converter.description, 1, next);
    PutString(image, kSerialString, converter.serialNumber, 0, next);

    // Must come last, since any byte changed afterwards would make the checksum wrong.
    PutWord(image, kChecksum, Ft232rImageChecksum(image));
    return image;
}

std::uint16_t Ft232rImageChecksum(std::span<const std::uint8_t, kFt232rImageSize> image) {
    std::uint16_t checksum = 0xAAAA;
    for (std::size_t word = 0; word < kChecksum / 2; ++word) {
        const auto value = static_cast<std::uint16_t>(image[2 * word] | image[2 * word + 1] << 8);
        checksum = static_cast<std::uint16_t>(checksum ^ value);
        // Rotates left by one, so the top bit returns at the bottom: a first word of 0x4000 gives
        // 0xAAAA ^ 0x4000 = 0xEAAA, which becomes 0xD555.
        checksum = static_cast<std::uint16_t>(checksum << 1 | checksum >> 15);
    }
    return checksum;
}
