#pragma once
// A converter's entries in the testbed, laid out as the kernel shows a bound FT232R:
//   /sys/devices/200-1                          the USB device (subsystem usb)
//   /sys/devices/200-1/200-1:1.0                its interface, driver ftdi_sio while bound
//   /sys/devices/200-1/200-1:1.0/ttyUSB3        the serial port (subsystem usb-serial)
//   /sys/devices/200-1/200-1:1.0/ttyUSB3/tty/ttyUSB3   its terminal (subsystem tty)
// with /dev/bus/usb/200/002 (a file holding the descriptors, its ioctls served by the bus) and
// /dev/ttyUSB3 (a link to the terminal's target). Every change is announced with a uevent, so
// a libusb already running sees converters come and go. The caller serializes all calls.
#include <umockdev.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ft232rUsbDescriptors.h"
#include "OwnPseudoTerminal.h"
#include "SerialDriverBinding.h"

struct UsbAddress {
    std::uint8_t bus = 0;
    std::uint8_t device = 0;
    std::uint8_t port = 0;

    std::string SysName() const;     // "200-1"
    std::string DeviceNode() const;  // "/dev/bus/usb/200/002"
};

class ConverterSysfs final : public SerialDriverBinding {
public:
    // The testbed and the terminal handler (NewTerminalPassthrough) must outlive this object.
    // An empty `ttyTarget` gets a pseudo-terminal of its own.
    ConverterSysfs(UMockdevTestbed* testbed, UMockdevIoctlBase* terminalHandler,
                   const UsbAddress& address, const Ft232rUsbDescriptors& descriptors,
                   std::string ttyName, std::string ttyTarget);

    void Plug();
    void Unplug();

    bool HasTerminal() const override { return !m_ttyName.empty(); }
    bool DriverBound() const override { return !m_serialPath.empty(); }
    void BindDriver() override;
    void UnbindDriver() override;

private:
    using NameAndValue = std::pair<std::string, std::string>;

    std::string AddDevice(const char* subsystem, const std::string& name,
                          const std::vector<NameAndValue>& attributes,
                          const std::vector<NameAndValue>& properties);
    void RemoveDevice(std::string& path);
    std::string HostPath(const std::string& testbedPath) const;
    void WriteInterfaceEvent(bool driverBound);
    unsigned TerminalMinor() const;

    UMockdevTestbed* m_testbed;
    UMockdevIoctlBase* m_terminalHandler;
    std::string m_root;
    UsbAddress m_address;
    Ft232rUsbDescriptors m_descriptors;
    std::string m_ttyName;
    std::string m_ttyTarget;
    std::optional<OwnPseudoTerminal> m_ownTerminal;
    // The testbed's paths ("/sys/devices/..."); empty while the entry is absent.
    std::string m_devicePath;
    std::string m_interfacePath;
    std::string m_serialPath;
    std::string m_ttyPath;
};
