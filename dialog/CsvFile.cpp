#include "CsvFile.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "JournalProblemTexts.h"
#include "UniqueWinResource.h"

namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Pelvaro";
constexpr const wchar_t* kCsvFolderValue = L"CsvOrdner";

std::wstring RememberedFolder() {
    wchar_t folder[MAX_PATH] = {};
    DWORD size = sizeof(folder) - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kCsvFolderValue, RRF_RT_REG_SZ, nullptr,
                       folder, &size) != ERROR_SUCCESS) {
        return {};
    }
    folder[MAX_PATH - 1] = L'\0';
    return folder;
}

void RememberFolder(const std::wstring& path) {
    const std::size_t end = path.find_last_of(L"\\/");
    if (end == std::wstring::npos) return;
    const std::wstring folder = path.substr(0, end == 2 && path[1] == L':' ? 3 : end);
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    ::RegSetValueExW(key, kCsvFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

bool WriteAllBytes(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::wstring SafeFileName(const std::wstring& text) {
    std::wstring name = text;
    for (wchar_t& character : name) {
        if (character < 0x20 ||
            std::wstring_view(L"\\/:*?\"<>|").find(character) != std::wstring_view::npos) {
            character = L'_';
        }
    }
    return name;
}

std::optional<std::wstring> AskCsvPath(HWND owner, const std::wstring& suggestedName) {
    std::vector<wchar_t> file(32768, L'\0');
    std::copy_n(suggestedName.begin(), std::min(suggestedName.size(), file.size() - 1),
                file.begin());
    const std::wstring folder = RememberedFolder();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"CSV-Dateien (*.csv)\0*.csv\0Alle Dateien (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = L"Protokoll speichern unter";
    dialog.lpstrDefExt = L"csv";
    dialog.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
    std::wstring path(file.data());
    RememberFolder(path);
    return path;
}

bool WriteWholeFile(const std::wstring& path, const std::function<void(const ByteSink&)>& produce,
                    std::wstring& problem) {
    const std::wstring partial = path + L".teil";
    bool written = true;
    DWORD error = ERROR_SUCCESS;
    {
        const win::UniqueHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            problem = L"Die Datei \u201E" + path + L"\u201C l\u00E4sst sich nicht anlegen: " +
                      SystemErrorText(::GetLastError());
            return false;
        }
        // Gathered into large pieces: one WriteFile per row would make a large journal slow.
        std::string buffer;
        const auto flush = [&] {
            if (written && !WriteAllBytes(file.Get(), buffer)) {
                written = false;
                error = ::GetLastError();
            }
            buffer.clear();
        };
        produce([&](std::string_view bytes) {
            buffer.append(bytes);
            if (buffer.size() >= (1u << 20)) flush();
        });
        flush();
        if (written && !::FlushFileBuffers(file.Get())) {
            written = false;
            error = ::GetLastError();
        }
    }
    if (written && !::MoveFileExW(partial.c_str(), path.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        error = ::GetLastError();
    }
    if (!written) {
        ::DeleteFileW(partial.c_str());
        problem = L"Die Datei \u201E" + path + L"\u201C lie\u00DF sich nicht schreiben: " +
                  SystemErrorText(error);
    }
    return written;
}
