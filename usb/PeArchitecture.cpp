#include "PeArchitecture.h"

#include <fstream>
#include <system_error>

namespace {

// Offsets and values of the PE format.
constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNtHeaderOffsetField = 0x3C;
constexpr std::size_t kSignatureAndMachineSize = 6;
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;
// A DOS stub is small; a header said to lie further away is no image we would load.
constexpr std::uint32_t kLargestNtHeaderOffset = 64 * 1024;

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset,
                           std::size_t size) {
    std::uint32_t value = 0;
    // Goes from the highest byte down: 4C 01 gives 0x01, then 0x014C. The caller must have checked
    // that the range lies within the span.
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

}  // namespace

std::optional<PeArchitecture> PeArchitectureOfImage(std::span<const std::uint8_t> bytes) {
    // The size test comes first, and 64 bytes just cover the four-byte offset field at 0x3C.
    if (bytes.size() < kDosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
    const std::uint32_t ntOffset = LittleEndian(bytes, kNtHeaderOffsetField, 4);
    // The offset comes from the file, so it is bounded before it is used as an index. An offset of
    // 0x80 needs at least 134 bytes: 128, four of signature and two of machine number.
    if (ntOffset > kLargestNtHeaderOffset ||
        bytes.size() < std::size_t{ntOffset} + kSignatureAndMachineSize) {
        return std::nullopt;
    }
    if (bytes[ntOffset] != 'P' || bytes[ntOffset + 1] != 'E' || bytes[ntOffset + 2] != 0 ||
        bytes[ntOffset + 3] != 0) {
        return std::nullopt;
    }
    switch (LittleEndian(bytes, ntOffset + 4, 2)) {
        case kMachineI386:
            return PeArchitecture::X86;
        case kMachineAmd64:
            return PeArchitecture::X64;
        case kMachineArm64:
            return PeArchitecture::Arm64;
        default:
            return PeArchitecture::Other;
    }
}

std::optional<PeArchitecture> PeArchitectureOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Enough for any header PeArchitectureOfImage accepts.
    std::vector<std::uint8_t> head(kLargestNtHeaderOffset + kSignatureAndMachineSize);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer is normal; cutting to the bytes read keeps the zero padding
    // out of the parser's sight.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return PeArchitectureOfImage(head);
}

std::optional<ForeignLibrary> FindForeignLibrary(
    const std::wstring& fileName, const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        const std::filesystem::path candidate = folder / fileName;
        std::error_code error;
        // With the error code a missing or unreadable folder does not throw; the search goes on to
        // the next one.
        if (!std::filesystem::is_regular_file(candidate, error)) continue;
        const std::optional<PeArchitecture> architecture = PeArchitectureOfFile(candidate);
        if (architecture && *architecture != kProgramArchitecture) {
            return ForeignLibrary{folder, *architecture};
        }
        // A file of our own architecture (or no image at all) comes first in the search: it is
        // what the loader took, and its failure has another cause.
        return std::nullopt;
    }
    return std::nullopt;
}
