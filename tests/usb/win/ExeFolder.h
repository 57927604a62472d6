/*
 * Takes the running executable's path from Windows, with room for long ones, and drops the file
 * name.
 */
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

inline std::filesystem::path ExeFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}
