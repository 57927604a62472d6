// libftdi's ftdi_read_chipid reports the bench converter's chip ID from the factory words the
// emulator derives from it.
#include <gtest/gtest.h>

#include "ChipIdWords.h"
#include "EmulatedUsbBus.h"
#include "FtdiTestSupport.h"

namespace {

// Takes a chip ID from the bench converter to libftdi and back. Each ID is set on the state,
// turned into factory words when the converter is made pluggable, and read by libftdi from the
// emulated EEPROM. The same words are then compared with FactoryWordsForChipId directly.
class UsbemuChipIdThroughLibftdi : public testing::TestWithParam<std::uint32_t> {
protected:
    CEmulatedUsbBus bus;
};

TEST_P(UsbemuChipIdThroughLibftdi, IsTheBenchConvertersChipId) {
    ConverterState converter = BenchFt232r("CHIPID01");
    // Must be set before Pluggable, which builds the converter from the state as it is then.
    converter.chipId = GetParam();
    const CEmulatedUsbBus::ConverterId id = bus.Plug(Pluggable(converter));

    const FtdiOwner ftdi = NewFtdi();
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0) << ftdi_get_error_string(ftdi.get());
    unsigned chipId = 0;
    ASSERT_EQ(ftdi_read_chipid(ftdi.get(), &chipId), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(chipId, GetParam());
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), 0);

    const ChipIdFactoryWords words = FactoryWordsForChipId(GetParam());
    const EmulatedEeprom eeprom = bus.Eeprom(id);
    // factoryWords starts at the first factory word, so EEPROM addresses are shifted down by it.
    EXPECT_EQ(eeprom.factoryWords[kChipIdHighWord - kFirstFactoryWord], words.word43);
    EXPECT_EQ(eeprom.factoryWords[kChipIdLowWord - kFirstFactoryWord], words.word44);
}

INSTANTIATE_TEST_SUITE_P(Ids, UsbemuChipIdThroughLibftdi,
                         testing::Values(0x00000000U, 0xFFFFFFFFU, 0x12345678U, 0xA5F0F7D1U,
                                         0x8B1C3E77U, 0x00000001U, 0x80000000U, 0x5A0F0828U));

TEST(UsbemuChipIdFactoryWords, DifferForEveryBitOfTheId) {
    for (unsigned bit = 0; bit < 32; ++bit) {
        const ChipIdFactoryWords zero = FactoryWordsForChipId(0);
        // Unsigned, so that bit 31 gives 0x80000000 without overflow.
        const ChipIdFactoryWords one = FactoryWordsForChipId(1U << bit);
        EXPECT_TRUE(zero.word43 != one.word43 || zero.word44 != one.word44) << bit;
    }
}

}  // namespace
