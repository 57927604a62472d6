// A converter's terminal under the testbed: /dev/ttyUSBn leads to the target the caller gives
// (the device simulator's DIR/comN), sysfs shows it under the converter's interface, and it
// goes while libftdi has the serial driver detached.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "EmulatedUsbBus.h"
#include "FtdiTestSupport.h"
#include "UniqueFd.h"

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal linked as DIR/comN, the way the device simulator serves a port.
class SimulatedPort {
public:
    // Opens only the master side and links the terminal's name as comN; the terminal itself is
    // opened by whoever follows the link.
    explicit SimulatedPort(int number) {
        m_master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_TRUE(m_master.IsOpen());
        // Both grantpt and unlockpt have to come before anyone opens the terminal side.
        EXPECT_EQ(grantpt(m_master.Get()), 0);
        EXPECT_EQ(unlockpt(m_master.Get()), 0);
        std::array<char, 128> name{};
        EXPECT_EQ(ptsname_r(m_master.Get(), name.data(), name.size()), 0);
        // mkdtemp writes into its argument and needs a terminating zero, which the zero-filled
        // array supplies as long as the pattern stays shorter than 64 characters.
        // "/tmp/usbemu-links.XXXXXX" takes 24.
        std::array<char, 64> folder{};
        const std::string pattern = fs::temp_directory_path().string() + "/usbemu-links.XXXXXX";
        std::copy(pattern.begin(), pattern.end(), folder.begin());
        m_dir = mkdtemp(folder.data());
        m_link = m_dir + "/com" + std::to_string(number);
        fs::create_symlink(name.data(), m_link);
    }
    ~SimulatedPort() {
        std::error_code ignored;
        // remove_all removes the link itself and doesn't follow it to the terminal.
        fs::remove_all(m_dir, ignored);
    }
    const std::string& Link() const { return m_link; }
    int Master() const { return m_master.Get(); }

private:
    posix::UniqueFd m_master;
    std::string m_dir;
    std::string m_link;
};

// Reads the first line without its newline. A file that can't be opened gives an empty string, so
// a missing attribute fails the comparison.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Each test gets a new bus, so the one converter it plugs in is found at 200-1.
class UsbemuTerminal : public testing::Test {
protected:
    // Where /dev/ttyUSBn is in the testbed; asked there, so no real device is ever looked at.
    fs::path TestbedNode(const std::string& name) const {
        return fs::path(bus.RootDir()) / "dev" / name;
    }

    CEmulatedUsbBus bus;
};

