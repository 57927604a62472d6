#pragma once
// How values look in the trace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "01 a0 ff": two lower-case hex digits per byte, one space between.
std::string HexBytes(const std::uint8_t* bytes, std::size_t count);
// "0x1f" for a handle or other pointer value; "null" for none.
std::string PointerText(const void* pointer);
// A text in double quotes; printable ASCII as it is, anything else as \xhh (bytes) or \u{hhhh}
// (wide characters), quote and backslash escaped.
std::string QuotedText(std::string_view text);
std::string QuotedText(std::wstring_view text);
// The same escapes without the quotes, for a text that ends its line anyway (a system error's
// words).
std::string EscapedText(std::wstring_view text);
