/*
 * Replaces control characters with visible escapes in one forward pass, copying what needs no
 * escape as it is. VisibleText and VisibleMessage both run through Escaped and differ only in
 * whether a line feed survives. ControlsEscapedUtf8 works on bytes instead and shares only the
 * digit writer.
 */
#include "ControlEscape.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsControl(char32_t character) {
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// Writes just the low eight bits, which is enough because the callers pass nothing above U+009F:
// 0x9B gives `9` from the shift and `b` from the mask.
template <typename Text>
void AppendEscape(Text& out, char32_t character) {
    out.push_back('\\');
    out.push_back('x');
    out.push_back(kHexDigits[(character >> 4) & 0xF]);
    out.push_back(kHexDigits[character & 0xF]);
}

std::wstring Escaped(std::wstring_view text, bool keepLineBreaks) {
    const auto escapes = [keepLineBreaks](wchar_t character) {
        const auto code = static_cast<char32_t>(character);
        return IsControl(code) && !(keepLineBreaks && character == L'\n');
    };
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const wchar_t character = text[at];
        if (escapes(character)) {
            AppendEscape(out, static_cast<char32_t>(character));
            continue;
        }
        out.push_back(character);
        if (character != L'\\' || at + 1 == text.size()) continue;
        // A backslash shown right before an `x` or another backslash is doubled: only then could
        // it be read as the start of an escape.
        const wchar_t next = text[at + 1];
        // A following control character counts too, since its own escape will begin with a
        // backslash. `C:\temp` stays as it is, while `C:\xy` becomes `C:\\xy`.
        if (next == L'x' || next == L'\\' || escapes(next)) out.push_back(L'\\');
    }
    return out;
}

}  // namespace

std::wstring VisibleText(std::wstring_view text) {
    return Escaped(text, false);
}

std::wstring VisibleMessage(std::wstring_view text) {
    return Escaped(text, true);
}

std::string ControlsEscapedUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            AppendEscape(out, byte);
            continue;
        }
        // U+0080-U+009F are C2 80 - C2 9F in UTF-8; a C2 byte never continues another sequence.
        if (byte == 0xC2 && at + 1 < utf8.size()) {
            // For C2 the second byte equals the code point, so C2 9B becomes `\x9b` and the extra
            // step skips the byte already used. C2 B0, the degree sign, falls through and is
            // copied.
            const auto next = static_cast<unsigned char>(utf8[at + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                AppendEscape(out, next);
                ++at;
                continue;
            }
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}
