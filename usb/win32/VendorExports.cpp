/*
 * Compares the address each expected name resolves to with the address at its ordinal.
 */
#include "VendorExports.h"

std::optional<VendorExport> FindMisplacedExport(HMODULE module,
                                                std::span<const VendorExport> expected) {
    for (const VendorExport& function : expected) {
        const FARPROC named = GetProcAddress(module, function.name);
        if (named == nullptr) continue;
        // An absent ordinal gives null, which differs too and so counts as misplaced.
        if (named != GetProcAddress(module, MAKEINTRESOURCEA(function.ordinal))) return function;
    }
    return std::nullopt;
}
