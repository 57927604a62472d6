/*
 * Runs the emulated bus: gives each converter an address, connects its node to the device object
 * that answers it, and has its sysfs entries added and removed. Calls that use the converter list
 * hold the lock in the shared BusLink, which the devices are given too. An unplugged converter
 * keeps its place in the list, so an id is a plain index that stays valid, and its chip can still
 * be inspected.
 */
#include "EmulatedUsbBus.h"

#include <set>
#include <stdexcept>

#include "ConverterSysfs.h"
#include "Ft232rUsbDescriptors.h"
#include "TerminalPassthrough.h"
#include "UsbfsDevice.h"

// Members are destroyed from last to first, so `device`, created with a reference to `*sysfs`, is
// let go before it.
struct CEmulatedUsbBus::Converter {
    UsbAddress address;
    std::unique_ptr<ConverterSysfs> sysfs;
    std::shared_ptr<UsbfsDevice> device;
    bool plugged = true;
};

namespace {

constexpr std::uint8_t kFirstDeviceNumber = 2;  // 1 is the root hub's
constexpr std::uint8_t kLastDeviceNumber = 127;

// Wraps past 0 and the root hub: 126 is followed by 127, and 127 by 2.
std::uint8_t FollowingDeviceNumber(std::uint8_t number) {
    return number >= kLastDeviceNumber ? kFirstDeviceNumber : static_cast<std::uint8_t>(number + 1);
}

}  // namespace

// The members are initialised in the order the class declares them; m_root asks the testbed for
// its folder, so the testbed must come before it.
CEmulatedUsbBus::CEmulatedUsbBus()
    : m_link(std::make_shared<BusLink>()),
      m_testbed(umockdev_testbed_new()),
      m_terminalHandler(NewTerminalPassthrough()),
      m_root(TakeGString(umockdev_testbed_get_root_dir(m_testbed.get()))) {}

CEmulatedUsbBus::~CEmulatedUsbBus() {
    {
        // A client that closes after this finds the bus closed.
        const std::lock_guard<std::mutex> lock(m_link->lock);
        m_link->open = false;
        // Unplugged converters were already detached in Unplug.
        for (const std::unique_ptr<Converter>& converter : m_converters)
            if (converter->plugged)
                umockdev_testbed_detach_ioctl(m_testbed.get(),
                                              converter->address.DeviceNode().c_str(), nullptr);
    }
    // The converters go first, because each ConverterSysfs holds plain pointers to the testbed and
    // the terminal handler.
    m_converters.clear();
    m_testbed.reset();
    m_terminalHandler.reset();
}

// The converter joins the list only after every step has succeeded, so a failed plug yields no id,
// though its device number is used up.
CEmulatedUsbBus::ConverterId CEmulatedUsbBus::Plug(const EmulatedFt232r& converter) {
    const std::lock_guard<std::mutex> lock(m_link->lock);
    std::set<unsigned> portsInUse;
    std::set<unsigned> numbersInUse;
    for (const std::unique_ptr<Converter>& other : m_converters) {
        if (!other->plugged) continue;
        portsInUse.insert(other->address.port);
        numbersInUse.insert(other->address.device);
    }
    // Numbers 2 to 127 allow 126 converters at once. With one known to be free, the search for a
    // number below must end.
    if (numbersInUse.size() >= kLastDeviceNumber - kFirstDeviceNumber + 1)
        throw std::runtime_error("the emulated bus is full");
    // Ports are reused at once, numbers are not: with 2 and 3 plugged in at ports 1 and 2,
    // unplugging the first gives the next converter port 1 but number 4.
    UsbAddress address{kBusNumber, 0, 1};
    while (portsInUse.count(address.port) != 0) ++address.port;
    // Device numbers count up as the kernel's do, passing over the ones still in use.
    while (numbersInUse.count(m_nextDeviceNumber) != 0)
        m_nextDeviceNumber = FollowingDeviceNumber(m_nextDeviceNumber);
    address.device = m_nextDeviceNumber;
    m_nextDeviceNumber = FollowingDeviceNumber(m_nextDeviceNumber);

    auto entry = std::make_unique<Converter>();
    entry->address = address;
    // Picks the image as Ft232rChip does, so sysfs and the chip's own answers describe the same
    // device.
    entry->sysfs = std::make_unique<ConverterSysfs>(
        m_testbed.get(), m_terminalHandler.get(), address,
        UsbDescriptorsOf(converter.pluggedInImage.value_or(converter.image)), converter.ttyName,
        converter.ttyTarget);
    entry->device = UsbfsDevice::Create(m_link, converter, *entry->sysfs, address.device);

    // The node answers before the converter is announced, so a libusb that hears of it can
    // open it at once.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed.get(), address.DeviceNode().c_str(),
                                       entry->device->Handler(), &error)) {
        const GErrorOwner owner(error);
        throw std::runtime_error("umockdev cannot serve " + address.DeviceNode() + ": " +
                                 (error != nullptr ? error->message : "unknown error"));
    }
    try {
        entry->sysfs->Plug();
    } catch (...) {
        // Otherwise the node would stay attached to a device whose plugging failed.
        umockdev_testbed_detach_ioctl(m_testbed.get(), address.DeviceNode().c_str(), nullptr);
        throw;
    }
    m_converters.push_back(std::move(entry));
    return m_converters.size() - 1;
}

void CEmulatedUsbBus::Unplug(ConverterId id) {
    const std::lock_guard<std::mutex> lock(m_link->lock);
    // An unknown id makes at() throw std::out_of_range.
    Converter& converter = *m_converters.at(id);
    if (!converter.plugged) return;
    converter.plugged = false;
    // The device is told before its entries vanish; the handler is detached last.
    converter.device->Unplug();
    converter.sysfs->Unplug();
    umockdev_testbed_detach_ioctl(m_testbed.get(), converter.address.DeviceNode().c_str(), nullptr);
}

bool CEmulatedUsbBus::Plugged(ConverterId id) const {
    const std::lock_guard<std::mutex> lock(m_link->lock);
    return At(id).plugged;
}

EmulatedEeprom CEmulatedUsbBus::Eeprom(ConverterId id) const {
    const std::lock_guard<std::mutex> lock(m_link->lock);
    return At(id).device->Chip().Eeprom();
}

std::vector<ReceivedRequest> CEmulatedUsbBus::Requests(ConverterId id) const {
    // The list is copied while the lock is held, so later requests do not alter the caller's
    // result.
    const std::lock_guard<std::mutex> lock(m_link->lock);
    return At(id).device->Chip().Requests();
}

std::string CEmulatedUsbBus::DeviceNode(ConverterId id) const {
    const std::lock_guard<std::mutex> lock(m_link->lock);
    return At(id).address.DeviceNode();
}

std::size_t CEmulatedUsbBus::ConverterCount() const {
    const std::lock_guard<std::mutex> lock(m_link->lock);
    return m_converters.size();
}

// Takes no lock itself: callers must hold it, and for as long as they use the reference.
const CEmulatedUsbBus::Converter& CEmulatedUsbBus::At(ConverterId id) const {
    return *m_converters.at(id);
}