TEST_F(UsbemuTerminal, OpeningTheTtyUnderThePreloadReachesTheTarget) {
    const SimulatedPort port(3);
    EmulatedFt232r converter = Pluggable(BenchFt232r("FT4X7Q2A"));
    converter.ttyName = "ttyUSB3";
    // The node leads to the comN link, which leads on to the pseudo-terminal: two links to follow.
    converter.ttyTarget = port.Link();
    bus.Plug(converter);

    const posix::UniqueFd terminal(open("/dev/ttyUSB3", O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(terminal.IsOpen());
    // What a port driver does to take the port: every ioctl reaches the real terminal.
    int exclusive = -1;
    // `exclusive` starts at -1, so the 0 below shows that the call really filled it in.
    ASSERT_EQ(ioctl(terminal.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ASSERT_EQ(ioctl(terminal.Get(), TIOCEXCL), 0);
    ASSERT_EQ(ioctl(terminal.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    termios settings{};
    ASSERT_EQ(tcgetattr(terminal.Get(), &settings), 0);
    // Raw mode is needed for the exchange below: by default a terminal holds input back until a
    // newline, so reading "pong" would block, and it would echo "pong" to the master.
    cfmakeraw(&settings);
    ASSERT_EQ(cfsetspeed(&settings, B115200), 0);
    ASSERT_EQ(tcsetattr(terminal.Get(), TCSANOW, &settings), 0);

    ASSERT_EQ(write(terminal.Get(), "ping", 4), 4);
    std::array<char, 8> heard{};
    // The read starts only after the write has returned, so the four bytes are already there.
    ASSERT_EQ(read(port.Master(), heard.data(), heard.size()), 4);
    EXPECT_EQ(std::string(heard.data(), 4), "ping");
    ASSERT_EQ(write(port.Master(), "pong", 4), 4);
    ASSERT_EQ(read(terminal.Get(), heard.data(), heard.size()), 4);
    EXPECT_EQ(std::string(heard.data(), 4), "pong");
}

TEST_F(UsbemuTerminal, SysfsShowsTheTerminalUnderTheConvertersInterface) {
    EmulatedFt232r converter = Pluggable(BenchFt232r("FT4X7Q2A", "USB Serial Port"));
    // ttyTarget stays unset here, unlike in the test above.
    converter.ttyName = "ttyUSB4";
    bus.Plug(converter);

    // The name is made of bus 200 and port 1, which the busnum attribute below repeats.
    const fs::path device = "/sys/bus/usb/devices/200-1";
    EXPECT_EQ(Attribute(device / "serial"), "FT4X7Q2A");
    EXPECT_EQ(Attribute(device / "product"), "USB Serial Port");
    // The ids and the release number are four hexadecimal digits without a prefix; busnum and
    // devnum are decimal.
    EXPECT_EQ(Attribute(device / "idVendor"), "0403");
    EXPECT_EQ(Attribute(device / "idProduct"), "6001");
    EXPECT_EQ(Attribute(device / "bcdDevice"), "0600");
    EXPECT_EQ(Attribute(device / "busnum"), "200");
    EXPECT_EQ(Attribute(device / "devnum"), "2");
    // "1.0" is configuration 1, interface 0. The serial port's directory sits under it, with the
    // tty class device of the same name further down.
    EXPECT_TRUE(fs::is_directory(device / "200-1:1.0" / "ttyUSB4"));
    EXPECT_TRUE(fs::is_directory(device / "200-1:1.0" / "ttyUSB4" / "tty" / "ttyUSB4"));
    EXPECT_EQ(fs::read_symlink(device / "200-1:1.0" / "driver").filename(), "ftdi_sio");
    EXPECT_TRUE(fs::exists("/sys/class/tty/ttyUSB4"));
    // canonical resolves the class entry and its "device" link, which must end at the port's
    // directory.
    EXPECT_EQ(fs::canonical("/sys/class/tty/ttyUSB4/device").filename(), "ttyUSB4");

    // Without a target the bus makes a terminal of its own: the node always leads somewhere.
    const posix::UniqueFd terminal(open("/dev/ttyUSB4", O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(terminal.IsOpen());
    EXPECT_EQ(isatty(terminal.Get()), 1);
}

TEST_F(UsbemuTerminal, ALibftdiThatReattachesTheDriverGivesTheTerminalBack) {
    EmulatedFt232r converter = Pluggable(BenchFt232r("FT4X7Q2A"));
    converter.ttyName = "ttyUSB5";
    bus.Plug(converter);
    // Checked before the open, so that the node's absence later can only come from the detach.
    ASSERT_TRUE(fs::is_symlink(TestbedNode("ttyUSB5")));

    const FtdiOwner ftdi = NewFtdi();
    // Must be set before the open, which is where libftdi detaches the driver; the close then
    // attaches it again.
    ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0) << ftdi_get_error_string(ftdi.get());
    // symlink_status looks at the link itself. A plain exists would follow it and take a dangling
    // link for a missing one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(TestbedNode("ttyUSB5"))));
    EXPECT_FALSE(fs::exists("/sys/class/tty/ttyUSB5"));
    // The EEPROM stays readable while the terminal is gone.
    EXPECT_EQ(ftdi_read_eeprom(ftdi.get()), 0);

    EXPECT_EQ(ftdi_usb_close(ftdi.get()), 0);
    EXPECT_TRUE(fs::is_symlink(TestbedNode("ttyUSB5")));
    EXPECT_TRUE(fs::exists("/sys/class/tty/ttyUSB5"));
}

TEST_F(UsbemuTerminal, ALibftdiThatOnlyDetachesLeavesTheConverterWithoutTerminal) {
    EmulatedFt232r converter = Pluggable(BenchFt232r("FT4X7Q2A"));
    converter.ttyName = "ttyUSB6";
    bus.Plug(converter);

    const FtdiOwner ftdi = NewFtdi();
    // The detach mode is left at libftdi's default, which detaches on open and doesn't attach
    // again on close.
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_FALSE(fs::exists("/sys/class/tty/ttyUSB6"));
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), 0);
    EXPECT_FALSE(fs::exists("/sys/class/tty/ttyUSB6"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(TestbedNode("ttyUSB6"))));

    // The driver comes back as libusb asks for it.
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0);
    ASSERT_EQ(ftdi_usb_close(ftdi.get()), 0);
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0);
    // libusb won't attach a driver to an interface that is still claimed, so the claim taken by
    // the open has to go first.
    EXPECT_EQ(libusb_release_interface(ftdi->usb_dev, 0), 0);
    EXPECT_EQ(libusb_attach_kernel_driver(ftdi->usb_dev, 0), 0);
    EXPECT_TRUE(fs::exists("/sys/class/tty/ttyUSB6"));
    // The result is left unchecked: the interface is already released, and libftdi's close
    // releases it once more.
    ftdi_usb_close(ftdi.get());
}

TEST_F(UsbemuTerminal, AConverterWithoutTerminalOpensAndHasNone) {
    // Without a ttyName the converter gets neither a node nor a bound driver, yet must open like
    // the others.
    bus.Plug(Pluggable(BenchFt232r("AL05JX3C")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(TestbedNode("ttyUSB0"))));
    EXPECT_FALSE(fs::exists("/sys/bus/usb/devices/200-1/200-1:1.0/driver"));
    const FtdiOwner ftdi = NewFtdi();
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0) << ftdi_get_error_string(ftdi.get());
    // Interface 0 is still claimed here, the case in which libusb answers with BUSY; the test
    // above releases it first.
    EXPECT_EQ(libusb_attach_kernel_driver(ftdi->usb_dev, 0), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), 0);
}

}  // namespace
