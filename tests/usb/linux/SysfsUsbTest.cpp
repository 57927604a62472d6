/*
 * Checks the lookup of USB devices on a small sysfs tree built in a temporary folder, so no device
 * has to be plugged in. AddDevice lays out the attribute files, SysfsUsbDeviceFolder picks a
 * folder by bus and device number, and that folder is then handed to SysfsUsbSerial and
 * SysfsUsbTerminal.
 */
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

}  // namespace
