// The POSIX port driver on pseudo-terminals: each open port keeps its own state, and closing a
// port leaves its terminal exactly as the driver found it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "PortName.h"
#include "PosixPortDriver.h"

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal whose terminal side is linked as <folder>/com<n>; both sides stay open
// here, so the terminal keeps its settings between the driver's openings.
class Pty {
public:
    Pty(const fs::path& folder, int comNumber) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(m_master, 0);
        EXPECT_EQ(grantpt(m_master), 0);
        EXPECT_EQ(unlockpt(m_master), 0);
        const std::string terminal = ptsname(m_master);
        m_terminal = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(m_terminal, 0);
        fs::create_symlink(terminal, folder / ("com" + std::to_string(comNumber)));
        m_terminalPath = terminal;
    }
    ~Pty() {
        ::close(m_terminal);
        ::close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    termios Settings() const {
        termios settings{};
        EXPECT_EQ(tcgetattr(m_terminal, &settings), 0);
        return settings;
    }
    void Set(const termios& settings) { EXPECT_EQ(tcsetattr(m_terminal, TCSANOW, &settings), 0); }
    // The terminal's own path, /dev/pts/<n>.
    const std::string& TerminalPath() const { return m_terminalPath; }
    bool Exclusive() const {
        int exclusive = 0;
        EXPECT_EQ(ioctl(m_terminal, TIOCGEXCL, &exclusive), 0);
        return exclusive != 0;
    }

private:
    int m_master = -1;
    int m_terminal = -1;
    std::string m_terminalPath;
};

std::wstring Widened(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

void ExpectSameTerminal(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof(a.c_cc)), 0);
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

