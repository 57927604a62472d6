#include "PosixPortDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "UniqueFd.h"

namespace {

static_assert(sizeof(termios) <= sizeof(LineSettings::platform));

using posix::UniqueFd;

// One open port: its descriptor, the terminal as it was found, and the time-outs the link set
// (terminals have no time-out record of their own). The handle points at it.
struct PosixPort {
    explicit PosixPort(int descriptor) : fd(descriptor) {}
    UniqueFd fd;
    termios found{};
    bool foundExclusive = false;
    PortTimeouts timeouts;
};

PosixPort& PortOf(PortHandle port) {
    return *static_cast<PosixPort*>(port);
}
int DescriptorOf(PortHandle port) {
    return PortOf(port).fd.Get();
}

// Whether somebody had already made the terminal exclusive; false when it cannot be told.
bool IsExclusive(int fd) {
    int exclusive = 0;
    return ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

struct SpeedCode {
    std::uint32_t baud;
    speed_t code;
};
constexpr SpeedCode kSpeeds[] = {{1200, B1200},       {2400, B2400},      {4800, B4800},
                                 {9600, B9600},       {19200, B19200},    {38400, B38400},
                                 {57600, B57600},     {115200, B115200},  {230400, B230400},
                                 {460800, B460800},   {500000, B500000},  {921600, B921600},
                                 {1000000, B1000000}, {2000000, B2000000}};

std::uint32_t BaudOf(speed_t code) {
    for (const SpeedCode& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

// The failure errno names; read at once after the failing call, before anything can change it.
// A terminal the user may not open is the one failure the technician can mend at once.
PortStatus Failed(int error) {
    const bool refused = error == EACCES || error == EPERM;
    return PortStatus::Failure(static_cast<std::uint32_t>(error),
                               refused ? PortFault::NoPermission : PortFault::Other);
}

// strerror_r comes in two forms: the XSI one fills the buffer and returns 0, the GNU one returns
// the text (which may be a static string rather than the buffer).
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* TextOf(const char* result, const char*) {
    return result != nullptr ? result : "";
}

// Mark and space parity are a fixed parity bit (CMSPAR), 1 with PARODD, 0 without.
constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;

tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::None:
            return 0;
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Even:
            return PARENB;
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
    }
    return 0;
}

Parity ParityOf(tcflag_t flags) {
    if ((flags & PARENB) == 0) return Parity::None;
    const bool odd = (flags & PARODD) != 0;
    if ((flags & CMSPAR) != 0) return odd ? Parity::Mark : Parity::Space;
    return odd ? Parity::Odd : Parity::Even;
}

bool CodeOf(std::uint32_t baud, speed_t& code) {
    for (const SpeedCode& s : kSpeeds)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

}  // namespace

CPosixPortDriver::CPosixPortDriver(std::string comDirectory)
    : m_comDirectory(std::move(comDirectory)) {
    if (m_comDirectory.empty()) {
        if (const char* fromEnvironment = std::getenv("PELVARO_COM_DIR"))
            m_comDirectory = fromEnvironment;
    }
}

std::string CPosixPortDriver::PathFor(const std::wstring& deviceName) const {
    if (!deviceName.empty() && deviceName.front() == L'/') {
        // A device path, each character one byte of the file name (as PortName widens them).
        std::string path;
        for (const wchar_t c : deviceName) {
            const auto code = static_cast<std::uint32_t>(c);
            if (code == 0 || code > 0xFF) return {};
            path.push_back(static_cast<char>(code));
        }
        return path;
    }
    const std::wstring prefix = L"\\\\.\\COM";
    if (deviceName.rfind(prefix, 0) != 0 || deviceName.size() == prefix.size()) return {};
    std::string digits;
    for (std::size_t i = prefix.size(); i < deviceName.size(); ++i) {
        const wchar_t c = deviceName[i];
        if (c < L'0' || c > L'9' || digits.size() >= 10) return {};
        digits.push_back(static_cast<char>(c));
    }
    const unsigned long number = std::strtoul(digits.c_str(), nullptr, 10);
    if (!m_comDirectory.empty()) return m_comDirectory + "/com" + std::to_string(number);
    if (number == 0) return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

PortStatus CPosixPortDriver::Open(const std::wstring& deviceName, PortHandle& handle) {
    handle = nullptr;
    const std::string path = PathFor(deviceName);
    if (path.empty()) return Failed(ENOENT);
    auto port = std::make_unique<PosixPort>(
        ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int fd = port->fd.Get();
    if (!port->fd.IsOpen()) return Failed(errno);
    if (!isatty(fd) || tcgetattr(fd, &port->found) != 0) return Failed(errno);
    // Exclusive like a Windows COM port; a port another program holds stays closed to us.
    port->foundExclusive = IsExclusive(fd);
    if (ioctl(fd, TIOCEXCL) != 0) return Failed(errno);
    // Windows ports carry bytes untouched; a terminal must be made raw to do the same.
    termios raw = port->found;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        const int error = errno;
        if (!port->foundExclusive) ioctl(fd, TIOCNXCL);
        return Failed(error);
    }
    handle = port.release();  // owned by the handle until Close
    return PortStatus::Success();
}

PortStatus CPosixPortDriver::GetTimeouts(PortHandle port, PortTimeouts& timeouts) {
    timeouts = PortOf(port).timeouts;
    return PortStatus::Success();
}

PortStatus CPosixPortDriver::SetTimeouts(PortHandle port, const PortTimeouts& timeouts) {
    PortOf(port).timeouts = timeouts;
    return PortStatus::Success();
}

PortStatus CPosixPortDriver::GetLineSettings(PortHandle port, LineSettings& settings) {
    termios tio{};
    if (tcgetattr(DescriptorOf(port), &tio) != 0) return Failed(errno);
    settings = LineSettings{};
    std::memcpy(settings.platform.data(), &tio, sizeof(tio));
    settings.baudRate = BaudOf(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            settings.byteSize = 5;
            break;
        case CS6:
            settings.byteSize = 6;
            break;
        case CS7:
            settings.byteSize = 7;
            break;
        default:
            settings.byteSize = 8;
            break;
    }
    settings.parity = ParityOf(tio.c_cflag);
    // A terminal knows one or two stop bits; one and a half is sent as two.
    settings.stopBits = (tio.c_cflag & CSTOPB) != 0 ? StopBits::Two : StopBits::One;
    return PortStatus::Success();
}

PortStatus CPosixPortDriver::SetLineSettings(PortHandle port, const LineSettings& settings) {
    termios tio{};
    std::memcpy(&tio, settings.platform.data(), sizeof(tio));
    speed_t code{};
    if (!CodeOf(settings.baudRate, code)) return Failed(EINVAL);
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (settings.byteSize) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        default:
            tio.c_cflag |= CS8;
            break;
    }
    const tcflag_t parity = ParityFlags(settings.parity);
    // Without a parity bit the fixed-parity flag means nothing, so it is left as found.
    tio.c_cflag &= ~(parity == 0 ? static_cast<tcflag_t>(PARENB | PARODD) : kParityFlags);
    tio.c_cflag |= parity;
    if (settings.stopBits == StopBits::One) {
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    } else {
        tio.c_cflag |= CSTOPB;
    }
    if (tcsetattr(DescriptorOf(port), TCSANOW, &tio) != 0) return Failed(errno);
    return PortStatus::Success();
}

PortStatus CPosixPortDriver::Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                                  std::uint32_t& bytesRead) {
    // The link's read time-outs ask for "return at once with what has arrived"; the descriptor
    // is non-blocking, which gives exactly that.
    bytesRead = 0;
    if (size == 0) return PortStatus::Success();
    const ssize_t got = ::read(DescriptorOf(port), buffer, size);
    if (got < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return PortStatus::Success();
        return Failed(error);
    }
    bytesRead = static_cast<std::uint32_t>(got);
    return PortStatus::Success();
}

PortStatus CPosixPortDriver::Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                                   std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    PortTimeouts timeouts;
    GetTimeouts(port, timeouts);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeouts.writeConstantMs +
                                                    std::uint64_t{timeouts.writePerByteMs} * size);
    const int fd = DescriptorOf(port);
    while (bytesWritten < size) {
        const ssize_t put = ::write(fd, bytes + bytesWritten, size - bytesWritten);
        if (put > 0) {
            bytesWritten += static_cast<std::uint32_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return Failed(errno);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Timed out: a short write, as on Windows.
        if (left.count() <= 0) return PortStatus::Success();
        pollfd waitFor{fd, POLLOUT, 0};
        poll(&waitFor, 1, static_cast<int>(left.count()));
    }
    return PortStatus::Success();
}

void CPosixPortDriver::Close(PortHandle handle) {
    const std::unique_ptr<PosixPort> port(&PortOf(handle));
    const int fd = port->fd.Get();
    // Let the farewell frame leave the line, then leave the terminal as it was found.
    tcdrain(fd);
    tcsetattr(fd, TCSANOW, &port->found);
    if (!port->foundExclusive) ioctl(fd, TIOCNXCL);
}

void CPosixPortDriver::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::wstring CPosixPortDriver::ErrorText(std::uint32_t systemError) const {
    char buffer[256] = {};
    const std::string words =
        TextOf(strerror_r(static_cast<int>(systemError), buffer, sizeof(buffer)), buffer);
    // The program sets no locale, so the C library speaks ASCII; a byte beyond it is shown as the
    // character of that number rather than dropped.
    std::wstring text;
    for (const char c : words) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return text;
}

std::unique_ptr<IPortDriver> CreatePlatformPortDriver() {
    return std::make_unique<CPosixPortDriver>();
}
