/*
 * Loads the vendor's two Windows DLLs at run time and forwards converter calls to functions looked
 * up by ordinal. Load comes first: it fills a new object's function pointers and hands the object
 * out only when every one was found, otherwise it reports the step that failed. The calls then
 * refuse null output pointers, bridge the Windows integer types and pass the vendor's status
 * through.
 */
#include "VendorConverterLibrary.h"

#include <utility>

#include "FtStatusCodes.h"

// Values cross between Windows types and fixed-width ones without range checks, which loses
// nothing only while the sizes match.
static_assert(sizeof(ULONG) == sizeof(FtStatus) && sizeof(LONG) == sizeof(std::int32_t) &&
              sizeof(int) == sizeof(std::int32_t));

namespace {

// With these flags a bare file name is looked up only in the program's own folder and System32,
// not in the current directory or along PATH.
win::UniqueModule LoadFromSafeFolders(const wchar_t* name) {
    return win::UniqueModule(LoadLibraryExW(
        name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// GetProcAddress hands out a generic function pointer; the detour over void (*)() is the cast
// the compiler accepts between unrelated function types.
template <typename Function>
bool TakeByOrdinal(const win::UniqueModule& module, int ordinal, Function& function) {
    // MAKEINTRESOURCEA passes the number where a name would stand. A missing ordinal leaves
    // `function` null and gives false.
    const FARPROC address = GetProcAddress(module.Get(), MAKEINTRESOURCEA(ordinal));
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    return address != nullptr;
}

}  // namespace

VendorConverterLibrary::LoadResult VendorConverterLibrary::Load() {
    LoadResult result;
    std::unique_ptr<VendorConverterLibrary> library(new VendorConverterLibrary());
    // The error code is fetched before Load returns, because freeing the DLLs loaded so far could
    // change it.
    const auto fail = [&result](ConverterLibraryProblem problem, int ordinal) {
        result.status = {problem, ordinal, GetLastError()};
        return std::move(result);
    };

    library->m_d2xx = LoadFromSafeFolders(L"FTD2XX.dll");
    if (!library->m_d2xx) return fail(ConverterLibraryProblem::D2xxNotLoaded, 0);
    library->m_chipId = LoadFromSafeFolders(L"FTChipID.dll");
    if (!library->m_chipId) return fail(ConverterLibraryProblem::ChipIdNotLoaded, 0);

    if (!TakeByOrdinal(library->m_chipId, kChipIdDeviceCountOrdinal, library->m_deviceCount)) {
        return fail(ConverterLibraryProblem::ChipIdFunctionMissing, kChipIdDeviceCountOrdinal);
    }
    // All five lookups run while the array is built; the loop then reports the first missing
    // function in this order.
    const struct {
        int ordinal;
        bool found;
    } d2xxFunctions[] = {
        {kOpenOrdinal, TakeByOrdinal(library->m_d2xx, kOpenOrdinal, library->m_open)},
        {kCloseOrdinal, TakeByOrdinal(library->m_d2xx, kCloseOrdinal, library->m_close)},
        {kProgramOrdinal, TakeByOrdinal(library->m_d2xx, kProgramOrdinal, library->m_program)},
        {kReadOrdinal, TakeByOrdinal(library->m_d2xx, kReadOrdinal, library->m_read)},
        {kComPortOrdinal, TakeByOrdinal(library->m_d2xx, kComPortOrdinal, library->m_comPort)},
    };
    for (const auto& function : d2xxFunctions) {
        if (!function.found) {
            return fail(ConverterLibraryProblem::D2xxFunctionMissing, function.ordinal);
        }
    }
    // Until here the object belongs to Load, so an earlier return destroys it.
    result.library = std::move(library);
    return result;
}

FtStatus VendorConverterLibrary::GetDeviceCount(std::uint32_t* count) {
    // Null pointers stop here: the vendor library may not check them, and a null record would
    // make FT_EE_Program write its built-in defaults.
    if (count == nullptr) return ft_status::kInvalidParameter;
    // ULONG is a different type from std::uint32_t, so a local stands in. It starts with the
    // caller's value, so a call that sets nothing leaves *count as it was.
    ULONG value = *count;
    const FtStatus status = m_deviceCount(&value);
    *count = static_cast<std::uint32_t>(value);
    return status;
}

FtStatus VendorConverterLibrary::Open(std::int32_t index, FtHandle* handle) {
    if (handle == nullptr) return ft_status::kInvalidParameter;
    return m_open(index, handle);
}

FtStatus VendorConverterLibrary::Close(FtHandle handle) {
    return m_close(handle);
}

FtStatus VendorConverterLibrary::ReadEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    if (data == nullptr) return ft_status::kInvalidParameter;
    return m_read(handle, data);
}

FtStatus VendorConverterLibrary::ProgramEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    if (data == nullptr) return ft_status::kInvalidParameter;
    return m_program(handle, data);
}

FtStatus VendorConverterLibrary::GetComPortNumber(FtHandle handle, std::int32_t* portNumber) {
    if (portNumber == nullptr) return ft_status::kInvalidParameter;
    // The same detour as for the device count, here for LONG.
    LONG value = *portNumber;
    const FtStatus status = m_comPort(handle, &value);
    *portNumber = value;
    return status;
}
