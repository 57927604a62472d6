#include "Ft232rUsbDescriptors.h"

#include <algorithm>

#include "BenchEepromImage.h"

namespace {

using namespace ft232r_image;

std::uint8_t Low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t High(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t WordAt(const Ft232rImage& image, std::size_t offset) {
    return static_cast<std::uint16_t>(image[offset] | image[offset + 1] << 8);
}

// The string descriptor a header's pointer and length byte name, cut to the image and to whole
// UTF-16 units.
std::vector<std::uint8_t> StringDescriptorAt(const Ft232rImage& image, std::size_t header) {
    const std::size_t start = image[header] & (kFt232rImageSize - 1);
    std::size_t length = std::min<std::size_t>(image[header + 1], kFt232rImageSize - start);
    length &= ~std::size_t{1};
    if (length < 2) return {0x02, 0x03};
    std::vector<std::uint8_t> descriptor(
        image.begin() + static_cast<std::ptrdiff_t>(start),
        image.begin() + static_cast<std::ptrdiff_t>(start + length));
    descriptor[0] = static_cast<std::uint8_t>(length);
    descriptor[1] = 0x03;
    return descriptor;
}

std::string TextOf(const std::vector<std::uint8_t>& descriptor) {
    std::string text;
    for (std::size_t i = 2; i + 1 < descriptor.size(); i += 2)
        text.push_back(descriptor[i + 1] == 0 ? static_cast<char>(descriptor[i]) : '?');
    return text;
}

}  // namespace

Ft232rUsbDescriptors UsbDescriptorsOf(const Ft232rImage& image) {
    Ft232rUsbDescriptors descriptors;
    descriptors.vendorId = WordAt(image, kVendorId);
    descriptors.productId = WordAt(image, kProductId);
    // Bit 7 is always set; bits 4-0 are reserved.
    descriptors.configAttributes =
        static_cast<std::uint8_t>((image[kConfigAttributes] & 0x60) | 0x80);
    descriptors.maxPowerUnits = image[kMaxPower];
    descriptors.reportsSerial = (image[kChipConfig] & kSerialNumberEnable) != 0;

    // The chip reports USB 2.0 (full speed), whatever its EEPROM holds at 0x0C.
    const std::uint16_t usbVersion = 0x0200;
    descriptors.device = {
        // Length, type, bcdUSB; the class is the interface's; endpoint 0 takes 8 bytes.
        18, 0x01, Low(usbVersion), High(usbVersion), 0x00, 0x00, 0x00, 8,
        // Vendor, product, release.
        Low(descriptors.vendorId), High(descriptors.vendorId), Low(descriptors.productId),
        High(descriptors.productId), Low(kFt232rRelease), High(kFt232rRelease),
        // String indexes, one configuration.
        kManufacturerIndex, kProductIndex,
        descriptors.reportsSerial ? kSerialIndex : std::uint8_t{0}, 1};
    descriptors.configuration = {
        // Configuration 1: one interface, self-powered and remote wakeup as the EEPROM says.
        9, 0x02, 32, 0, 1, 1, 0, descriptors.configAttributes, descriptors.maxPowerUnits,
        // Interface 0: vendor-defined class, two endpoints, named by the product string.
        9, 0x04, 0, 0, 2, 0xFF, 0xFF, 0xFF, kProductIndex,
        // Bulk in 0x81 and bulk out 0x02, 64 bytes each.
        7, 0x05, 0x81, 0x02, 64, 0, 0,  //
        7, 0x05, 0x02, 0x02, 64, 0, 0};

    descriptors.strings[0] = {4, 0x03, 0x09, 0x04};  // English (United States)
    descriptors.strings[kManufacturerIndex] = StringDescriptorAt(image, kManufacturerString);
    descriptors.strings[kProductIndex] = StringDescriptorAt(image, kProductString);
    if (descriptors.reportsSerial)
        descriptors.strings[kSerialIndex] = StringDescriptorAt(image, kSerialString);
    descriptors.manufacturer = TextOf(descriptors.strings[kManufacturerIndex]);
    descriptors.product = TextOf(descriptors.strings[kProductIndex]);
    descriptors.serial = TextOf(descriptors.strings[kSerialIndex]);
    return descriptors;
}
