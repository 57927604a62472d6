#pragma once
// What the kernel tells of an attached USB device through sysfs, read without opening it: its
// serial number and the terminal the serial driver made for it. The root is /sys unless a test
// points it elsewhere.
#include <cstdint>
#include <optional>
#include <string>

// The device's folder under <root>/bus/usb/devices ("1-4"), found by bus and device number;
// empty when no device there has them.
std::string SysfsUsbDeviceFolder(const std::string& root, std::uint8_t bus, std::uint8_t address);

// The device's serial number attribute; nothing when it has none.
std::optional<std::string> SysfsUsbSerial(const std::string& deviceFolder);

// "/dev/ttyUSB3": the terminal of the device's first interface (<folder>/<name>:1.0/ttyUSBn, or
// …/tty/ttyUSBn); empty when the serial driver is not bound to it.
std::string SysfsUsbTerminal(const std::string& deviceFolder);
