#include "VendorConverterLibrary.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FtStatusCodes.h"
#include "LibraryTraceText.h"
#include "TraceText.h"
#include "VendorExports.h"
#include "VendorRecord.h"

// Statuses, indexes and port numbers cross between these types below without range checks, so a
// difference in size has to stop the build.
static_assert(sizeof(ULONG) == sizeof(FtStatus) && sizeof(LONG) == sizeof(std::int32_t) &&
              sizeof(int) == sizeof(std::int32_t));

namespace {

// The two flags also govern where the DLL's own dependencies are looked for.
win::UniqueModule LoadFromSafeFolders(const wchar_t* name) {
    return win::UniqueModule(LoadLibraryExW(
        name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// The folder of a loaded module's file (null: the program's); empty when Windows does not say.
std::wstring FolderOfModule(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // length means a whole path. A path of 300 characters fills the first 260, then fits in
        // 520.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path().wstring();
        }
        path.resize(path.size() * 2);
    }
}

// The two folders LoadFromSafeFolders searches, in its order: the program's own, then System32.
std::vector<std::filesystem::path> SafeLibraryFolders() {
    std::vector<std::filesystem::path> folders;
    if (const std::wstring program = FolderOfModule(nullptr); !program.empty())
        folders.emplace_back(program);
    wchar_t system[MAX_PATH] = {};
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, which is no length of a
    // path; the folder is then left out.
    if (systemLength > 0 && systemLength < MAX_PATH) folders.emplace_back(system);
    return folders;
}

// GetProcAddress hands out a generic function pointer; the detour over void (*)() is the cast
// the compiler accepts between unrelated function types.
template <typename Function>
bool TakeByOrdinal(const win::UniqueModule& module, int ordinal, Function& function) {
    // The ordinal travels in the name parameter, disguised as a pointer.
    const FARPROC address = GetProcAddress(module.Get(), MAKEINTRESOURCEA(ordinal));
    // A missing ordinal stores null, which the optional functions' callers test for later.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    return address != nullptr;
}

}  // namespace

VendorConverterLibrary::LoadResult VendorConverterLibrary::Load() {
    LoadResult result;
    std::unique_ptr<VendorConverterLibrary> library(new VendorConverterLibrary());
    const auto fail = [&result](ConverterLibraryProblem problem, int ordinal) {
        result.status = {problem, ordinal, GetLastError()};
        return std::move(result);
    };

    // A library that will not load may be one built for the other architecture; its own header
    // tells, so the user learns what to install instead.
    const auto failToLoad = [&](const wchar_t* name, ConverterLibraryProblem notLoaded,
                                ConverterLibraryProblem wrongArchitecture) {
        const DWORD systemError = GetLastError();
        const std::optional<ForeignLibrary> foreign =
            FindForeignLibrary(name, SafeLibraryFolders());
        if (!foreign) {
            result.status = {notLoaded, 0, systemError};
        } else {
            result.status = {wrongArchitecture, 0, systemError, foreign->folder.wstring(),
                             foreign->architecture};
        }
        return std::move(result);
    };

    // We call by ordinal alone; a library that exports one of our functions' names elsewhere
    // holds something else at that ordinal, and is refused before anything of it is called.
    const auto misplaced = [&](const win::UniqueModule& module,
                               std::span<const VendorExport> expected,
                               ConverterLibraryProblem problem) {
        const std::optional<VendorExport> function = FindMisplacedExport(module.Get(), expected);
        if (!function) return false;
        result.status = {problem, function->ordinal, 0, FolderOfModule(module.Get())};
        const std::string name = function->name;
        result.status.functionName.assign(name.begin(), name.end());
        return true;
    };

    library->m_d2xx = LoadFromSafeFolders(kD2xxLibraryFile);
    if (!library->m_d2xx) {
        return failToLoad(kD2xxLibraryFile, ConverterLibraryProblem::D2xxNotLoaded,
                          ConverterLibraryProblem::D2xxWrongArchitecture);
    }
    if (misplaced(library->m_d2xx, kD2xxExports, ConverterLibraryProblem::D2xxFunctionMisplaced))
        return result;
    library->m_chipId = LoadFromSafeFolders(kChipIdLibraryFile);
    if (!library->m_chipId) {
        return failToLoad(kChipIdLibraryFile, ConverterLibraryProblem::ChipIdNotLoaded,
                          ConverterLibraryProblem::ChipIdWrongArchitecture);
    }
    if (misplaced(library->m_chipId, kChipIdExports,
                  ConverterLibraryProblem::ChipIdFunctionMisplaced))
        return result;

    if (!TakeByOrdinal(library->m_chipId, kChipIdDeviceCountOrdinal, library->m_deviceCount)) {
        return fail(ConverterLibraryProblem::ChipIdFunctionMissing, kChipIdDeviceCountOrdinal);
    }
    TakeByOrdinal(library->m_chipId, kChipIdSerialNumberOrdinal, library->m_serialNumber);
    TakeByOrdinal(library->m_chipId, kChipIdOfHandleOrdinal, library->m_chipIdOfHandle);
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
    result.library = std::move(library);
    return result;
}

VendorConverterLibrary::VendorHandle VendorConverterLibrary::VendorHandleOf(FtHandle handle) {
    return reinterpret_cast<VendorHandle>(handle.value);
}

void VendorConverterLibrary::Trace(std::string_view call, std::string_view arguments,
                                   std::string_view result, const FT_PROGRAM_DATA* record) const {
    if (m_trace == nullptr) return;
    if (record == nullptr) {
        m_trace->Write(call, arguments, result);
        return;
    }
    // The whole record as it crossed the boundary, pointers included.
    m_trace->Write(call, arguments, result, reinterpret_cast<const std::uint8_t*>(record),
                   sizeof(FT_PROGRAM_DATA));
}

namespace {

std::string VendorHandleText(void* handle) {
    return "handle=" + PointerText(handle);
}

// The four strings as text, each read only as far as its buffer is ours.
std::string VendorRecordText(const FT_PROGRAM_DATA& data) {
    return "Manufacturer=" + BufferText(data.Manufacturer, FtProgramStrings::kManufacturerSize) +
           " ManufacturerId=" +
           BufferText(data.ManufacturerId, FtProgramStrings::kManufacturerIdSize) +
           " Description=" + BufferText(data.Description, FtProgramStrings::kDescriptionSize) +
           " SerialNumber=" + BufferText(data.SerialNumber, FtProgramStrings::kSerialNumberSize);
}

}  // namespace

FtStatus VendorConverterLibrary::GetDeviceCount(std::uint32_t* count) {
    // Null pointers stop here: the vendor library may not check them.
    if (count == nullptr) return ft_status::kInvalidParameter;
    ULONG value = *count;
    const FtStatus status = m_deviceCount(&value);
    *count = static_cast<std::uint32_t>(value);
    Trace("library.GetDeviceCount", "", StatusText(status) + " count=" + std::to_string(*count));
    return status;
}

FtStatus VendorConverterLibrary::GetDeviceSerialNumber(std::uint32_t index, std::string& serial) {
    // Room for the longest serial number and its zero; read only up to a zero within it,
    // whatever the library left there.
    char buffer[kLongestListedSerial + 1] = {};
    const FtStatus status = m_serialNumber == nullptr
                                ? ft_status::kNotSupported
                                : m_serialNumber(index, buffer, sizeof(buffer));
    Trace("library.GetDeviceSerialNumber", "index=" + std::to_string(index),
          StatusText(status) +
              (status == FT_OK ? " serial=" + BufferText(buffer, sizeof(buffer)) : std::string()));
    if (status != FT_OK) return status;
    const void* zero = std::memchr(buffer, '\0', sizeof(buffer));
    serial.assign(buffer, zero != nullptr
                              ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer)
                              : sizeof(buffer));
    return status;
}

