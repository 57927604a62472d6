// The emulator's own FT232R image against libftdi's TYPE_R code: ftdi_eeprom_decode reads every
// field of the bench converter back, the checksum is the one libftdi accepts, and libftdi's own
// builder lays the decoded fields out at the same places.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BenchEepromImage.h"
#include "EmulatedUsbBus.h"
#include "FtdiTestSupport.h"

namespace {

// Checks that the emulator's FT232R image means the same to libftdi as to the emulator. Each
// case's change alters a bench converter, Ft232rImageOf turns it into 0x80 bytes, and a test hands
// them to an open context with ftdi_set_eeprom_buf; the plugged converter only lends its chip
// type, and its own EEPROM is not read. Decoding, building and the value getters all work on what
// that context holds, so a test has to set the buffer and decode it before it asks for a field or
// builds. The last two tests use fixed converters instead of the cases, one for the checksum and
// one for the bytes themselves.
struct ImageCase {
    const char* name;
    std::function<void(ConverterState&)> change;
    // The strings as the image holds them; empty: the converter's own.
    std::vector<std::string> cutStrings;
};

// googletest finds this by its name and signature; without it a failing case would be shown as a
// dump of the struct's bytes.
void PrintTo(const ImageCase& imageCase, std::ostream* out) {
    *out << imageCase.name;
}

const ImageCase kImageCases[] = {
    {"FactoryDefaults", [](ConverterState&) {}, {}},
    {"NorvaltStick",
     [](ConverterState& c) {
         c.manufacturer = "Quarnefeld";
         c.description = "Norvalt USB-Stick";
         c.eeprom.RemoteWakeup = 1;
         c.eeprom.InvertDTR = 1;
         c.eeprom.Cbus1 = 4;
     },
     {}},
    {"EveryFlagSet",
     [](ConverterState& c) {
         FT_PROGRAM_DATA& e = c.eeprom;
         // The four ID bytes all differ, so swapped bytes or swapped IDs cannot pass unnoticed.
         e.VendorId = 0x1234;
         e.ProductId = 0xABCD;
         // Held in units of 2 mA: 500 becomes 250, which still fits the one byte there is for it.
         e.MaxPower = 500;
         e.SelfPowered = 1;
         e.RemoteWakeup = 1;
         e.UseExtOsc = 1;
         e.HighDriveIOs = 1;
         e.RIsD2XX = 1;
         e.PullDownEnableR = 1;
         // The one flag cleared here: a factory image has it set, so 0 is the value that shows it
         // is really carried over.
         e.SerNumEnableR = 0;
         e.USBVersion = 0x0110;
         e.InvertTXD = e.InvertRXD = e.InvertRTS = e.InvertCTS = 1;
         e.InvertDTR = e.InvertDSR = e.InvertDCD = e.InvertRI = 1;
         // Five different codes, so a pin decoded in another's place is noticed. Each has to fit
         // four bits, as two pins share a byte.
         e.Cbus0 = 10;
         e.Cbus1 = 11;
         e.Cbus2 = 12;
         e.Cbus3 = 6;
         e.Cbus4 = 9;
     },
     {}},
    {"OddInvertBitsAndLowPower",
     [](ConverterState& c) {
         c.eeprom.MaxPower = 2;
         // Bits 1, 3 and 7 give 0x02 + 0x08 + 0x80 = 0x8A in the INVERT value.
         c.eeprom.InvertRXD = 1;
         c.eeprom.InvertCTS = 1;
         c.eeprom.InvertRI = 1;
     },
     {}},
    {"Latin1Strings",
     [](ConverterState& c) {
         c.manufacturer = "M\xFCller & S\xF6hne";
         // The literal is split because a hex escape takes in every hex digit that follows:
         // unsplit, the "eba" of "enbahn" would become part of \xDF. The serial number below is
         // split for its digits.
         c.description =
             "Stra\xDF"
             "enbahn-Z\xE4hler";
         c.serialNumber =
             "\xC4\xD6\xDC"
             "12345";
     },
     {}},
    {"EmptyStrings",
     [](ConverterState& c) {
         c.manufacturer.clear();
         c.description.clear();
         c.serialNumber.clear();
     },
     {}},
    {"StringsTooLongAreCutTheLaterOnesFirst",
     [](ConverterState& c) {
         // A string takes 2 bytes plus 2 for each character, and the strings have 0x18 to 0x7D,
         // 102 bytes or 48 characters in all. The manufacturer's 30 leave 18 for the description
         // and none for the serial number: 62 + 38 + 2 = 102.
         c.manufacturer = std::string(30, 'M');
         c.description = std::string(30, 'D');
         c.serialNumber = "SERIAL0123456789";
     },
     {std::string(30, 'M'), std::string(18, 'D'), ""}},
};

class UsbemuImageAgainstLibftdi : public testing::TestWithParam<ImageCase> {
protected:
    // libftdi decodes an FT232R image only for an open FT232R (it needs the chip type, and the
    // EEPROM's size that its defaults set): any emulated converter will do.
    void SetUp() override {
        // Plugged in before the context is made, because a context lists what the bus holds when
        // it starts.
        bus.Plug(Pluggable(BenchFt232r("CARRIER1")));
        ftdi = NewFtdi();
        ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0)
            << ftdi_get_error_string(ftdi.get());
        ASSERT_EQ(ftdi_eeprom_initdefaults(ftdi.get(), nullptr, nullptr, nullptr), 0);
        int size = 0;
        ASSERT_EQ(ftdi_get_eeprom_value(ftdi.get(), CHIP_SIZE, &size), 0);
        ASSERT_EQ(size, 0x80);
    }
    void TearDown() override { ftdi_usb_close(ftdi.get()); }

