/*
 * Pins the length rules for the strings of an FT232R EEPROM and the two helpers that move strings
 * through buffers of fixed size. Reading refuses a buffer without a terminator, while writing cuts
 * the text and zeroes the remainder.
 */
#include "EepromStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(CheckFt232rStrings, LimitsOfAnFt232rEeprom) {
    // The rows sit on both sides of three limits: 40 characters for manufacturer plus description,
    // 16 for the serial number and 46 for all three. So 20+20+6 = 46 fits and 20+20+7 = 47 does
    // not, although its pair and its serial are each within bounds.
    const struct {
        std::size_t manufacturer, description, serial;
        EepromStringsVerdict verdict;
    } cases[] = {
        {10, 19, 8, EepromStringsVerdict::Fits},  // the longest rewrite: 37
        {0, 0, 0, EepromStringsVerdict::Fits},
        {20, 20, 6, EepromStringsVerdict::Fits},
        {20, 21, 0, EepromStringsVerdict::ManufacturerAndDescriptionTooLong},
        {0, 41, 0, EepromStringsVerdict::ManufacturerAndDescriptionTooLong},
        {0, 30, 16, EepromStringsVerdict::Fits},
        {0, 0, 17, EepromStringsVerdict::SerialNumberTooLong},
        {20, 20, 7, EepromStringsVerdict::AllStringsTooLong},
        {10, 25, 12, EepromStringsVerdict::AllStringsTooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFt232rStrings(std::string(c.manufacturer, 'M'),
                                     std::string(c.description, 'D'), std::string(c.serial, 'S')),
                  c.verdict)
            << c.manufacturer << "+" << c.description << "+" << c.serial;
    }
}

TEST(ReadBoundedString, StopsAtTheZeroOrRefusesWithoutOne) {
    const std::size_t capacity = 16;
    std::unique_ptr<char[]> buffer(new char[capacity]);

    std::memset(buffer.get(), 'x', capacity);
    buffer[5] = '\0';
    EXPECT_EQ(ReadBoundedString(buffer.get(), capacity), std::optional<std::string>("xxxxx"));

    // The zero is now in the last byte, which gives the longest readable string: 15 characters in
    // 16 bytes.
    buffer[capacity - 1] = '\0';
    buffer[5] = 'x';
    EXPECT_EQ(ReadBoundedString(buffer.get(), capacity), std::string(capacity - 1, 'x'));

    // No zero anywhere: the heap block ends here, so ASan would catch any read beyond it.
    buffer[capacity - 1] = 'x';
    EXPECT_EQ(ReadBoundedString(buffer.get(), capacity), std::nullopt);
    EXPECT_EQ(ReadBoundedString(nullptr, capacity), std::nullopt);
}

TEST(WriteBoundedString, CutsToCapacityAndAlwaysTerminates) {
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {"", ""},
        {"FT4X7Q2A", "FT4X7Q2A"},
        {std::string(15, 'a'), std::string(15, 'a')},
        {std::string(16, 'b'), std::string(15, 'b')},
        {std::string(300, 'c'), std::string(15, 'c')},
    };
    for (const auto& c : cases) {
        std::unique_ptr<char[]> buffer(new char[16]);
        // Filled with a visible character first, so the loop below proves that the whole tail is
        // zeroed and not just one terminator written.
        std::memset(buffer.get(), '?', 16);
        WriteBoundedString(c.text, buffer.get(), 16);
        EXPECT_EQ(std::string(buffer.get()), c.stored);
        for (std::size_t i = c.stored.size(); i < 16; ++i) EXPECT_EQ(buffer[i], '\0') << i;
    }
}

}  // namespace
