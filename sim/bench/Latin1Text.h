#pragma once
// EEPROM strings are 8-bit text; bench files are JSON, so UTF-8. Byte n is code point U+00nn,
// which keeps every byte value a converter can hold and reads naturally for ASCII and Latin-1.
#include <optional>
#include <string>
#include <string_view>

// Nothing when the text is not valid UTF-8 or holds a character outside U+0001..U+00FF.
std::optional<std::string> Latin1FromUtf8(std::string_view utf8);
std::string Utf8FromLatin1(std::string_view latin1);
