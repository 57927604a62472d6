/*
 * Converts between UTF-8 and one-byte-per-character text, where each byte is its own code point.
 * Going to Latin-1 is strict and gives up at the first bad sequence; going back has no failing
 * case.
 */
#include "Latin1Text.h"

std::optional<std::string> Latin1FromUtf8(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead == 0) return std::nullopt;
        if (lead < 0x80) {
            latin1.push_back(static_cast<char>(lead));
            continue;
        }
        // Only the two-byte forms C2 80 .. C3 BF encode U+0080..U+00FF.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto trail = static_cast<unsigned char>(utf8[i + 1]);
        if ((trail & 0xC0) != 0x80) return std::nullopt;
        // The lead's low two bits become the top two bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        latin1.push_back(static_cast<char>(((lead & 0x03) << 6) | (trail & 0x3F)));
        ++i;
    }
    return latin1;
}

std::string Utf8FromLatin1(std::string_view latin1) {
    std::string utf8;
    // A byte grows to two at most, so this reservation covers the worst case.
    utf8.reserve(latin1.size() * 2);
    for (const char byte : latin1) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            utf8.push_back(static_cast<char>(value));
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (value >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
    return utf8;
}
