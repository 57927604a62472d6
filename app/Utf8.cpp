/*
 * Converts between wide strings and UTF-8 without ever failing: what cannot be converted becomes
 * U+FFFD and the work goes on. ToUtf8 joins surrogate pairs and passes one code point at a time to
 * AppendCodePoint; FromUtf8 decodes, checks and splits them again. The pair handling is compiled
 * in only where wchar_t has 16 bits.
 */
#include "Utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The lead byte tells the length and each further byte carries six bits: U+20AC becomes E2 82 AC.
void AppendCodePoint(std::string& out, char32_t point) {
    if (point > 0x10FFFF || IsHighSurrogate(point) || IsLowSurrogate(point)) point = kReplacement;
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t point = static_cast<char32_t>(text[at]);
        if constexpr (sizeof(wchar_t) == 2) {
            point &= 0xFFFF;
            if (IsHighSurrogate(point) && at + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[at + 1]) & 0xFFFF;
                if (IsLowSurrogate(low)) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half is then
                    // skipped, or it would count as a lone surrogate.
                    point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                    ++at;
                }
            }
        }
        AppendCodePoint(out, point);
    }
    return out;
}

std::wstring FromUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 0;
        char32_t point = 0;
        // The lowest code point that needs this length. It rejects overlong forms: C0 80 decodes
        // to 0, which is below 0x80.
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1, point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, point = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07, smallest = 0x10000;
        }
        // Length 0 means the byte cannot begin a sequence. The end test keeps the loop from
        // reading past a sequence that is cut off.
        bool valid = length != 0 && at + length <= bytes.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        if (valid && length > 1 &&
            (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            // Only one byte is skipped, so a good character after a broken start survives: E2 41
            // gives U+FFFD and "A".
            ++at;
            continue;
        }
        if constexpr (sizeof(wchar_t) == 2) {
            if (point >= 0x10000) {
                // The reverse of the joining in ToUtf8: 0x1F600 leaves 0xF600, which splits into
                // D83D and DE00.
                point -= 0x10000;
                out.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
                out.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
                at += length;
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(point));
        at += length;
    }
    return out;
}
