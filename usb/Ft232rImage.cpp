#include "Ft232rImage.h"

#include <algorithm>
#include <string_view>

#include "FtScalarFields.h"

namespace {

// Byte offsets of the chip's layout.
constexpr std::size_t kFlags = 0x00;  // external oscillator, high-drive IOs, D2XX driver
constexpr std::size_t kEndpointSize = 0x01;
constexpr std::size_t kVendorId = 0x02;
constexpr std::size_t kProductId = 0x04;
constexpr std::size_t kAttributes = 0x08;  // self powered, remote wake-up
constexpr std::size_t kMaxPower = 0x09;    // in units of 2 mA
constexpr std::size_t kChipConfig = 0x0A;  // pull-downs in suspend, serial number enabled
constexpr std::size_t kInversions = 0x0B;
constexpr std::size_t kStringPointers = 0x0E;  // offset|0x80 and byte length, three times
constexpr std::size_t kCbus01 = 0x14;
constexpr std::size_t kCbus23 = 0x15;
constexpr std::size_t kCbus4 = 0x16;
constexpr std::size_t kFirstString = 0x18;
constexpr std::size_t kChecksum = kFt232rEepromBytes - 2;

constexpr std::uint8_t kUseExtOsc = 0x02;
constexpr std::uint8_t kHighDriveIOs = 0x04;
constexpr std::uint8_t kD2xxDriver = 0x08;
constexpr std::uint8_t kSelfPowered = 0x40;
constexpr std::uint8_t kRemoteWakeup = 0x20;
constexpr std::uint8_t kPullDownEnable = 0x04;
constexpr std::uint8_t kSerNumEnable = 0x08;
constexpr std::uint8_t kStringDescriptorType = 0x03;
constexpr std::uint8_t kPointerFlag = 0x80;

// The bits of each byte that hold a named field; a write may change only these.
struct NamedBits {
    std::size_t offset;
    std::uint8_t mask;
};
constexpr NamedBits kNamedBits[] = {
    {kFlags, kUseExtOsc | kHighDriveIOs | kD2xxDriver},
    {kEndpointSize, 0xFF},
    {kVendorId, 0xFF},
    {kVendorId + 1, 0xFF},
    {kProductId, 0xFF},
    {kProductId + 1, 0xFF},
    {kAttributes, kSelfPowered | kRemoteWakeup},
    {kMaxPower, 0xFF},
    {kChipConfig, kPullDownEnable | kSerNumEnable},
    {kInversions, 0xFF},
    {kCbus01, 0xFF},
    {kCbus23, 0xFF},
    {kCbus4, 0x0F},
};

// The three strings in the order of their pointers.
enum StringSlot { kManufacturerSlot, kDescriptionSlot, kSerialSlot, kSlotCount };
constexpr std::size_t kSlotLimits[kSlotCount] = {EepromStringLimits::kManufacturer,
                                                 EepromStringLimits::kDescription,
                                                 EepromStringLimits::kSerialNumber};

struct Extent {
    std::size_t offset = 0;
    std::size_t size = 0;  // the descriptor's bytes, header included; 0: no string
};

std::uint16_t Word(const Ft232rImage& image, std::size_t offset) {
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void PutWord(Ft232rImage& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

Extent ExtentOf(const Ft232rImage& image, StringSlot slot) {
    const std::size_t pointer = kStringPointers + 2 * static_cast<std::size_t>(slot);
    return Extent{static_cast<std::size_t>(image[pointer] & ~kPointerFlag), image[pointer + 1]};
}

// The descriptor must lie before the checksum, carry its own length and type, and hold whole
// 16-bit characters: the bytes come from a chip and are not trusted.
bool StringFault(StringSlot slot, Ft232rImageFault fault, Ft232rImageProblem& problem) {
    problem = Ft232rImageProblem{};
    problem.fault = fault;
    problem.string = static_cast<Ft232rString>(slot);
    return false;
}

bool ReadString(const Ft232rImage& image, StringSlot slot, std::string& text,
                Ft232rImageProblem& problem) {
    text.clear();
    const Extent extent = ExtentOf(image, slot);
    if (extent.size == 0) return true;
    if (extent.size < 2 || extent.size % 2 != 0 || extent.offset < kFirstString ||
        extent.offset + extent.size > kChecksum)
        return StringFault(slot, Ft232rImageFault::StringOutsideImage, problem);
    if (image[extent.offset] != extent.size || image[extent.offset + 1] != kStringDescriptorType)
        return StringFault(slot, Ft232rImageFault::NotAStringDescriptor, problem);
    for (std::size_t at = extent.offset + 2; at < extent.offset + extent.size; at += 2) {
        const std::uint16_t character = Word(image, at);
        if (character == 0 || character > 0xFF)
            return StringFault(slot, Ft232rImageFault::CharacterNotWritable, problem);
        text.push_back(static_cast<char>(character));
    }
    if (text.size() > kSlotLimits[slot])
        return StringFault(slot, Ft232rImageFault::StringTooLong, problem);
    return true;
}

void SetBits(std::uint8_t& byte, std::uint8_t mask, bool on) {
    byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

void WriteFields(Ft232rImage& image, const FT_PROGRAM_DATA& fields) {
    SetBits(image[kFlags], kUseExtOsc, fields.UseExtOsc != 0);
    SetBits(image[kFlags], kHighDriveIOs, fields.HighDriveIOs != 0);
    SetBits(image[kFlags], kD2xxDriver, fields.RIsD2XX != 0);
    image[kEndpointSize] = fields.EndpointSize;
    PutWord(image, kVendorId, fields.VendorId);
    PutWord(image, kProductId, fields.ProductId);
    SetBits(image[kAttributes], kSelfPowered, fields.SelfPowered != 0);
    SetBits(image[kAttributes], kRemoteWakeup, fields.RemoteWakeup != 0);
    image[kMaxPower] = static_cast<std::uint8_t>(std::min<unsigned>(fields.MaxPower / 2, 0xFF));
    SetBits(image[kChipConfig], kPullDownEnable, fields.PullDownEnableR != 0);
    SetBits(image[kChipConfig], kSerNumEnable, fields.SerNumEnableR != 0);
    const std::uint8_t inversions[] = {fields.InvertTXD, fields.InvertRXD, fields.InvertRTS,
                                       fields.InvertCTS, fields.InvertDTR, fields.InvertDSR,
                                       fields.InvertDCD, fields.InvertRI};
    for (std::size_t bit = 0; bit < 8; ++bit)
        SetBits(image[kInversions], static_cast<std::uint8_t>(1u << bit), inversions[bit] != 0);
    image[kCbus01] = static_cast<std::uint8_t>((fields.Cbus0 & 0x0F) | (fields.Cbus1 << 4));
    image[kCbus23] = static_cast<std::uint8_t>((fields.Cbus2 & 0x0F) | (fields.Cbus3 << 4));
    image[kCbus4] = static_cast<std::uint8_t>((image[kCbus4] & 0xF0) | (fields.Cbus4 & 0x0F));
}

void ReadFields(const Ft232rImage& image, FT_PROGRAM_DATA& fields) {
    fields.UseExtOsc = (image[kFlags] & kUseExtOsc) != 0;
    fields.HighDriveIOs = (image[kFlags] & kHighDriveIOs) != 0;
    fields.RIsD2XX = (image[kFlags] & kD2xxDriver) != 0;
    fields.EndpointSize = image[kEndpointSize];
    fields.VendorId = Word(image, kVendorId);
    fields.ProductId = Word(image, kProductId);
    fields.SelfPowered = (image[kAttributes] & kSelfPowered) != 0;
    fields.RemoteWakeup = (image[kAttributes] & kRemoteWakeup) != 0;
    fields.MaxPower = static_cast<std::uint16_t>(image[kMaxPower] * 2);
    fields.PnP = 1;
    fields.USBVersion = Word(image, 0x0C);
    fields.PullDownEnableR = (image[kChipConfig] & kPullDownEnable) != 0;
    fields.SerNumEnableR = (image[kChipConfig] & kSerNumEnable) != 0;
    std::uint8_t* inversions[] = {&fields.InvertTXD, &fields.InvertRXD, &fields.InvertRTS,
                                  &fields.InvertCTS, &fields.InvertDTR, &fields.InvertDSR,
                                  &fields.InvertDCD, &fields.InvertRI};
    for (std::size_t bit = 0; bit < 8; ++bit) *inversions[bit] = (image[kInversions] >> bit) & 1;
    fields.Cbus0 = image[kCbus01] & 0x0F;
    fields.Cbus1 = image[kCbus01] >> 4;
    fields.Cbus2 = image[kCbus23] & 0x0F;
    fields.Cbus3 = image[kCbus23] >> 4;
    fields.Cbus4 = image[kCbus4] & 0x0F;
}

std::string ManufacturerIdOf(const std::string& serialNumber) {
    return serialNumber.substr(0, std::min<std::size_t>(2, serialNumber.size()));
}

}  // namespace

std::uint16_t Ft232rChecksum(const Ft232rImage& image) {
    std::uint16_t checksum = 0xAAAA;
    for (std::size_t offset = 0; offset < kChecksum; offset += 2) {
        checksum = static_cast<std::uint16_t>(checksum ^ Word(image, offset));
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

bool Ft232rChecksumHolds(const Ft232rImage& image) {
    return Word(image, kChecksum) == Ft232rChecksum(image);
}

std::optional<EepromRecord> DecodeFt232rImage(const Ft232rImage& image,
                                              Ft232rImageProblem& problem) {
    if (!Ft232rChecksumHolds(image)) {
        problem = Ft232rImageProblem{};
        problem.fault = Ft232rImageFault::ChecksumWrong;
        problem.checksumRead = Word(image, kChecksum);
        problem.checksumComputed = Ft232rChecksum(image);
        return std::nullopt;
    }
    EepromRecord record;
    if (!ReadString(image, kManufacturerSlot, record.manufacturer, problem) ||
        !ReadString(image, kDescriptionSlot, record.description, problem) ||
        !ReadString(image, kSerialSlot, record.serialNumber, problem))
        return std::nullopt;
    record.manufacturerId = ManufacturerIdOf(record.serialNumber);
    ReadFields(image, record.fields);
    return record;
}

namespace {

std::optional<Ft232rImage> Patch(const Ft232rImage& read, const EepromRecord& target,
                                 bool takeStringArea, Ft232rImageProblem& problem) {
    Ft232rImage image = read;
    WriteFields(image, target.fields);

    // The strings go where the first of them began, one after another.
    std::size_t start = kChecksum;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const Extent extent = ExtentOf(read, static_cast<StringSlot>(slot));
        if (extent.size != 0) start = std::min(start, extent.offset);
    }
    if (start == kChecksum || start < kFirstString) start = kFirstString;
    // Which bytes the strings held before: what they free is cleared, and what they newly take
    // must hold nothing yet (a user area behind them is not overwritten).
    std::array<bool, kFt232rEepromBytes> heldString{};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const Extent extent = ExtentOf(read, static_cast<StringSlot>(slot));
        for (std::size_t offset = extent.offset;
             offset < extent.offset + extent.size && offset < kChecksum; ++offset)
            heldString[offset] = true;
    }
    const std::string* texts[kSlotCount] = {&target.manufacturer, &target.description,
                                            &target.serialNumber};
    std::size_t at = start;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string& text = *texts[slot];
        const std::size_t size = 2 + 2 * text.size();
        const std::size_t pointer = kStringPointers + 2 * static_cast<std::size_t>(slot);
        if (size > 0xFF || at + size > kChecksum) {
            problem = Ft232rImageProblem{};
            problem.fault = Ft232rImageFault::StringsTooLong;
            problem.space = kChecksum - start;
            return std::nullopt;
        }
        image[pointer] = static_cast<std::uint8_t>(at | kPointerFlag);
        image[pointer + 1] = static_cast<std::uint8_t>(size);
        image[at] = static_cast<std::uint8_t>(size);
        image[at + 1] = kStringDescriptorType;
        for (std::size_t i = 0; i < text.size(); ++i)
            PutWord(image, at + 2 + 2 * i, static_cast<unsigned char>(text[i]));
        at += size;
    }
    std::vector<std::size_t> occupied;
    for (std::size_t offset = start; offset < at && !takeStringArea; ++offset)
        if (!heldString[offset] && read[offset] != 0x00 && read[offset] != 0xFF)
            occupied.push_back(offset);
    if (!occupied.empty()) {
        problem = Ft232rImageProblem{};
        problem.fault = Ft232rImageFault::SpaceHoldsData;
        problem.offsets = std::move(occupied);
        return std::nullopt;
    }
    for (std::size_t offset = at; offset < kChecksum; ++offset)
        if (heldString[offset]) image[offset] = 0x00;
    PutWord(image, kChecksum, Ft232rChecksum(image));

    // What the chip will report must be what was asked for, or nothing is written.
    const std::optional<EepromRecord> held = DecodeFt232rImage(image, problem);
    if (!held) return std::nullopt;
    std::vector<std::string> differing = DifferingFields(target, *held);
    if (!differing.empty()) {
        problem = Ft232rImageProblem{};
        problem.fault = Ft232rImageFault::ValuesNotStorable;
        problem.fields = std::move(differing);
        return std::nullopt;
    }
    return image;
}

}  // namespace

std::optional<Ft232rImage> PatchFt232rImage(const Ft232rImage& read, const EepromRecord& target,
                                            Ft232rImageProblem& problem) {
    return Patch(read, target, false, problem);
}

std::optional<Ft232rImage> PatchDamagedFt232rImage(const Ft232rImage& read,
                                                   const EepromRecord& target,
                                                   Ft232rImageProblem& problem) {
    return Patch(read, target, true, problem);
}

std::vector<std::size_t> BytesChangedOutsideNamedFields(const Ft232rImage& read,
                                                        const Ft232rImage& written) {
    std::array<std::uint8_t, kFt232rEepromBytes> mayChange{};
    for (const NamedBits& bits : kNamedBits) mayChange[bits.offset] = bits.mask;
    for (std::size_t offset = kStringPointers; offset < kStringPointers + 2 * kSlotCount; ++offset)
        mayChange[offset] = 0xFF;
    for (const Ft232rImage* image : {&read, &written}) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const Extent extent = ExtentOf(*image, static_cast<StringSlot>(slot));
            for (std::size_t offset = extent.offset;
                 offset < extent.offset + extent.size && offset < kChecksum; ++offset)
                mayChange[offset] = 0xFF;
        }
    }
    mayChange[kChecksum] = mayChange[kChecksum + 1] = 0xFF;

    std::vector<std::size_t> outside;
    for (std::size_t offset = 0; offset < kFt232rEepromBytes; ++offset)
        if (((read[offset] ^ written[offset]) & ~mayChange[offset]) != 0) outside.push_back(offset);
    return outside;
}
