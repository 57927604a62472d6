#pragma once
// Where the journal's CSV goes and how it gets there: the system's save dialog, opened in the
// folder this user saved to last (kept under HKEY_CURRENT_USER\Software\Pelvaro), and a file
// written whole or not at all.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The path the user chose, or nothing when the dialog was cancelled. `suggestedName` is the
// file name offered.
std::optional<std::wstring> AskCsvPath(HWND owner, const std::wstring& suggestedName);

// A file name from any text: characters a Windows file name may not hold become '_'.
std::wstring SafeFileName(const std::wstring& text);

using ByteSink = std::function<void(std::string_view)>;

// `produce` hands the file's bytes to the sink it is given. They go to a file beside `path`,
// which replaces `path` only once every byte is on the disk, so a failure (disk full, no right
// to write there) leaves an older file of that name as it was. False with the cause in German.
bool WriteWholeFile(const std::wstring& path, const std::function<void(const ByteSink&)>& produce,
                    std::wstring& problem);
