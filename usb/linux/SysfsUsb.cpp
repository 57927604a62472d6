#include "SysfsUsb.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// An attribute file without its final line end. The whole file counts, not its first line: a
// serial number may hold a line end of its own. More than a page, which is all the kernel hands
// out, is not an attribute.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    constexpr std::size_t kPage = 4096;
    std::string text(kPage, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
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
    const std::optional<std::string> utf8 = ReadAttribute(fs::path(deviceFolder) / "serial");
    if (!utf8) return std::nullopt;
    return SysfsLatin1FromUtf8(*utf8);
}

std::string SysfsLatin1FromUtf8(std::string_view utf8) {
    constexpr char kNoLatin1 = '?';
    std::string latin1;
    latin1.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The sequence's length, its lead byte's bits, and the least value its length may stand
        // for (a smaller one is an overlong form).
        std::size_t length = 1;
        char32_t value = lead;
        char32_t least = 0;
        if (lead >= 0x80) {
            length = 0;
            if ((lead & 0xE0) == 0xC0) {
                length = 2;
                value = lead & 0x1Fu;
                least = 0x80;
            } else if ((lead & 0xF0) == 0xE0) {
                length = 3;
                value = lead & 0x0Fu;
                least = 0x800;
            } else if ((lead & 0xF8) == 0xF0) {
                length = 4;
                value = lead & 0x07u;
                least = 0x10000;
            }
        }
        bool wellFormed = length != 0 && utf8.size() - at >= length;
        for (std::size_t next = 1; wellFormed && next < length; ++next) {
            const auto byte = static_cast<unsigned char>(utf8[at + next]);
            wellFormed = (byte & 0xC0) == 0x80;
            value = (value << 6) | (byte & 0x3Fu);
        }
        wellFormed =
            wellFormed && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        if (!wellFormed) {
            latin1.push_back(kNoLatin1);
            ++at;
            continue;
        }
        // A zero, which no EEPROM string holds, would end the text early where it is handed on.
        latin1.push_back(value != 0 && value <= 0xFF ? static_cast<char>(value) : kNoLatin1);
        at += length;
    }
    return latin1;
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
