// libftdi finds the emulated converters, reads their USB strings and opens the one it is asked
// for, as it would real ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "EmulatedUsbBus.h"
#include "FtdiTestSupport.h"

namespace {

// Each test plugs emulated converters into a bus of its own and then looks at them through libftdi
// and libusb. Where whole lists are compared, ListedNow makes one search and returns the strings
// sorted, so the expected lists don't depend on the order libusb enumerates in. Most tests plug
// before they create the libftdi context; the last one creates the context first, to see
// converters arrive and leave under it.
class UsbemuLibftdiListing : public testing::Test {
protected:
    CEmulatedUsbBus bus;
};

// Searches anew at each call, so the result is the bus as libusb sees it at that moment. Expected
// lists must be written in sorted order to compare equal.
std::vector<ListedStrings> ListedNow(ftdi_context* ftdi) {
    const FoundConverters found(ftdi);
    std::vector<ListedStrings> listed;
    for (libusb_device* device : found.Devices()) listed.push_back(StringsOf(ftdi, device));
    std::sort(listed.begin(), listed.end());
    return listed;
}

TEST_F(UsbemuLibftdiListing, FindAllListsEveryPluggedConverterWithItsStrings) {
    bus.Plug(Pluggable(BenchFt232r("FT4X7Q2A", "USB Serial Port")));
    bus.Plug(Pluggable(BenchFt232r("QV7R2K5D", "Norvalt USB-Stick", "Quarnefeld")));
    bus.Plug(Pluggable(BenchFt232r("A9K2L7PX")));

    const FtdiOwner ftdi = NewFtdi();
    ASSERT_NE(ftdi, nullptr);
    EXPECT_EQ(FoundConverters(ftdi.get()).Count(), 3);
    // In sorted order, not plug order: "FTDI" before "Quarnefeld", then "FT232R USB UART" before
    // "USB Serial Port".
    const std::vector<ListedStrings> expected = {
        {"FTDI", "FT232R USB UART", "A9K2L7PX"},
        {"FTDI", "USB Serial Port", "FT4X7Q2A"},
        {"Quarnefeld", "Norvalt USB-Stick", "QV7R2K5D"},
    };
    EXPECT_EQ(ListedNow(ftdi.get()), expected);
}

TEST_F(UsbemuLibftdiListing, AConverterWithoutSerialNumberReportsNone) {
    ConverterState quiet = BenchFt232r("HIDDEN01");
    // The state still holds HIDDEN01; only the enable bit is off, and that alone must make the
    // device descriptor report string index 0.
    quiet.eeprom.SerNumEnableR = 0;
    bus.Plug(Pluggable(quiet));

    const FtdiOwner ftdi = NewFtdi();
    const FoundConverters found(ftdi.get());
    ASSERT_EQ(found.Count(), 1);
    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(found.Devices().front(), &descriptor), 0);
    EXPECT_EQ(descriptor.iSerialNumber, 0);
    // libftdi 1.5 asks for string 0 then, which libusb refuses: the call fails as a whole.
    EXPECT_EQ(StringsOf(ftdi.get(), found.Devices().front()).manufacturer, "<failed -9>");
    char manufacturer[64] = {};
    char description[64] = {};
    // A null serial buffer of size 0 makes libftdi skip that string, so the other two can still be
    // read.
    ASSERT_EQ(
        ftdi_usb_get_strings(ftdi.get(), found.Devices().front(), manufacturer, sizeof manufacturer,
                             description, sizeof description, nullptr, 0),
        0);
    EXPECT_STREQ(manufacturer, "FTDI");
    EXPECT_STREQ(description, "FT232R USB UART");
}

TEST_F(UsbemuLibftdiListing, ListsWhatItWasPluggedInWithNotWhatItHoldsSince) {
    ConverterState rewritten = BenchFt232r("NEWSER01", "Norvalt USB-Stick");
    // The state now holds NEWSER01, but the host must go on seeing the strings given at plug-in,
    // as a real converter keeps its descriptors until it enumerates again.
    rewritten.pluggedInAs = PluggedInDescriptors{"OLDSER01", "USB Serial Port"};
    bus.Plug(Pluggable(rewritten));

    const FtdiOwner ftdi = NewFtdi();
    const std::vector<ListedStrings> expected = {{"FTDI", "USB Serial Port", "OLDSER01"}};
    EXPECT_EQ(ListedNow(ftdi.get()), expected);
}

TEST_F(UsbemuLibftdiListing, OpenDescIndexOpensTheIndexthMatchingConverter) {
    bus.Plug(Pluggable(BenchFt232r("FIRST001", "USB Serial Port")));
    // This one has another description, so index 1 has to count matches only; counted over all
    // three converters it could land here.
    bus.Plug(Pluggable(BenchFt232r("OTHER001", "FT232R USB UART")));
    bus.Plug(Pluggable(BenchFt232r("SECOND01", "USB Serial Port")));

    const FtdiOwner ftdi = NewFtdi();
    // The description filters, the null serial number matches any, and 1 asks for the second
    // match.
    ASSERT_EQ(ftdi_usb_open_desc_index(ftdi.get(), 0x0403, 0x6001, "USB Serial Port", nullptr, 1),
              0)
        << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(ftdi->type, TYPE_R);
    unsigned char serial[64] = {};
    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(libusb_get_device(ftdi->usb_dev), &descriptor), 0);
    ASSERT_GT(libusb_get_string_descriptor_ascii(ftdi->usb_dev, descriptor.iSerialNumber, serial,
                                                 sizeof serial),
              0);
    // libusb lists devices in an order of its own; either "USB Serial Port" converter is fine,
    // as long as index 1 is not index 0.
    const std::string second = reinterpret_cast<const char*>(serial);
    EXPECT_TRUE(second == "FIRST001" || second == "SECOND01") << second;
    // The same context opens the next converter, so this one has to be closed first.
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), 0);

    ASSERT_EQ(ftdi_usb_open_desc_index(ftdi.get(), 0x0403, 0x6001, "USB Serial Port", nullptr, 0),
              0);
    // The string index still comes from the converter opened first; both are built alike, so it
    // fits this one too.
    ASSERT_GT(libusb_get_string_descriptor_ascii(ftdi->usb_dev, descriptor.iSerialNumber, serial,
                                                 sizeof serial),
              0);
    // The buffer has been overwritten by now; `second` is a copy of the earlier serial number.
    EXPECT_NE(reinterpret_cast<const char*>(serial), second);
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), 0);
}

TEST_F(UsbemuLibftdiListing, ARunningLibusbSeesConvertersComeAndGo) {
    // Created while the bus is empty, so the converter below arrives at a libusb that is already
    // running.
    const FtdiOwner ftdi = NewFtdi();
    EXPECT_EQ(FoundConverters(ftdi.get()).Count(), 0);

    const CEmulatedUsbBus::ConverterId id = bus.Plug(Pluggable(BenchFt232r("HOTPLUG1")));
    // The news of a plug reaches libusb with a delay, so the count is awaited, not checked once.
    EXPECT_TRUE(Eventually([&] { return FoundConverters(ftdi.get()).Count() == 1; }));
    const std::vector<ListedStrings> expected = {{"FTDI", "FT232R USB UART", "HOTPLUG1"}};
    EXPECT_EQ(ListedNow(ftdi.get()), expected);

    bus.Unplug(id);
    EXPECT_TRUE(Eventually([&] { return FoundConverters(ftdi.get()).Count() == 0; }));
}

}  // namespace
