/*
 * Converts a port's name between plain text, COM number and the name a driver opens. Both
 * factories yield either no port or printable ASCII, and the conversions rely on that instead of
 * checking the characters again.
 */
#include "PortName.h"

#include <algorithm>

namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr std::int64_t kLargestComNumber = 0x7FFFFFFF;

bool IsPrintableAscii(char c) {
    // Bytes from 0x80 up fail whether char is signed (negative, so below the space) or unsigned
    // (above 0x7F).
    return c > ' ' && c < '\x7F';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::optional<PortName> PortName::FromText(std::string_view text) {
    if (text.empty() || text.size() > kMaxLength) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), IsPrintableAscii)) return std::nullopt;
    return PortName(std::string(text));
}

PortName PortName::FromComNumber(std::int64_t number) {
    if (number < 1 || number > kLargestComNumber) return PortName();
    return PortName(std::string(kComPrefix) + std::to_string(number));
}

std::wstring PortName::WideText() const {
    // Printable ASCII only: each character is its own wide one.
    return std::wstring(m_text.begin(), m_text.end());
}

std::optional<std::int32_t> PortName::ComNumber() const {
    // Requires at least one character after the prefix, which digits.front() below depends on.
    if (m_text.size() <= kComPrefix.size()) return std::nullopt;
    for (std::size_t at = 0; at < kComPrefix.size(); ++at)
        if (Upper(m_text[at]) != kComPrefix[at]) return std::nullopt;
    const std::string_view digits = std::string_view(m_text).substr(kComPrefix.size());
    // Ten digits at most, so the sum below cannot overflow before the range check.
    if (digits.size() > 10 || digits.front() == '0') return std::nullopt;
    std::int64_t number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        // For "COM12" number goes from 0 to 1 to 12.
        number = number * 10 + (digit - '0');
    }
    if (number > kLargestComNumber) return std::nullopt;
    return static_cast<std::int32_t>(number);
}

std::wstring PortName::DeviceName() const {
    if (m_text.empty()) return {};
    if (m_text.front() == '/') return WideText();
    // Windows needs this prefix to open COM10 and above; COM7 becomes \\.\COM7.
    return L"\\\\.\\" + WideText();
}
