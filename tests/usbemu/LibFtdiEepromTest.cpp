// libftdi reads and writes an emulated converter's EEPROM as it would a real one's.
#include <gtest/gtest.h>

#include "BenchEepromImage.h"
#include "EmulatedUsbBus.h"
#include "Ft232rChip.h"
#include "FtdiTestSupport.h"

namespace {

// Drives libftdi's EEPROM calls against a plugged converter and compares three views of the
// contents: the context's own buffer, the words read over USB and the image the bus keeps.
// PlugAndOpen comes first in each test and leaves the open context in ftdi, which TearDown closes.
// ftdi_read_eeprom fills the buffer, decoding turns it into fields, building turns changed fields
// back into a buffer, and only ftdi_write_eeprom sends that to the converter. Single words go out
// as plain control transfers, past the buffer.
class UsbemuLibftdiEeprom : public testing::Test {
protected:
    CEmulatedUsbBus::ConverterId PlugAndOpen(const EmulatedFt232r& converter) {
        const CEmulatedUsbBus::ConverterId id = bus.Plug(converter);
        ftdi = NewFtdi();
        // EXPECT and not ASSERT, which can only be used in a function returning void.
        EXPECT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0)
            << ftdi_get_error_string(ftdi.get());
        return id;
    }
    void TearDown() override {
        // Nothing to close if a test has not opened a converter or the open failed.
        if (ftdi && ftdi->usb_dev != nullptr) ftdi_usb_close(ftdi.get());
    }

    // The word as libftdi reads it.
    std::uint16_t WordAt(int address) {
        std::uint16_t value = 0;
        EXPECT_EQ(ftdi_read_eeprom_location(ftdi.get(), address, &value), 0);
        return value;
    }
    // The very request libftdi's ftdi_write_eeprom sends for each word.
    int WriteWord(std::uint16_t address, std::uint16_t value) {
        // The word travels in the request's value and its address in the index, so there is no
        // data stage and success is 0 bytes transferred; errors are negative.
        return libusb_control_transfer(ftdi->usb_dev, FTDI_DEVICE_OUT_REQTYPE,
                                       SIO_WRITE_EEPROM_REQUEST, value, address, nullptr, 0, 1000);
    }
    Ft232rImage LibftdiImage() {
        // The buffer inside the context, which matches the converter only after a read or a write.
        Ft232rImage image{};
        EXPECT_EQ(ftdi_get_eeprom_buf(ftdi.get(), image.data(), static_cast<int>(image.size())), 0);
        return image;
    }

    CEmulatedUsbBus bus;
    FtdiOwner ftdi;
};

TEST_F(UsbemuLibftdiEeprom, ReadAndDecodeGiveTheBenchConverter) {
    ConverterState converter = BenchFt232r("QV7R2K5D", "Norvalt USB-Stick", "Quarnefeld");
    converter.eeprom.MaxPower = 100;
    converter.eeprom.InvertDTR = 1;
    converter.eeprom.Cbus1 = 4;
    const CEmulatedUsbBus::ConverterId id = PlugAndOpen(Pluggable(converter));

    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    // First against the image computed from the bench fields, then against what the converter
    // really holds.
    EXPECT_EQ(LibftdiImage(), Ft232rImageOf(converter));
    EXPECT_EQ(LibftdiImage(), bus.Eeprom(id).image);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0) << ftdi_get_error_string(ftdi.get());
    char manufacturer[64] = {};
    char product[64] = {};
    char serial[64] = {};
    ASSERT_EQ(ftdi_eeprom_get_strings(ftdi.get(), manufacturer, sizeof manufacturer, product,
                                      sizeof product, serial, sizeof serial),
              0);
    EXPECT_STREQ(manufacturer, "Quarnefeld");
    EXPECT_STREQ(product, "Norvalt USB-Stick");
    EXPECT_STREQ(serial, "QV7R2K5D");
    int value = 0;
    ASSERT_EQ(ftdi_get_eeprom_value(ftdi.get(), MAX_POWER, &value), 0);
    EXPECT_EQ(value, 100);
    ASSERT_EQ(ftdi_get_eeprom_value(ftdi.get(), INVERT, &value), 0);
    EXPECT_EQ(value, INVERT_DTR);
    ASSERT_EQ(ftdi_get_eeprom_value(ftdi.get(), CBUS_FUNCTION_1, &value), 0);
    EXPECT_EQ(value, CBUS_TXRXLED);
}

