#include "SysfsUsb.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempDirectory.h"

namespace {

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A device folder as the kernel shows it: bus and device number, the serial number, and the
// serial driver's terminal under its first interface.
std::filesystem::path AddDevice(const std::filesystem::path& root, const std::string& name, int bus,
                                int address, const std::string& terminalPath) {
    const std::filesystem::path device = root / "bus/usb/devices" / name;
    WriteFile(device / "busnum", std::to_string(bus) + "\n");
    WriteFile(device / "devnum", std::to_string(address) + "\n");
    // The line end is part of the file; the serial number is expected back without it.
    WriteFile(device / "serial", "FT" + name + "\n");
    if (!terminalPath.empty()) std::filesystem::create_directories(device / terminalPath);
    return device;
}

TEST(SysfsUsb, ADeviceIsFoundByBusAndNumberWithItsSerialAndTerminal) {
    const TempDirectory root;
    // Device number 2 exists on bus 1 and on bus 2, so both numbers must match. The terminal lies
    // directly under the interface here and below a "tty" folder in the next device.
    AddDevice(root.Path(), "1-1", 1, 2, "1-1:1.0/ttyUSB0");
    AddDevice(root.Path(), "1-2", 1, 3, "1-2:1.0/tty/ttyUSB7");
    AddDevice(root.Path(), "2-1", 2, 2, "");
    // An interface folder with a bus number but no device number must not disturb the search.
    WriteFile(root.Path() / "bus/usb/devices/1-1:1.0/busnum", "1\n");

    const std::string first = SysfsUsbDeviceFolder(root.Path().string(), 1, 2);
    EXPECT_EQ(std::filesystem::path(first).filename(), "1-1");
    EXPECT_EQ(SysfsUsbSerial(first), "FT1-1");
    EXPECT_EQ(SysfsUsbTerminal(first), "/dev/ttyUSB0");

    const std::string second = SysfsUsbDeviceFolder(root.Path().string(), 1, 3);
    EXPECT_EQ(SysfsUsbTerminal(second), "/dev/ttyUSB7");

    // The serial driver not bound: no terminal, "kein Port".
    const std::string unbound = SysfsUsbDeviceFolder(root.Path().string(), 2, 2);
    EXPECT_EQ(std::filesystem::path(unbound).filename(), "2-1");
    EXPECT_EQ(SysfsUsbTerminal(unbound), "");

    EXPECT_EQ(SysfsUsbDeviceFolder(root.Path().string(), 3, 1), "");
    EXPECT_EQ(SysfsUsbSerial(""), std::nullopt);
}

// The kernel's UTF-8 back to the 8-bit text the EEPROM holds; whatever has no Latin-1 form, or is
// no well-formed UTF-8, becomes one '?' per character or stray byte, and nothing is read past the
// text's end.
TEST(SysfsUsb, SerialNumbersAreDecodedFromUtf8ToLatin1) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string latin1;
    };
    const Case cases[] = {
        {"ascii", "FT5K2M8A", "FT5K2M8A"},
        {"two-byte Latin-1", "FT\xC3\x9CXT1N9", "FT\xDCXT1N9"},
        {"highest Latin-1", "\xC3\xBF", "\xFF"},
        {"just beyond Latin-1", "A\xC4\x80Z", "A?Z"},
        {"three bytes", "\xE2\x82\xACZ", "?Z"},
        {"four bytes", "\xF0\x9F\x98\x80", "?"},
        {"stray continuation byte", "A\x9CZ", "A?Z"},
        {"Latin-1 byte, not UTF-8", "FT\xDC", "FT?"},
        {"cut short at the end", "FT\xC3", "FT?"},
        {"cut short at the end of a four-byte form", "FT\xF0\x9F\x98", "FT???"},
        {"cut short before a character", "\xE2\x82Z", "??Z"},
        {"overlong two bytes", "\xC0\xAF", "??"},
        {"overlong three bytes", "\xE0\x80\xAF", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", "?????"},
        {"zero", std::string("A\0B", 3), "A?B"},
        {"empty", "", ""},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(SysfsLatin1FromUtf8(entry.utf8), entry.latin1) << entry.name;
}

TEST(SysfsUsb, TheSerialAttributeIsReadWholeAndDecoded) {
    const TempDirectory root;
    const std::filesystem::path device = AddDevice(root.Path(), "1-1", 1, 2, "");
    WriteFile(device / "serial", "FT\xC3\x9CXT1N9\n");
    EXPECT_EQ(SysfsUsbSerial(device.string()), "FT\xDCXT1N9");
    // A line end within it is part of it; only the kernel's own at the end is not.
    WriteFile(device / "serial", "FT01\nAB\n");
    EXPECT_EQ(SysfsUsbSerial(device.string()), "FT01\nAB");
    WriteFile(device / "serial", "FT0123456789ABCD");
    EXPECT_EQ(SysfsUsbSerial(device.string()), "FT0123456789ABCD");
}

}  // namespace
