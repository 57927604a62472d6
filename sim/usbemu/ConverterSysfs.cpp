/*
 * Builds and takes down what one emulated converter shows inside a umockdev testbed: sysfs
 * entries, files under /dev and uevents. Plug adds the USB device and its interface, then lets
 * BindDriver add the serial port and terminal, which can come and go on their own; Unplug removes
 * everything, children first. The four stored paths carry the state: each is filled when its entry
 * is added and cleared when it is removed, and the calls test them to see whether there is work to
 * do. Parents are added before children, because a child's name extends its parent's.
 */
#include "ConverterSysfs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "GlibOwners.h"
#include "Latin1Text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSerialDriver = "ftdi_sio";

// Pads with zeros to `digits` but does not cut a longer value: Hex(0x403, 4) gives "0403", the
// form sysfs uses for ids, where ProductKey prints 403.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string Line(const std::string& text) {
    return text + "\n";
}

std::string ThreeDigits(unsigned number) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", number);
    return text;
}

// Gives the layout usbfs readers expect: the device descriptor with the configuration directly
// behind it.
std::vector<std::uint8_t> Concatenated(const std::vector<std::uint8_t>& first,
                                       const std::vector<std::uint8_t>& second) {
    std::vector<std::uint8_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

// "PRODUCT=403/6001/600", as the kernel writes it (hex without leading zeros).
std::string ProductKey(const Ft232rUsbDescriptors& descriptors) {
    char text[32];
    std::snprintf(text, sizeof text, "%x/%x/%x", static_cast<unsigned>(descriptors.vendorId),
                  static_cast<unsigned>(descriptors.productId),
                  static_cast<unsigned>(kFt232rRelease));
    return text;
}

// Makes missing parent folders and replaces an existing file. A failed open leaves the stream in a
// failed state, so the test after the write catches that too.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// Built from the port, not the device number, so a converter plugged into the same port again gets
// the same sysfs name although its device number has moved on.
std::string UsbAddress::SysName() const {
    return std::to_string(bus) + "-" + std::to_string(port);
}

std::string UsbAddress::DeviceNode() const {
    return "/dev/bus/usb/" + ThreeDigits(bus) + "/" + ThreeDigits(device);
}

ConverterSysfs::ConverterSysfs(UMockdevTestbed* testbed, UMockdevIoctlBase* terminalHandler,
                               const UsbAddress& address, const Ft232rUsbDescriptors& descriptors,
                               std::string ttyName, std::string ttyTarget)
    : m_testbed(testbed),
      m_terminalHandler(terminalHandler),
      m_root(TakeGString(umockdev_testbed_get_root_dir(testbed))),
      m_address(address),
      m_descriptors(descriptors),
      m_ttyName(std::move(ttyName)),
      m_ttyTarget(std::move(ttyTarget)) {
    // Made once and kept for the object's life, so binding again links to the same
    // pseudo-terminal.
    if (HasTerminal() && m_ttyTarget.empty()) m_ownTerminal.emplace();
}

void ConverterSysfs::Plug() {
    const std::string name = m_address.SysName();
    const std::vector<std::uint8_t> descriptors =
        Concatenated(m_descriptors.device, m_descriptors.configuration);
    // usbfs reads descriptors from the node itself when it has no sysfs to read them from.
    WriteFile(HostPath(m_address.DeviceNode()), descriptors);
    // The drivers' folders, so the driver links lead somewhere.
    fs::create_directories(HostPath("/sys/bus/usb/drivers/ftdi_sio"));
    fs::create_directories(HostPath("/sys/bus/usb-serial/drivers/ftdi_sio"));

    // The values copy the kernel's formatting, down to the leading blank in " 2.00" and " 1". The
    // descriptor counts current in units of 2 mA, so 45 units become "90mA".
    std::vector<NameAndValue> attributes = {
        {"busnum", Line(std::to_string(m_address.bus))},
        {"devnum", Line(std::to_string(m_address.device))},
        {"devpath", Line(std::to_string(m_address.port))},
        {"speed", "12\n"},
        {"version", " 2.00\n"},
        {"bConfigurationValue", "1\n"},
        {"bNumConfigurations", "1\n"},
        {"bNumInterfaces", " 1\n"},
        {"bDeviceClass", "00\n"},
        {"bDeviceSubClass", "00\n"},
        {"bDeviceProtocol", "00\n"},
        {"bMaxPacketSize0", "8\n"},
        {"idVendor", Line(Hex(m_descriptors.vendorId, 4))},
        {"idProduct", Line(Hex(m_descriptors.productId, 4))},
        {"bcdDevice", Line(Hex(kFt232rRelease, 4))},
        {"bmAttributes", Line(Hex(m_descriptors.configAttributes, 2))},
        {"bMaxPower", Line(std::to_string(2 * m_descriptors.maxPowerUnits) + "mA")},
        {"maxchild", "0\n"},
        {"removable", "removable\n"},
        {"manufacturer", Line(Utf8FromLatin1(m_descriptors.manufacturer))},
        {"product", Line(Utf8FromLatin1(m_descriptors.product))},
    };
    // Without a reported serial number the attribute is absent, not empty.
    if (m_descriptors.reportsSerial)
        attributes.push_back({"serial", Line(Utf8FromLatin1(m_descriptors.serial))});
    // Linux gives each USB bus 128 minors and counts buses and devices from 1: bus 200, device 2
    // is 199 * 128 + 1 = 25473.
    const std::string number =
        std::to_string((m_address.bus - 1U) * 128U + (m_address.device - 1U));
    m_devicePath = AddDevice("usb", name, attributes,
                             {{"DEVNAME", m_address.DeviceNode()},
                              {"DEVTYPE", "usb_device"},
                              {"DRIVER", "usb"},
                              {"PRODUCT", ProductKey(m_descriptors)},
                              {"TYPE", "0/0/0"},
                              {"BUSNUM", ThreeDigits(m_address.bus)},
                              {"DEVNUM", ThreeDigits(m_address.device)},
                              {"MAJOR", "189"},
                              {"MINOR", number}});
    // Descriptors can hold zero bytes, so they need the call that takes a length; as text they
    // would end at the first zero.
    umockdev_testbed_set_attribute_binary(m_testbed, m_devicePath.c_str(), "descriptors",
                                          const_cast<guint8*>(descriptors.data()),
                                          static_cast<gint>(descriptors.size()));
    // Set after adding: umockdev would keep a "dev" given when adding as a node record that a
    // second plug of the same number could not make again.
    umockdev_testbed_set_attribute(m_testbed, m_devicePath.c_str(), "dev",
                                   Line("189:" + number).c_str());

    // The interface's folder lies inside the device's and is named for configuration 1, interface
    // 0.
    m_interfacePath = AddDevice("usb", name + "/" + name + ":1.0",
                                {{"bInterfaceNumber", "00\n"},
                                 {"bAlternateSetting", " 0\n"},
                                 {"bNumEndpoints", "02\n"},
                                 {"bInterfaceClass", "ff\n"},
                                 {"bInterfaceSubClass", "ff\n"},
                                 {"bInterfaceProtocol", "ff\n"},
                                 {"interface", Line(Utf8FromLatin1(m_descriptors.product))}},
                                {});
    // No driver holds the interface yet; BindDriver writes this text again with a DRIVER line.
    WriteInterfaceEvent(false);
    // Announced once both entries are filled in, so a listener that reads sysfs on the first event
    // already finds the interface.
    umockdev_testbed_uevent(m_testbed, m_devicePath.c_str(), "add");
    umockdev_testbed_uevent(m_testbed, m_interfacePath.c_str(), "add");
    if (HasTerminal()) BindDriver();
}

void ConverterSysfs::Unplug() {
    // An empty path means not plugged in, or already unplugged.
    if (m_devicePath.empty()) return;
    // Has to come first: UnbindDriver still writes to the interface's entry through
    // m_interfacePath.
    if (DriverBound()) UnbindDriver();
    // The events name their devices by the stored paths, which RemoveDevice clears, so they are
    // sent before it runs.
    umockdev_testbed_uevent(m_testbed, m_interfacePath.c_str(), "remove");
    umockdev_testbed_uevent(m_testbed, m_devicePath.c_str(), "remove");
    RemoveDevice(m_interfacePath);
    RemoveDevice(m_devicePath);
    std::error_code ignored;
    fs::remove(HostPath(m_address.DeviceNode()), ignored);
}

void ConverterSysfs::BindDriver() {
    // Repeated calls, and calls while the converter is unplugged, change nothing.
    if (!HasTerminal() || DriverBound() || m_interfacePath.empty()) return;
    // AddDevice wants a name relative to /sys/devices/, so that prefix is cut:
    // "/sys/devices/200-1/200-1:1.0" with ttyUSB3 gives "200-1/200-1:1.0/ttyUSB3".
    const std::string serialName =
        m_interfacePath.substr(std::string("/sys/devices/").size()) + "/" + m_ttyName;
    // DriverBound() reads this path, so it is true from here on.
    m_serialPath =
        AddDevice("usb-serial", serialName, {{"port_number", "0\n"}}, {{"DRIVER", kSerialDriver}});
    // Resolved from the port's own folder: four steps up from /sys/devices/200-1/200-1:1.0/ttyUSB3
    // is /sys. The interface lies one level higher, so its driver link below takes three.
    umockdev_testbed_set_attribute_link(m_testbed, m_serialPath.c_str(), "driver",
                                        "../../../../bus/usb-serial/drivers/ftdi_sio");
    const std::string minor = std::to_string(TerminalMinor());
    m_ttyPath = AddDevice("tty", serialName + "/tty/" + m_ttyName, {},
                          {{"DEVNAME", "/dev/" + m_ttyName}, {"MAJOR", "188"}, {"MINOR", minor}});
    // Set after adding for the same reason as the device's "dev" in Plug: the same terminal can be
    // bound again.
    umockdev_testbed_set_attribute(m_testbed, m_ttyPath.c_str(), "dev",
                                   Line("188:" + minor).c_str());
    // The terminal's device is its serial port, as in the kernel's sysfs.
    umockdev_testbed_set_attribute_link(m_testbed, m_ttyPath.c_str(), "device",
                                        ("../../../" + m_ttyName).c_str());

    const fs::path link = HostPath("/dev/" + m_ttyName);
    fs::create_directories(link.parent_path());
    std::error_code ignored;
    // create_symlink throws if the name exists, so a leftover link is cleared first; a missing one
    // is no error.
    fs::remove(link, ignored);
    fs::create_symlink(m_ownTerminal ? m_ownTerminal->Path() : m_ttyTarget, link);
    GError* error = nullptr;
    // umockdev knows the terminal by its name inside the testbed, not by the host path used for
    // the link.
    if (!umockdev_testbed_attach_ioctl(m_testbed, ("/dev/" + m_ttyName).c_str(), m_terminalHandler,
                                       &error)) {
        const GErrorOwner owner(error);
        throw std::runtime_error("umockdev cannot serve /dev/" + m_ttyName);
    }

    umockdev_testbed_set_attribute_link(m_testbed, m_interfacePath.c_str(), "driver",
                                        "../../../bus/usb/drivers/ftdi_sio");
    WriteInterfaceEvent(true);
    // Sent last, when the link, the ioctl handler and the driver entry are in place; the port
    // comes before the terminal below it.
    umockdev_testbed_uevent(m_testbed, m_serialPath.c_str(), "add");
    umockdev_testbed_uevent(m_testbed, m_ttyPath.c_str(), "add");
}

// Undoes BindDriver but leaves the USB device and interface, so the driver can be bound again
// later.
void ConverterSysfs::UnbindDriver() {
    if (!DriverBound()) return;
    umockdev_testbed_uevent(m_testbed, m_ttyPath.c_str(), "remove");
    umockdev_testbed_uevent(m_testbed, m_serialPath.c_str(), "remove");
    RemoveDevice(m_ttyPath);
    // Clears m_serialPath, which makes DriverBound() false.
    RemoveDevice(m_serialPath);
    umockdev_testbed_detach_ioctl(m_testbed, ("/dev/" + m_ttyName).c_str(), nullptr);
    std::error_code ignored;
    fs::remove(HostPath("/dev/" + m_ttyName), ignored);
    // The interface entry stays, so its driver link must be removed separately. fs::remove deletes
    // the link itself, not the folder it leads to.
    fs::remove(HostPath(m_interfacePath + "/driver"), ignored);
    WriteInterfaceEvent(false);
}

// Returns the new entry's path in the testbed, which callers store as the sign that it exists. The
// name's slashes do the nesting; no parent is passed.
std::string ConverterSysfs::AddDevice(const char* subsystem, const std::string& name,
                                      const std::vector<NameAndValue>& attributes,
                                      const std::vector<NameAndValue>& properties) {
    // umockdev takes each list as names and values by turns, ended by a null.
    const auto terminated = [](const std::vector<NameAndValue>& entries) {
        // The pointers lead into the caller's strings, so those must live until umockdev returns.
        // One pair {"speed", "12\n"} becomes three pointers: name, value, null; an empty list is a
        // lone null.
        std::vector<gchar*> pointers;
        for (const auto& [key, value] : entries) {
            pointers.push_back(const_cast<gchar*>(key.c_str()));
            pointers.push_back(const_cast<gchar*>(value.c_str()));
        }
        pointers.push_back(nullptr);
        return pointers;
    };
    std::vector<gchar*> attributePointers = terminated(attributes);
    std::vector<gchar*> propertyPointers = terminated(properties);
    std::string path = TakeGString(umockdev_testbed_add_devicev(m_testbed, subsystem, name.c_str(),
                                                                nullptr, attributePointers.data(),
                                                                propertyPointers.data()));
    // An empty path must not get through, as the members use it to mean that the entry is absent.
    if (path.empty()) throw std::runtime_error("umockdev could not add " + name);
    return path;
}

// Takes the stored member by reference, so removing the entry and marking it absent happen
// together.
void ConverterSysfs::RemoveDevice(std::string& path) {
    if (path.empty()) return;
    umockdev_testbed_remove_device(m_testbed, path.c_str());
    path.clear();
}

// Joined as plain text because testbed paths start with a slash: fs::path's own / operator would
// drop the root before an absolute path.
std::string ConverterSysfs::HostPath(const std::string& testbedPath) const {
    return m_root + testbedPath;
}

// Replaces the whole text, so a DRIVER line from an earlier binding disappears when `driverBound`
// is false. The interface class 255 is the decimal form of the "ff" attributes. Needs
// m_interfacePath to be set.
void ConverterSysfs::WriteInterfaceEvent(bool driverBound) {
    std::string text = "DEVTYPE=usb_interface\nPRODUCT=" + ProductKey(m_descriptors) +
                       "\nTYPE=0/0/0\nINTERFACE=255/255/255\n";
    if (driverBound) text += std::string("DRIVER=") + kSerialDriver + "\n";
    umockdev_testbed_set_attribute(m_testbed, m_interfacePath.c_str(), "uevent", text.c_str());
}

// Steps back over the digits that end the name: for "ttyUSB12" it stops at index 6 and returns 12.
unsigned ConverterSysfs::TerminalMinor() const {
    std::size_t digits = m_ttyName.size();
    while (digits > 0 && m_ttyName[digits - 1] >= '0' && m_ttyName[digits - 1] <= '9') --digits;
    // No number at the end, or one of more than six digits, counts as 0; the limit also keeps
    // std::stoul within range.
    if (digits == m_ttyName.size() || m_ttyName.size() - digits > 6) return 0;
    return static_cast<unsigned>(std::stoul(m_ttyName.substr(digits)));
}