TEST_F(UsbemuLibftdiEeprom, AWrittenWordReadsBack) {
    const CEmulatedUsbBus::ConverterId id = PlugAndOpen(Pluggable(BenchFt232r("WRITE001")));
    // libftdi 1.5 writes single words only beyond 0x80 and never on an FT232R; the tool sends
    // the write request itself, as ftdi_write_eeprom does for each word.
    EXPECT_EQ(ftdi_write_eeprom_location(ftdi.get(), 0x04, 0x1234), -2);
    // The address passes this time, and the chip type is what is refused, hence the other error.
    EXPECT_EQ(ftdi_write_eeprom_location(ftdi.get(), 0x90, 0x1234), -4);

    // Addresses count words, the image counts bytes, low byte first: 0x4142 at 0x30 puts 0x42 at
    // byte 0x60 and 0x41 at 0x61. 0x3F is the last word of the image, where the checksum lies.
    for (const auto& [address, value] : {std::pair<std::uint16_t, std::uint16_t>{0x04, 0x0064},
                                         {0x00, 0xBEEF},
                                         {0x30, 0x4142},
                                         {0x3F, 0x0000}}) {
        ASSERT_EQ(WriteWord(address, value), 0);
        EXPECT_EQ(WordAt(address), value) << address;
        EXPECT_EQ(bus.Eeprom(id).image[2 * address], value & 0xFF);
        EXPECT_EQ(bus.Eeprom(id).image[2 * address + 1], value >> 8);
    }
}

TEST_F(UsbemuLibftdiEeprom, TheFactoryAreaCannotBeWritten) {
    ConverterState converter = BenchFt232r("FACTORY1");
    converter.chipId = 0x12345678;
    PlugAndOpen(Pluggable(converter));
    // The write is acknowledged like any other; only reading the ID back shows that it had no
    // effect.
    ASSERT_EQ(WriteWord(0x43, 0x0000), 0);
    unsigned chipId = 0;
    ASSERT_EQ(ftdi_read_chipid(ftdi.get(), &chipId), 0);
    EXPECT_EQ(chipId, 0x12345678U);
}

