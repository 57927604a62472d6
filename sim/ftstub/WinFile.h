#pragma once
// The few file operations the stand-in libraries need, on wide Windows paths.
#include <optional>
#include <string>
#include <string_view>

std::string Utf8FromWide(std::wstring_view text);

// The whole file, or nothing (GetLastError() tells why).
std::optional<std::string> ReadWholeFile(const std::wstring& path);

// Writes a temporary file in the same folder, flushes it to disk and moves it over `path` in one
// step, so that a reader sees the old or the new file, never a part. Empty on success, else what
// went wrong.
std::string ReplaceFileAtomically(const std::wstring& path, std::string_view bytes);
