#include "Ft232rFieldTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "Ft232rImage.h"

namespace {

// Every value a row's range holds is read back as written, and no bit outside the row's own
// changes: from an image of all zeros and from one of all ones.
TEST(Ft232rFieldTable, EachFieldHoldsItsWholeRangeInItsOwnBitsOnly) {
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        if (row.role == FieldRole::Fixed) continue;
        for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
            for (std::uint32_t value = 0; value <= row.highest; value += row.scale) {
                Ft232rImage image;
                image.fill(fill);
                WriteFt232rField(image, row, value);
                EXPECT_EQ(ReadFt232rField(image, row), value) << row.name;
                for (std::size_t at = 0; at < image.size(); ++at) {
                    std::uint8_t own = 0;
                    if (at == row.offset) own = static_cast<std::uint8_t>(row.mask & 0xFF);
                    if (at == row.offset + 1) own = static_cast<std::uint8_t>(row.mask >> 8);
                    ASSERT_EQ(image[at] & ~own & 0xFF, fill & ~own & 0xFF)
                        << row.name << " " << value << " at " << at;
                }
            }
        }
    }
}

TEST(Ft232rFieldTable, AValuePastTheRangeReadsBackAsAnother) {
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        if (row.role != FieldRole::Named || row.highest == 0xFFFF) continue;
        Ft232rImage image{};
        WriteFt232rField(image, row, row.highest + 1u);
        EXPECT_NE(ReadFt232rField(image, row), row.highest + 1u) << row.name;
    }
    Ft232rImage image{};
    const Ft232rFieldRow& maxPower =
        *std::find_if(Ft232rFieldRows().begin(), Ft232rFieldRows().end(),
                      [](const Ft232rFieldRow& row) { return row.name == "MaxPower"; });
    WriteFt232rField(image, maxPower, 91);
    EXPECT_EQ(ReadFt232rField(image, maxPower), 90u);
}

TEST(Ft232rFieldTable, NoTwoFieldsShareABitAndEveryNameIsTheVendorRecords) {
    std::array<std::uint8_t, 128> taken{};
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        EXPECT_NE(FindFtScalarField(row.name), nullptr) << row.name;
        if (row.role == FieldRole::Fixed) continue;
        const std::uint8_t low = static_cast<std::uint8_t>(row.mask & 0xFF);
        const std::uint8_t high = static_cast<std::uint8_t>(row.mask >> 8);
        EXPECT_EQ(taken[row.offset] & low, 0) << row.name;
        EXPECT_EQ(taken[row.offset + 1] & high, 0) << row.name;
        taken[row.offset] |= low;
        taken[row.offset + 1] |= high;
    }
    // The reports' fields are the table's, in its order, the carried USB version not among them.
    std::size_t shown = 0;
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        EXPECT_EQ(IsComparedField(row), row.role != FieldRole::ReadOnly) << row.name;
        if (IsComparedField(row)) ++shown;
    }
    EXPECT_EQ(shown, 25u);
}

}  // namespace
