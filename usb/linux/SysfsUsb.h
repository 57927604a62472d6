#pragma once
// What the kernel tells of an attached USB device through sysfs, read without opening it: its
// serial number and the terminal the serial driver made for it. The root is /sys unless a test
// points it elsewhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The device's folder under <root>/bus/usb/devices ("1-4"), found by bus and device number;
// empty when no device there has them.
std::string SysfsUsbDeviceFolder(const std::string& root, std::uint8_t bus, std::uint8_t address);

// The device's serial number attribute as 8-bit text (SysfsLatin1FromUtf8); nothing when it has
// none.
std::optional<std::string> SysfsUsbSerial(const std::string& deviceFolder);

// The kernel's UTF-8 (made from the device's UTF-16 string) as the 8-bit Latin-1 text the program
// works with: a character up to U+00FF becomes its one byte, as the EEPROM holds it. A character
// beyond U+00FF, and each byte that does not begin a well-formed UTF-8 sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, beyond U+10FFFF), becomes
// one '?', as Windows's 8-bit conversion puts its default character; so does a zero, which would
// end the text early where it is handed on. No such serial number can be
// written back (the EEPROM's record refuses it), and two that differ only there are listed alike,
// which the station takes as ambiguous rather than as one converter.
std::string SysfsLatin1FromUtf8(std::string_view utf8);

// "/dev/ttyUSB3": the terminal of the device's first interface (<folder>/<name>:1.0/ttyUSBn, or
// …/tty/ttyUSBn); empty when the serial driver is not bound to it.
std::string SysfsUsbTerminal(const std::string& deviceFolder);
