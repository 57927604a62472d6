/*
 * Looks up a USB device by reading short attribute files and folder names. The folder found from
 * bus and device number is what a caller hands to the serial and terminal lookups, and an empty
 * folder string passes through both as "nothing found". Attribute text is checked before it is
 * used as a number.
 */
#include "SysfsUsb.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// One line of an attribute file, without its line end; attributes are short.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (in.bad()) return std::nullopt;
    constexpr std::size_t kLongest = 256;
    if (line.size() > kLongest) line.resize(kLongest);
    return line;
}

std::optional<unsigned> ReadNumber(const fs::path& file) {
    const std::optional<std::string> text = ReadAttribute(file);
    // At most six digits keeps the value at 999999 or below, so the sum below cannot overflow.
    if (!text || text->empty() || text->size() > 6) return std::nullopt;
    unsigned value = 0;
    for (const char digit : *text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        // "12" gives 1, then 1 * 10 + 2 = 12.
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    return value;
}

std::string TerminalIn(const fs::path& folder) {
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test refuses a bare "ttyUSB" without a number.
        if (name.rfind("ttyUSB", 0) == 0 && name.size() > 6) return "/dev/" + name;
    }
    return {};
}

}  // namespace

std::string SysfsUsbDeviceFolder(const std::string& root, std::uint8_t bus, std::uint8_t address) {
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(root) / "bus/usb/devices", error)) {
        const std::string name = entry.path().filename().string();
        // Interfaces ("1-4:1.0") and root hubs' interfaces carry no device numbers of their own.
        if (name.find(':') != std::string::npos) continue;
        // An unreadable number is an empty optional, which equals no value, so such an entry is
        // passed over.
        if (ReadNumber(entry.path() / "busnum") == bus &&
            ReadNumber(entry.path() / "devnum") == address)
            return entry.path().string();
    }
    return {};
}

std::optional<std::string> SysfsUsbSerial(const std::string& deviceFolder) {
    if (deviceFolder.empty()) return std::nullopt;
    return ReadAttribute(fs::path(deviceFolder) / "serial");
}

std::string SysfsUsbTerminal(const std::string& deviceFolder) {
    if (deviceFolder.empty()) return {};
    // For a folder ending in "1-4" this is "1-4/1-4:1.0".
    const fs::path interface =
        fs::path(deviceFolder) / (fs::path(deviceFolder).filename().string() + ":1.0");
    std::string terminal = TerminalIn(interface);
    if (terminal.empty()) terminal = TerminalIn(interface / "tty");
    return terminal;
}
