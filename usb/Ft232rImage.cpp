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
constexpr const wchar_t* kSlotNames[kSlotCount] = {L"Hersteller", L"Beschreibung", L"Seriennummer"};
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
bool ReadString(const Ft232rImage& image, StringSlot slot, std::string& text,
                std::wstring& problem) {
    text.clear();
    const Extent extent = ExtentOf(image, slot);
    if (extent.size == 0) return true;
    const std::wstring name = kSlotNames[slot];
    if (extent.size < 2 || extent.size % 2 != 0 || extent.offset < kFirstString ||
        extent.offset + extent.size > kChecksum) {
        problem = L"Der Eintrag \u201E" + name + L"\u201C zeigt aus dem EEPROM hinaus.";
        return false;
    }
    if (image[extent.offset] != extent.size || image[extent.offset + 1] != kStringDescriptorType) {
        problem = L"Der Eintrag \u201E" + name + L"\u201C ist kein USB-Textdeskriptor.";
        return false;
    }
    for (std::size_t at = extent.offset + 2; at < extent.offset + extent.size; at += 2) {
        const std::uint16_t character = Word(image, at);
        if (character == 0 || character > 0xFF) {
            problem = L"Der Eintrag \u201E" + name +
                      L"\u201C enth\u00E4lt ein Zeichen, das Pelvaro nicht unver\u00E4ndert "
                      L"zur\u00FCckschreiben k\u00F6nnte.";
            return false;
        }
        text.push_back(static_cast<char>(character));
    }
    if (text.size() > kSlotLimits[slot]) {
        problem = L"Der Eintrag \u201E" + name +
                  L"\u201C ist l\u00E4nger, als Pelvaro ihn "
                  L"f\u00FChren kann.";
        return false;
    }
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

std::wstring FieldList(const std::vector<std::string>& names) {
    std::wstring text;
    for (const std::string& name : names) {
        if (!text.empty()) text += L", ";
        text += std::wstring(name.begin(), name.end());
    }
    return text;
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

std::optional<EepromRecord> DecodeFt232rImage(const Ft232rImage& image, std::wstring& problem) {
    if (!Ft232rChecksumHolds(image)) {
        problem = L"Die Pr\u00FCfsumme des EEPROMs stimmt nicht (gelesen " +
                  std::to_wstring(Word(image, kChecksum)) + L", berechnet " +
                  std::to_wstring(Ft232rChecksum(image)) + L").";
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
                                 bool takeStringArea, std::wstring& problem) {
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
            problem =
                L"Hersteller, Beschreibung und Seriennummer zusammen sind zu lang f\u00FCr "
                L"das EEPROM eines FT232R (" +
                std::to_wstring(kChecksum - start) + L" Bytes Platz).";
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
        problem =
            L"Die neuen Texte br\u00E4uchten Platz im EEPROM, in dem schon Daten stehen "
            L"(Bytes " +
            ByteOffsetsText(occupied) + L").";
        return std::nullopt;
    }
    for (std::size_t offset = at; offset < kChecksum; ++offset)
        if (heldString[offset]) image[offset] = 0x00;
    PutWord(image, kChecksum, Ft232rChecksum(image));

    // What the chip will report must be what was asked for, or nothing is written.
    std::wstring unreadable;
    const std::optional<EepromRecord> held = DecodeFt232rImage(image, unreadable);
    if (!held) {
        problem = unreadable;
        return std::nullopt;
    }
    const std::vector<std::string> differing = DifferingFields(target, *held);
    if (!differing.empty()) {
        problem = L"Ein FT232R kann diese Werte nicht speichern: " + FieldList(differing) + L".";
        return std::nullopt;
    }
    return image;
}

}  // namespace

std::optional<Ft232rImage> PatchFt232rImage(const Ft232rImage& read, const EepromRecord& target,
                                            std::wstring& problem) {
    return Patch(read, target, false, problem);
}

std::optional<Ft232rImage> PatchDamagedFt232rImage(const Ft232rImage& read,
                                                   const EepromRecord& target,
                                                   std::wstring& problem) {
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

std::wstring ByteOffsetsText(const std::vector<std::size_t>& offsets) {
    constexpr std::size_t kShown = 8;
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::size_t i = 0; i < offsets.size() && i < kShown; ++i) {
        if (!text.empty()) text += L", ";
        text += L"0x";
        text.push_back(kHex[(offsets[i] >> 4) & 0x0F]);
        text.push_back(kHex[offsets[i] & 0x0F]);
    }
    if (offsets.size() > kShown)
        text += L" (und " + std::to_wstring(offsets.size() - kShown) + L" weitere)";
    return text;
}
