#include "FtProgramData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "ConverterState.h"
#include "FtScalarFields.h"

namespace {

std::size_t OffsetOf(const FtScalarField& field, const FT_PROGRAM_DATA& record) {
    return std::visit(
        [&record](auto member) {
            return static_cast<std::size_t>(reinterpret_cast<const char*>(&(record.*member)) -
                                            reinterpret_cast<const char*>(&record));
        },
        field.member);
}

std::size_t SizeOf(const FtScalarField& field) {
    return std::visit([](auto member) { return sizeof(std::declval<FT_PROGRAM_DATA&>().*member); },
                      field.member);
}

TEST(PrepareProgramData, ZeroesEverythingButHeaderAndPointers) {
    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    std::memset(&record, 0xA5, sizeof record);
    std::memset(&strings, 0x5A, sizeof strings);

    PrepareProgramData(record, strings);

    EXPECT_EQ(record.Signature1, 0u);
    EXPECT_EQ(record.Signature2, 0xFFFFFFFFu);
    EXPECT_EQ(record.Version, 5u);
    EXPECT_EQ(record.Manufacturer, strings.Manufacturer);
    EXPECT_EQ(record.ManufacturerId, strings.ManufacturerId);
    EXPECT_EQ(record.Description, strings.Description);
    EXPECT_EQ(record.SerialNumber, strings.SerialNumber);
    for (const FtScalarField& field : FtScalarFields()) {
        EXPECT_EQ(ReadFtField(record, field), 0u) << field.name;
    }
    const std::array<unsigned char, sizeof strings> zeros{};
    EXPECT_EQ(std::memcmp(&strings, zeros.data(), sizeof strings), 0);
}

// The library may fill each buffer to its contracted size; one byte more, zero, ends a string
// that fills it, so a read up to the zero never leaves our memory.
TEST(PrepareProgramData, BuffersHaveTheContractedSizesAndASpareZero) {
    EXPECT_EQ(sizeof FtProgramStrings{}.Manufacturer, 32u + 1);
    EXPECT_EQ(sizeof FtProgramStrings{}.ManufacturerId, 16u + 1);
    EXPECT_EQ(sizeof FtProgramStrings{}.Description, 64u + 1);
    EXPECT_EQ(sizeof FtProgramStrings{}.SerialNumber, 16u + 1);
    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    std::memset(&strings, 'x', sizeof(strings));
    PrepareProgramData(record, strings);
    EXPECT_EQ(strings.Manufacturer[32], '\0');
    EXPECT_EQ(strings.ManufacturerId[16], '\0');
    EXPECT_EQ(strings.Description[64], '\0');
    EXPECT_EQ(strings.SerialNumber[16], '\0');
}

// The field table must name every byte of the record outside the header and the pointers exactly
// once, or a field would be lost when the stand-ins copy records.
TEST(FtScalarFields, CoverEveryScalarByteExactlyOnce) {
    const FT_PROGRAM_DATA record{};
    std::array<int, sizeof(FT_PROGRAM_DATA)> owners{};
    std::set<std::string> names;
    for (const FtScalarField& field : FtScalarFields()) {
        EXPECT_TRUE(names.insert(std::string(field.name)).second) << field.name;
        const std::size_t offset = OffsetOf(field, record);
        for (std::size_t i = 0; i < SizeOf(field); ++i) ++owners.at(offset + i);
    }
    const std::size_t headerEnd = offsetof(FT_PROGRAM_DATA, VendorId);
    const std::size_t pointersBegin = offsetof(FT_PROGRAM_DATA, Manufacturer);
    const std::size_t pointersEnd = offsetof(FT_PROGRAM_DATA, MaxPower);
    const std::size_t lastFieldEnd = offsetof(FT_PROGRAM_DATA, PowerSaveEnableH) + 1;
    for (std::size_t offset = 0; offset < sizeof(FT_PROGRAM_DATA); ++offset) {
        const bool scalar = (offset >= headerEnd && offset < pointersBegin) ||
                            (offset >= pointersEnd && offset < lastFieldEnd);
        EXPECT_EQ(owners[offset], scalar ? 1 : 0) << "offset " << offset;
    }
}

TEST(FtScalarFields, FindByNameAndReadWriteThroughTheTable) {
    const struct {
        const char* name;
        std::uint32_t value;
        std::uint32_t maximum;
    } cases[] = {{"VendorId", 0x1234, 0xFFFF},
                 {"InvertDTR", 1, 0xFF},
                 {"Cbus4", 5, 0xFF},
                 {"USBVersion5", 0x0110, 0xFFFF},
                 {"PowerSaveEnableH", 7, 0xFF}};
    for (const auto& c : cases) {
        const FtScalarField* field = FindFtScalarField(c.name);
        ASSERT_NE(field, nullptr) << c.name;
        FT_PROGRAM_DATA record{};
        WriteFtField(record, *field, c.value);
        EXPECT_EQ(ReadFtField(record, *field), c.value) << c.name;
        EXPECT_EQ(FtFieldMaximum(*field), c.maximum) << c.name;
    }
    EXPECT_EQ(FindFtScalarField("InvertDTR")->name, "InvertDTR");
    for (const char* notAScalar :
         {"Signature1", "Version", "Manufacturer", "SerialNumber", "cbus0"}) {
        EXPECT_EQ(FindFtScalarField(notAScalar), nullptr) << notAScalar;
    }
}

TEST(FtScalarFields, CopyLeavesHeaderAndPointersAlone) {
    FT_PROGRAM_DATA from = Ft232rDefaultRecord();
    from.Signature2 = 7;
    from.InvertRI = 1;
    char buffer[4] = {};
    FT_PROGRAM_DATA to{};
    to.Version = 5;
    to.Description = buffer;

    CopyFtScalarFields(from, to);

    EXPECT_EQ(to.Signature2, 0u);
    EXPECT_EQ(to.Version, 5u);
    EXPECT_EQ(to.Description, buffer);
    EXPECT_EQ(to.VendorId, 0x0403);
    EXPECT_EQ(to.ProductId, 0x6001);
    EXPECT_EQ(to.InvertRI, 1);
    EXPECT_EQ(to.Cbus4, 5);
}

}  // namespace