// The handle the driver opened, null when it refused.
PortHandle Opened(CPosixPortDriver& driver, const wchar_t* deviceName) {
    PortHandle port = nullptr;
    const PortStatus status = driver.Open(deviceName, port);
    EXPECT_EQ(status.Ok(), port != nullptr);
    return port;
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class PosixPortDriverTest : public testing::Test {
protected:
    PosixPortDriverTest() {
        char pattern[] = "/tmp/pelvaro-posix-port-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    ~PosixPortDriverTest() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
};

TEST_F(PosixPortDriverTest, CloseLeavesTheTerminalAsItWasFound) {
    Pty pty(folder, 1);
    // A distinctive setting: canonical with echo, 4800 baud, 7 data bits, even parity.
    termios found = pty.Settings();
    found.c_lflag |= ICANON | ECHO;
    found.c_cflag = (found.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    cfsetispeed(&found, B4800);
    cfsetospeed(&found, B4800);
    pty.Set(found);
    found = pty.Settings();
    ASSERT_FALSE(pty.Exclusive());

    CPosixPortDriver driver(folder.string());
    const PortHandle port = Opened(driver, L"\\\\.\\COM1");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(pty.Exclusive());
    EXPECT_EQ(pty.Settings().c_lflag & ICANON, 0u) << "made raw while open";
    LineSettings line;
    ASSERT_TRUE(driver.GetLineSettings(port, line));
    line.baudRate = 115200;
    line.byteSize = 8;
    line.parity = Parity::None;
    line.stopBits = StopBits::One;
    ASSERT_TRUE(driver.SetLineSettings(port, line));
    std::uint32_t written = 0;
    const std::uint8_t bytes[] = {0x01, 0x00};
    ASSERT_TRUE(driver.Write(port, bytes, sizeof(bytes), written));
    EXPECT_EQ(written, sizeof(bytes));
    driver.Close(port);

    ExpectSameTerminal(pty.Settings(), found);
    EXPECT_FALSE(pty.Exclusive());
}

TEST_F(PosixPortDriverTest, EachOpenPortKeepsItsOwnTimeouts) {
    Pty first(folder, 1);
    Pty second(folder, 2);
    CPosixPortDriver driver(folder.string());
    const PortHandle one = Opened(driver, L"\\\\.\\COM1");
    const PortHandle two = Opened(driver, L"\\\\.\\COM2");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);

    PortTimeouts fresh{1, 1, 1, 1, 1};
    ASSERT_TRUE(driver.GetTimeouts(one, fresh));
    EXPECT_EQ(fresh, PortTimeouts{}) << "a port starts without time-outs";
    ASSERT_TRUE(driver.SetTimeouts(one, {PortTimeouts::kReturnAtOnce, 0, 0, 500, 0}));
    ASSERT_TRUE(driver.SetTimeouts(two, {1, 2, 3, 4, 5}));
    PortTimeouts read;
    ASSERT_TRUE(driver.GetTimeouts(one, read));
    EXPECT_EQ(read, (PortTimeouts{PortTimeouts::kReturnAtOnce, 0, 0, 500, 0}));
    ASSERT_TRUE(driver.GetTimeouts(two, read));
    EXPECT_EQ(read, (PortTimeouts{1, 2, 3, 4, 5}));

    // A second driver (another link) has ports of its own, not a shared table.
    CPosixPortDriver other(folder.string());
    driver.Close(one);
    const PortHandle again = Opened(other, L"\\\\.\\COM1");
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(other.GetTimeouts(again, read));
    EXPECT_EQ(read, PortTimeouts{}) << "nothing carried over from the closed port";
    other.Close(again);
    driver.Close(two);
}

TEST_F(PosixPortDriverTest, RefusedOpeningsTellErrnoAndLeaveNoDescriptorBehind) {
    {
        std::FILE* file = std::fopen((folder / "com3").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    struct Refusal {
        std::wstring name;
        int error;
        const char* why;
    };
    // A port held by another program (EBUSY) is not among them: the tests may run as root,
    // whom the terminal's exclusivity does not keep out.
    const Refusal refusals[] = {
        {L"\\\\.\\COM3", ENOTTY, "a plain file is no terminal"},
        {L"\\\\.\\COM4", ENOENT, "nothing there"},
        {L"COM1", ENOENT, "not a device name"},
        {Widened((folder / "com3").string()), ENOTTY, "a plain file by its path"},
        {Widened((folder / "com4").string()), ENOENT, "no file at that path"},
        {L"dev/ttyUSB0", ENOENT, "a path that is not absolute"},
        {Widened(folder.string()) + L"/com\u0141", ENOENT, "a character that is no byte"}};
    CPosixPortDriver driver(folder.string());
    const std::size_t before = OpenDescriptors();
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.why);
        PortHandle port = reinterpret_cast<PortHandle>(1);
        const PortStatus status = driver.Open(refusal.name, port);
        EXPECT_FALSE(status.Ok());
        EXPECT_EQ(port, nullptr);
        EXPECT_EQ(status.SystemError(), static_cast<std::uint32_t>(refusal.error));
        const std::string words = std::strerror(refusal.error);
        EXPECT_EQ(driver.ErrorText(status.SystemError()), std::wstring(words.begin(), words.end()));
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A port known by its device path (a Linux library's /dev/ttyUSB0) is opened at that path as it
// is, in the same way as a COM port: exclusive and raw while open, put back as found.
TEST_F(PosixPortDriverTest, AnAbsolutePathOpensThatTerminal) {
    Pty pty(folder, 1);
    const termios found = pty.Settings();
    // No COM folder: the path alone names the terminal.
    CPosixPortDriver driver("/nonexistent-pelvaro-com-folder");
    const std::optional<PortName> name = PortName::FromText(pty.TerminalPath());
    ASSERT_TRUE(name.has_value()) << pty.TerminalPath();
    EXPECT_EQ(driver.PathFor(name->DeviceName()), pty.TerminalPath());
    EXPECT_EQ(driver.PathFor(L"\\\\.\\COM1"), "/nonexistent-pelvaro-com-folder/com1");

    const PortHandle port = Opened(driver, name->DeviceName().c_str());
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(pty.Exclusive());
    EXPECT_EQ(pty.Settings().c_lflag & ICANON, 0u) << "made raw while open";
    driver.Close(port);
    EXPECT_FALSE(pty.Exclusive());
    ExpectSameTerminal(pty.Settings(), found);

    // The link in the folder leads to the same terminal.
    const PortHandle linked = Opened(driver, Widened((folder / "com1").string()).c_str());
    ASSERT_NE(linked, nullptr);
    EXPECT_TRUE(pty.Exclusive());
    driver.Close(linked);
}

TEST_F(PosixPortDriverTest, UnknownSpeedIsRefusedWithEinval) {
    Pty pty(folder, 1);
    CPosixPortDriver driver(folder.string());
    const PortHandle port = Opened(driver, L"\\\\.\\COM1");
    ASSERT_NE(port, nullptr);
    LineSettings line;
    ASSERT_TRUE(driver.GetLineSettings(port, line));
    line.baudRate = 12345;
    EXPECT_EQ(driver.SetLineSettings(port, line), PortStatus::Failure(EINVAL));
    driver.Close(port);
}

}  // namespace

namespace {

// Stop bits as the terminal's flag, and read back as the same value; one and a half, which a
// terminal does not have, go out as two. (A pseudo-terminal drops the parity bit, so parity
// cannot be seen here.)
TEST_F(PosixPortDriverTest, StopBitsBecomeTheTerminalsFlag) {
    struct StopBitsCase {
        StopBits stopBits;
        tcflag_t flag;
        StopBits readBack;
    };
    const StopBitsCase cases[] = {
        {StopBits::Two, CSTOPB, StopBits::Two},
        {StopBits::One, 0, StopBits::One},
        {StopBits::OnePointFive, CSTOPB, StopBits::Two},
    };
    Pty pty(folder, 1);
    CPosixPortDriver driver(folder.string());
    const PortHandle port = Opened(driver, L"\\\\.\\COM1");
    ASSERT_NE(port, nullptr);
    for (const StopBitsCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stopBits));
        LineSettings line;
        ASSERT_TRUE(driver.GetLineSettings(port, line));
        line.baudRate = 9600;
        line.byteSize = 8;
        line.stopBits = c.stopBits;
        ASSERT_TRUE(driver.SetLineSettings(port, line));
        EXPECT_EQ(pty.Settings().c_cflag & CSTOPB, c.flag);
        LineSettings read;
        ASSERT_TRUE(driver.GetLineSettings(port, read));
        EXPECT_EQ(read.stopBits, c.readBack);
    }
    driver.Close(port);
}

}  // namespace