FtStatus VendorConverterLibrary::GetChipId(FtHandle handle, std::uint32_t* chipId) {
    if (chipId == nullptr) return ft_status::kInvalidParameter;
    ULONG value = 0;
    const FtStatus status = m_chipIdOfHandle == nullptr
                                ? ft_status::kNotSupported
                                : m_chipIdOfHandle(VendorHandleOf(handle), &value);
    if (status == FT_OK) *chipId = static_cast<std::uint32_t>(value);
    Trace("library.GetChipId", VendorHandleText(VendorHandleOf(handle)),
          StatusText(status) +
              (status == FT_OK ? " chipId=" + ChipIdTraceText(*chipId) : std::string()));
    return status;
}

FtStatus VendorConverterLibrary::Open(std::int32_t index, FtHandle* handle) {
    if (handle == nullptr) return ft_status::kInvalidParameter;
    VendorHandle opened = nullptr;
    const FtStatus status = m_open(index, &opened);
    Trace("library.Open", "index=" + std::to_string(index),
          StatusText(status) + " " + VendorHandleText(opened));
    if (status == FT_OK) *handle = FtHandle{reinterpret_cast<std::uintptr_t>(opened)};
    return status;
}

FtStatus VendorConverterLibrary::Close(FtHandle handle) {
    const FtStatus status = m_close(VendorHandleOf(handle));
    Trace("library.Close", VendorHandleText(VendorHandleOf(handle)), StatusText(status));
    return status;
}

FtStatus VendorConverterLibrary::ReadEeprom(FtHandle handle, EepromRecord& record) {
    FT_PROGRAM_DATA data;
    FtProgramStrings strings;
    PrepareProgramData(data, strings);
    const FtStatus status = m_read(VendorHandleOf(handle), &data);
    Trace("library.ReadEeprom", VendorHandleText(VendorHandleOf(handle)),
          StatusText(status) + " " + VendorRecordText(data), &data);
    // Taken from our own buffers, not through the record's pointers, which the library could
    // have changed.
    if (status == FT_OK) record = CaptureEepromRecord(data, strings);
    return status;
}

FtStatus VendorConverterLibrary::ProgramEeprom(FtHandle handle, const EepromRecord& record) {
    FT_PROGRAM_DATA data;
    FtProgramStrings strings;
    // A record that does not fit is never handed over: a null or short record would make
    // FT_EE_Program write its built-in defaults or read past our buffers.
    if (!StoreEepromRecord(record, data, strings)) return ft_status::kInvalidParameter;
    // The record as it goes out, before the library could touch it.
    const std::string sent = VendorRecordText(data);
    const FtStatus status = m_program(VendorHandleOf(handle), &data);
    Trace("library.ProgramEeprom", VendorHandleText(VendorHandleOf(handle)) + " " + sent,
          StatusText(status), &data);
    return status;
}

FtStatus VendorConverterLibrary::GetPortName(FtHandle handle, PortName* port) {
    if (port == nullptr) return ft_status::kInvalidParameter;
    // The library leaves -1 where the converter has no COM port.
    LONG number = -1;
    const FtStatus status = m_comPort(VendorHandleOf(handle), &number);
    if (status == FT_OK) *port = PortName::FromComNumber(number);
    // Named after the vendor's FT_GetComPortNumber, the call support looks for in a trace.
    Trace("library.GetComPortNumber", VendorHandleText(VendorHandleOf(handle)),
          StatusText(status) + (status == FT_OK ? " port=" + PortText(*port) : std::string()));
    return status;
}
