#include "Ft232rImage.h"

#include <algorithm>
#include <string_view>

#include "Ft232rFieldTable.h"

namespace {

// Byte offsets of the chip's layout beside its fields (kFt232rFieldTable).
constexpr std::size_t kStringPointers = 0x0E;  // offset|0x80 and byte length, three times
constexpr std::size_t kFirstString = 0x18;
// The last word, at byte 126. It is also the exclusive end for string data, so the strings have
// bytes 24 to 125, 102 in all.
constexpr std::size_t kChecksum = kFt232rEepromBytes - 2;

constexpr std::uint8_t kStringDescriptorType = 0x03;
// Set in the offset byte of a string pointer. Offsets in the image stay below 128, so the lower
// seven bits hold them whole: 0x98 means offset 0x18.
constexpr std::uint8_t kPointerFlag = 0x80;

// The three strings in the order of their pointers.
enum StringSlot { kManufacturerSlot, kDescriptionSlot, kSerialSlot, kSlotCount };
constexpr std::size_t kSlotLimits[kSlotCount] = {EepromStringLimits::kManufacturer,
                                                 EepromStringLimits::kDescription,
                                                 EepromStringLimits::kSerialNumber};

struct Extent {
    std::size_t offset = 0;
    std::size_t size = 0;  // the descriptor's bytes, header included; 0: no string
};

// Words are stored low byte first: bytes 0x03, 0x04 give 0x0403. The offset must be at most 126,
// since the byte after it is read too.
std::uint16_t Word(const Ft232rImage& image, std::size_t offset) {
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void PutWord(Ft232rImage& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Only splits the pointer pair and checks nothing. The result may reach past the image, with a
// size up to 255, so each caller bounds it before using it as an index.
Extent ExtentOf(const Ft232rImage& image, StringSlot slot) {
    const std::size_t pointer = kStringPointers + 2 * static_cast<std::size_t>(slot);
    return Extent{static_cast<std::size_t>(image[pointer] & ~kPointerFlag), image[pointer + 1]};
}

bool StringFault(StringSlot slot, Ft232rImageFault fault, Ft232rImageProblem& problem) {
    problem = Ft232rImageProblem{};
    problem.fault = fault;
    problem.string = static_cast<Ft232rString>(slot);
    return false;
}

// The descriptor must lie before the checksum, carry its own length and type, and hold whole
// 16-bit characters: the bytes come from a chip and are not trusted.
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

void WriteFields(Ft232rImage& image, const Ft232rFieldValues& fields) {
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        if (row.role == FieldRole::Named) WriteFt232rField(image, row, fields[row.field]);
}

void ReadFields(const Ft232rImage& image, Ft232rFieldValues& fields) {
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        fields[row.field] = static_cast<std::uint16_t>(ReadFt232rField(image, row));
}

// The size is capped so that a serial number of one character, or none, gives a shorter ID.
std::string ManufacturerIdOf(const std::string& serialNumber) {
    return serialNumber.substr(0, std::min<std::size_t>(2, serialNumber.size()));
}

}  // namespace

// For each word, XOR it in and then rotate left by one bit, so the order of the words matters.
// From 0xAAAA, a first word of 0x4000 gives 0xEAAA and after the rotation 0xD555. The loop stops
// before the checksum word, which must not count itself.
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
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        if (row.role != FieldRole::Named) continue;
        mayChange[row.offset] |= static_cast<std::uint8_t>(row.mask & 0xFF);
        mayChange[row.offset + 1] |= static_cast<std::uint8_t>(row.mask >> 8);
    }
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
