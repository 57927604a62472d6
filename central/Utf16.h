#pragma once
// The ODBC W functions take UTF-16; the rest of the program keeps UTF-8. Bytes from a driver or
// a caller are untrusted: what begins no valid sequence (a stray byte, a lone surrogate) becomes
// U+FFFD, and nothing is read past the text given.
#include <string>
#include <string_view>

std::u16string Utf16OfUtf8(std::string_view utf8);
std::string Utf8OfUtf16(std::u16string_view utf16);
