#include "Ft232rFieldTable.h"

#include <algorithm>

namespace {

std::uint32_t Bits(std::span<const std::uint8_t> image, const Ft232rFieldRow& row) {
    std::uint32_t bits = image[row.offset];
    if (row.mask > 0xFF) bits |= static_cast<std::uint32_t>(image[row.offset + 1]) << 8;
    return bits;
}

unsigned Shift(std::uint16_t mask) {
    unsigned shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    return shift;
}

}  // namespace

std::span<const Ft232rFieldRow> Ft232rFieldRows() {
    return kFt232rFieldTable;
}

const Ft232rFieldRow* FindFt232rFieldRow(std::string_view name) {
    const auto found = std::find_if(std::begin(kFt232rFieldTable), std::end(kFt232rFieldTable),
                                    [name](const Ft232rFieldRow& row) { return row.name == name; });
    return found == std::end(kFt232rFieldTable) ? nullptr : &*found;
}

std::uint32_t ReadFt232rField(std::span<const std::uint8_t> image, const Ft232rFieldRow& row) {
    if (row.role == FieldRole::Fixed) return row.highest;
    return ((Bits(image, row) & row.mask) >> Shift(row.mask)) * row.scale;
}

void WriteFt232rField(std::span<std::uint8_t> image, const Ft232rFieldRow& row,
                      std::uint32_t value) {
    if (row.role == FieldRole::Fixed) return;
    const unsigned shift = Shift(row.mask);
    const std::uint32_t held = std::min<std::uint32_t>(value / row.scale, row.mask >> shift);
    const std::uint32_t bits = (Bits(image, row) & ~std::uint32_t{row.mask}) | (held << shift);
    image[row.offset] = static_cast<std::uint8_t>(bits & 0xFF);
    if (row.mask > 0xFF) image[row.offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}
