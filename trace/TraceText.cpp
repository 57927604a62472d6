/*
 * Turns bytes, pointers and texts into plain ASCII for the trace. Both kinds of text go through
 * AppendEscaped one character at a time, so a line break inside a value cannot split a trace line.
 */
#include "TraceText.h"

#include <cstdio>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscaped(std::string& out, std::uint32_t code, bool wide) {
    if (code == '"' || code == '\\') {
        out += '\\';
        out += static_cast<char>(code);
    } else if (code >= 0x20 && code < 0x7F) {
        out += static_cast<char>(code);
    } else {
        char escape[16];
        std::snprintf(escape, sizeof escape, wide ? "\\u{%04x}" : "\\x%02x",
                      static_cast<unsigned>(code));
        out += escape;
    }
}

}  // namespace

std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    // One character more than needed: three bytes give 8 characters, and 9 are reserved.
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        // The high half comes first: 0xa0 gives 'a', then '0'.
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string PointerText(const void* pointer) {
    if (pointer == nullptr) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

std::string QuotedText(std::string_view text) {
    std::string out = "\"";
    // Without the cast to unsigned char, a negative char such as 0xE4 would be widened to
    // 0xffffffe4 and print eight digits.
    for (const char c : text) AppendEscaped(out, static_cast<unsigned char>(c), false);
    return out + '"';
}

std::string QuotedText(std::wstring_view text) {
    return '"' + EscapedText(text) + '"';
}

std::string EscapedText(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) AppendEscaped(out, static_cast<std::uint32_t>(c), true);
    return out;
}