    int Value(ftdi_eeprom_value name) {
        // No field checked here is negative, so a failed lookup cannot pass for a real value in
        // the caller's comparison.
        int value = -1;
        EXPECT_EQ(ftdi_get_eeprom_value(ftdi.get(), name, &value), 0);
        return value;
    }

    CEmulatedUsbBus bus;
    // Declared after the bus and so destroyed before it: the context must not outlive the bus it
    // runs on.
    FtdiOwner ftdi;
};

TEST_P(UsbemuImageAgainstLibftdi, DecodesToTheBenchFields) {
    ConverterState converter = BenchFt232r("FT4X7Q2A", "USB Serial Port");
    GetParam().change(converter);
    const FT_PROGRAM_DATA& e = converter.eeprom;
    Ft232rImage image = Ft232rImageOf(converter);

    ASSERT_EQ(ftdi_set_eeprom_buf(ftdi.get(), image.data(), static_cast<int>(image.size())), 0);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0) << ftdi_get_error_string(ftdi.get());

    EXPECT_EQ(Value(VENDOR_ID), e.VendorId);
    EXPECT_EQ(Value(PRODUCT_ID), e.ProductId);
    EXPECT_EQ(Value(RELEASE_NUMBER), 0x0600);
    EXPECT_EQ(Value(SELF_POWERED), e.SelfPowered);
    EXPECT_EQ(Value(REMOTE_WAKEUP), e.RemoteWakeup);
    // Rounded down to an even number, since the image counts in steps of 2 mA; an odd 91 would
    // come back as 90.
    EXPECT_EQ(Value(MAX_POWER), e.MaxPower / 2 * 2);
    EXPECT_EQ(Value(SUSPEND_PULL_DOWNS), e.PullDownEnableR);
    EXPECT_EQ(Value(USE_SERIAL), e.SerNumEnableR);
    EXPECT_EQ(Value(USB_VERSION), e.USBVersion);
    // TYPE_R keeps the D2XX flag: libftdi's channel A driver is 1 for the VCP driver.
    EXPECT_EQ(Value(CHANNEL_A_DRIVER), e.RIsD2XX == 0 ? 1 : 0);
    EXPECT_EQ(Value(HIGH_CURRENT), e.HighDriveIOs);
    EXPECT_EQ(Value(EXTERNAL_OSCILLATOR), e.UseExtOsc);
    EXPECT_EQ(Value(INVERT), e.InvertTXD | e.InvertRXD << 1 | e.InvertRTS << 2 | e.InvertCTS << 3 |
                                 e.InvertDTR << 4 | e.InvertDSR << 5 | e.InvertDCD << 6 |
                                 e.InvertRI << 7);
    EXPECT_EQ(Value(CBUS_FUNCTION_0), e.Cbus0);
    EXPECT_EQ(Value(CBUS_FUNCTION_1), e.Cbus1);
    EXPECT_EQ(Value(CBUS_FUNCTION_2), e.Cbus2);
    EXPECT_EQ(Value(CBUS_FUNCTION_3), e.Cbus3);
    EXPECT_EQ(Value(CBUS_FUNCTION_4), e.Cbus4);

    std::vector<std::string> strings = GetParam().cutStrings;
    // Only the case with cut strings fills the list. EmptyStrings leaves it empty too and compares
    // against the converter's own three empty strings.
    if (strings.empty())
        strings = {converter.manufacturer, converter.description, converter.serialNumber};
    char manufacturer[64] = {};
    char product[64] = {};
    char serial[64] = {};
    ASSERT_EQ(ftdi_eeprom_get_strings(ftdi.get(), manufacturer, sizeof manufacturer, product,
                                      sizeof product, serial, sizeof serial),
              0);
    EXPECT_EQ(manufacturer, strings[0]);
    EXPECT_EQ(product, strings[1]);
    EXPECT_EQ(serial, strings[2]);
}

