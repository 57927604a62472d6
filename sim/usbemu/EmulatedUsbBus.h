#pragma once
// A USB bus of emulated FT232R converters for the native libftdi edition's tests: a umockdev
// testbed in which each plugged converter has its sysfs entries, its usbfs node served by the
// chip model, and (while the serial driver holds it) its terminal. The real libusb and libftdi
// run against it in any process started with the umockdev preload and this bus's UMOCKDEV_DIR
// (in this process: set by the constructor). Nothing reaches the machine's real USB devices:
// the bus number is one no host has, so a node missing from the testbed opens nothing real.
//
// Construct it before libusb is first initialised in the process; libusb looks at sysfs once.
#include <umockdev.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "BusLink.h"
#include "ControlTransfer.h"
#include "EmulatedFt232r.h"
#include "GlibOwners.h"

class ConverterSysfs;
class UsbfsDevice;

class CEmulatedUsbBus {
public:
    using ConverterId = std::size_t;
    static constexpr std::uint8_t kBusNumber = 200;

    CEmulatedUsbBus();
    ~CEmulatedUsbBus();
    CEmulatedUsbBus(const CEmulatedUsbBus&) = delete;
    CEmulatedUsbBus& operator=(const CEmulatedUsbBus&) = delete;

    // The testbed's folder, the UMOCKDEV_DIR of programs run against the bus.
    const std::string& RootDir() const { return m_root; }

    // Plugs a converter in at the lowest free port with the next device number; its id stays
    // valid after it is unplugged. Throws std::runtime_error when umockdev refuses.
    ConverterId Plug(const EmulatedFt232r& converter);
    // From now on its node answers every request with ENODEV, as a device that went away;
    // its entries and terminal are gone. Unplugging twice does nothing.
    void Unplug(ConverterId id);
    bool Plugged(ConverterId id) const;

    EmulatedEeprom Eeprom(ConverterId id) const;
    // Every control request the converter received, in order.
    std::vector<ReceivedRequest> Requests(ConverterId id) const;
    // "/dev/bus/usb/200/002"
    std::string DeviceNode(ConverterId id) const;
    std::size_t ConverterCount() const;

private:
    struct Converter;

    const Converter& At(ConverterId id) const;

    std::shared_ptr<BusLink> m_link;
    GObjectOwner<UMockdevTestbed> m_testbed;
    GObjectOwner<UMockdevIoctlBase> m_terminalHandler;
    std::string m_root;
    std::vector<std::unique_ptr<Converter>> m_converters;
    std::uint8_t m_nextDeviceNumber = 2;
};