TEST_F(UsbemuLibftdiEeprom, AnImageBuiltAndWrittenByLibftdiReadsBack) {
    const CEmulatedUsbBus::ConverterId id =
        PlugAndOpen(Pluggable(BenchFt232r("FT4X7Q2A", "USB Serial Port")));
    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0);
    // Arrays, because ftdi_eeprom_set_strings takes pointers to non-const characters.
    char manufacturer[] = "Quarnefeld";
    char product[] = "Norvalt USB-Stick";
    char serial[] = "QV7R2K5D";
    // Comes after decoding, which would otherwise replace these strings with the converter's own.
    ASSERT_EQ(ftdi_eeprom_set_strings(ftdi.get(), manufacturer, product, serial), 0);
    ASSERT_EQ(ftdi_set_eeprom_value(ftdi.get(), MAX_POWER, 250), 0);
    ASSERT_GE(ftdi_eeprom_build(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    // Taken before writing, so the bus is compared with what was built.
    const Ft232rImage written = LibftdiImage();
    ASSERT_EQ(ftdi_write_eeprom(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(bus.Eeprom(id).image, written);

    // Replaces the context's buffer, so what follows comes from the converter and not from the
    // values set above.
    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0);
    char readProduct[64] = {};
    ASSERT_EQ(ftdi_eeprom_get_strings(ftdi.get(), nullptr, 0, readProduct, sizeof readProduct,
                                      nullptr, 0),
              0);
    EXPECT_STREQ(readProduct, "Norvalt USB-Stick");
    int value = 0;
    ASSERT_EQ(ftdi_get_eeprom_value(ftdi.get(), MAX_POWER, &value), 0);
    EXPECT_EQ(value, 250);
    // What ftdi_write_eeprom sends before the words, as FTDI's own tool does.
    bool latencySet = false;
    for (const ReceivedRequest& request : bus.Requests(id))
        latencySet = latencySet || (request.setup.request == ftdi_request::kSetLatencyTimer &&
                                    request.setup.value == 0x77);
    EXPECT_TRUE(latencySet);
    unsigned char latency = 0;
    EXPECT_EQ(ftdi_get_latency_timer(ftdi.get(), &latency), 0);
    // The value is still in force after the write.
    EXPECT_EQ(latency, 0x77);
}

TEST_F(UsbemuLibftdiEeprom, AnEraseBlanksTheUserAreaButNotTheFactoryWords) {
    ConverterState converter = BenchFt232r("ERASE001");
    converter.chipId = 0xCAFEF00D;
    const CEmulatedUsbBus::ConverterId id = PlugAndOpen(Pluggable(converter));
    // libftdi's ftdi_erase_eeprom sends nothing to an FT232R; the request itself blanks it.
    ASSERT_EQ(libusb_control_transfer(ftdi->usb_dev, FTDI_DEVICE_OUT_REQTYPE,
                                      SIO_ERASE_EEPROM_REQUEST, 0, 0, nullptr, 0, 1000),
              0);
    Ft232rImage blank;
    // Erased cells read as ones, so each word becomes 0xFFFF. The image spans the user area only;
    // the factory words are kept apart from it.
    blank.fill(0xFF);
    EXPECT_EQ(bus.Eeprom(id).image, blank);
    unsigned chipId = 0;
    ASSERT_EQ(ftdi_read_chipid(ftdi.get(), &chipId), 0);
    EXPECT_EQ(chipId, 0xCAFEF00DU);
}

TEST_F(UsbemuLibftdiEeprom, AConverterThatKeepsItsOldContentsAcknowledgesAndIgnoresWrites) {
    EmulatedFt232r clone = Pluggable(BenchFt232r("CLONE001"));
    clone.keepsOldContents = true;
    const CEmulatedUsbBus::ConverterId id = PlugAndOpen(clone);
    const Ft232rImage before = bus.Eeprom(id).image;

    const std::uint16_t old = WordAt(0x04);
    // 0 although nothing is stored: the result of a write cannot tell such a converter from one
    // that accepts it, only reading back can.
    EXPECT_EQ(WriteWord(0x04, 0xFFFF), 0);
    EXPECT_EQ(WordAt(0x04), old);

    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0);
    // A value other than the old one, so the built image differs from before and an accepted write
    // would show.
    ASSERT_EQ(ftdi_set_eeprom_value(ftdi.get(), MAX_POWER, 500), 0);
    ASSERT_GE(ftdi_eeprom_build(ftdi.get()), 0);
    EXPECT_EQ(ftdi_write_eeprom(ftdi.get()), 0);
    EXPECT_EQ(bus.Eeprom(id).image, before);
}

TEST_F(UsbemuLibftdiEeprom, AnImageWithABadChecksumIsReportedByLibftdi) {
    EmulatedFt232r damaged = Pluggable(BenchFt232r("DAMAGED1"));
    // Changed after Pluggable has computed the image, so its checksum no longer matches the rest.
    damaged.image[0x7E] ^= 0xFF;
    PlugAndOpen(damaged);
    // Reading succeeds, as it only fetches the words; the checksum is looked at when decoding.
    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0);
    EXPECT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), -1);
    EXPECT_STREQ(ftdi_get_error_string(ftdi.get()), "EEPROM checksum error");
}

}  // namespace
