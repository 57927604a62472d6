#pragma once
// Text of the report as UTF-8, for files, pipes and JSON; wchar_t is UTF-16 on Windows and
// UTF-32 elsewhere, and both are handled. A lone surrogate becomes U+FFFD.
#include <string>
#include <string_view>

std::string ToUtf8(std::wstring_view text);
// UTF-8 as read from a command line or the environment; a byte that begins no valid sequence
// becomes U+FFFD.
std::wstring FromUtf8(std::string_view bytes);