TEST_P(UsbemuImageAgainstLibftdi, LibftdisBuilderPutsTheFieldsAtTheSamePlaces) {
    ConverterState converter = BenchFt232r("FT4X7Q2A", "USB Serial Port");
    GetParam().change(converter);
    const Ft232rImage image = Ft232rImageOf(converter);
    ASSERT_EQ(ftdi_set_eeprom_buf(ftdi.get(), image.data(), static_cast<int>(image.size())), 0);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0);
    // Success can be a positive number here, so only a negative result is an error.
    ASSERT_GE(ftdi_eeprom_build(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    Ft232rImage rebuilt{};
    ASSERT_EQ(ftdi_get_eeprom_buf(ftdi.get(), rebuilt.data(), static_cast<int>(rebuilt.size())), 0);

    // Everything up to the end of the strings is the same; libftdi then adds its three bytes.
    const std::size_t serialEnd =
        (image[ft232r_image::kSerialString] & 0x7F) + image[ft232r_image::kSerialString + 1];
    // The serial number comes last, so its offset without the top bit, plus its length, is the end
    // of all strings. For the factory case that is 0x18 + 10 + 32 + 18 = 0x54.
    for (std::size_t at = 0; at < serialEnd; ++at)
        EXPECT_EQ(rebuilt[at], image[at]) << "byte 0x" << std::hex << at;
    // With the strings cut to fit, serialEnd is 0x7E, where the checksum starts, and no room is
    // left to look at. The third added byte is not compared.
    if (serialEnd + 3 <= ft232r_image::kChecksum) {
        EXPECT_EQ(rebuilt[serialEnd], 0x02);
        EXPECT_EQ(rebuilt[serialEnd + 1], 0x03);
    }
}

INSTANTIATE_TEST_SUITE_P(Converters, UsbemuImageAgainstLibftdi, testing::ValuesIn(kImageCases),
                         [](const testing::TestParamInfo<ImageCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

// Borrows the open converter for a test without parameters; GetParam() must not be called in it,
// as TEST_F provides none.
class UsbemuImageChecksum : public UsbemuImageAgainstLibftdi {};

TEST_F(UsbemuImageChecksum, IsTheOneLibftdiComputesAndAChangedByteBreaksIt) {
    Ft232rImage image = Ft232rImageOf(BenchFt232r("FT4X7Q2A"));
    EXPECT_EQ(image[0x7E] | image[0x7F] << 8, Ft232rImageChecksum(image));
    ASSERT_EQ(ftdi_set_eeprom_buf(ftdi.get(), image.data(), static_cast<int>(image.size())), 0);
    EXPECT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0);

    // The first byte, the power byte, the 'I' of "FTDI", unused space in the last word the
    // checksum covers, and the checksum itself.
    for (const std::size_t changed : {std::size_t{0x00}, std::size_t{0x09}, std::size_t{0x20},
                                      std::size_t{0x7C}, std::size_t{0x7F}}) {
        // A fresh copy each time, so exactly one bit is wrong.
        Ft232rImage broken = image;
        broken[changed] ^= 0x01;
        ASSERT_EQ(ftdi_set_eeprom_buf(ftdi.get(), broken.data(), static_cast<int>(broken.size())),
                  0);
        EXPECT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), -1) << "byte 0x" << std::hex << changed;
        EXPECT_STREQ(ftdi_get_error_string(ftdi.get()), "EEPROM checksum error");
    }
}

TEST(UsbemuImageLayout, KnownBytesOfAFactoryConverter) {
    const Ft232rImage image = Ft232rImageOf(BenchFt232r("A1", "B", "C"));
    // Words are stored low byte first: 0x0403, 0x6001, 0x0600. 45 is 90 mA. 0x98, 0x04 points to
    // the manufacturer at 0x18 with 4 bytes: length, type 0x03 and 'C' in two bytes. The
    // description follows at 0x1C, the serial number at 0x20 with 6 bytes for its two characters.
    const std::vector<std::uint8_t> head = {
        0x00, 0x40, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06, 0x80, 45,   0x08, 0x00, 0x00,
        0x02, 0x98, 0x04, 0x9C, 0x04, 0xA0, 0x06, 0x23, 0x10, 0x05, 0x00, 0x04, 0x03,
        'C',  0x00, 0x04, 0x03, 'B',  0x00, 0x06, 0x03, 'A',  0x00, '1',  0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + head.size()), head);
    // Stops before the checksum at 0x7E, which depends on all the bytes ahead of it.
    for (std::size_t at = head.size(); at < 0x7E; ++at) EXPECT_EQ(image[at], 0) << at;
}

}  // namespace
