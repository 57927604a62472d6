#pragma once
// The vendor functions Pelvaro calls by ordinal, with the names the vendor exports them under.
// A library that exports one of these names at another ordinal is not laid out as the vendor's
// (a hand-written substitute, say): the ordinal we call holds some other function. Windows only.
#include <windows.h>

#include <optional>
#include <span>

struct VendorExport {
    int ordinal;
    const char* name;
};

inline constexpr VendorExport kChipIdExports[] = {
    {1, "FTID_GetNumDevices"},
    {2, "FTID_GetDeviceSerialNumber"},
    {8, "FTID_GetChipIDFromHandle"},
};

inline constexpr VendorExport kD2xxExports[] = {
    {1, "FT_Open"},
    {2, "FT_Close"},
    {37, "FT_EE_Program"},
    {38, "FT_EE_Read"},
    {80, "FT_GetComPortNumber"},
};

// The first function of `expected` whose name `module` exports at another ordinal (where
// GetProcAddress by name and by ordinal give different addresses). A library that exports none
// of the names is bound by ordinal alone and passes.
std::optional<VendorExport> FindMisplacedExport(HMODULE module,
                                                std::span<const VendorExport> expected);
