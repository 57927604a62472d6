// Stand-in for the vendor's FTD2XX.dll: the converters of the bench file, with the five exports
// the program takes by ordinal (see FTD2XX.def). FT_EE_Program writes the bench file back.
#include <windows.h>

#include <mutex>
#include <optional>

#include "ConverterLibrary.h"
#include "FtStatusCodes.h"
#include "InMemoryConverterBench.h"
#include "StubBenchSource.h"
#include "WinFile.h"

namespace {

constexpr const wchar_t* kLibraryName = L"FTD2XX.dll";

// The vendor library is not meant for concurrent use either, but a lock is cheap insurance.
std::mutex benchMutex;
InMemoryConverterBench bench;

// Each open starts from the file as it is now.
bool ReloadBench() {
    BenchResult<StubBench> loaded = LoadStubBench(kLibraryName);
    if (!loaded.Ok()) return false;
    bench.SetConverters(std::move(loaded.value->setup.converters));
    return true;
}

// For a test that needs the program in the middle of a programming call: with
// PELVARO_STUB_HOLD_PROGRAM naming a file, the call creates that file (so the test knows the call
// has begun) and then waits until the test deletes it (or kills the program); after two minutes
// it goes on regardless.
void HoldProgrammingIfAsked() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"PELVARO_STUB_HOLD_PROGRAM", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const HANDLE signal = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (signal == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(signal);
    for (int waited = 0; waited < 120000; waited += 20) {
        if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
        ::Sleep(20);
    }
}

// Writes converter `index` as `bench` now holds it into the file, keeping everything else the
// file holds at this moment. Empty on success.
std::string PersistConverter(std::size_t index) {
    BenchResult<StubBench> current = LoadStubBench(kLibraryName);
    if (!current.Ok()) return current.error;
    auto& converters = current.value->setup.converters;
    if (index >= converters.size())
        return "Wandler " + std::to_string(index) + " fehlt in der Datei";
    const ConverterState& programmed = bench.Converter(index);
    ConverterState& stored = converters[index];
    const ConverterState before = stored;
    stored.manufacturer = programmed.manufacturer;
    stored.manufacturerId = programmed.manufacturerId;
    stored.description = programmed.description;
    stored.serialNumber = programmed.serialNumber;
    stored.eeprom = programmed.eeprom;
    // The file, not this process, knows what the converter was plugged in with.
    RememberPluggedInDescriptors(before, stored);

    const BenchResult<std::string> text = RenderBench(current.value->setup, current.value->text);
    if (!text.Ok()) return text.error;
    const std::string problem = ReplaceFileAtomically(current.value->path, *text.value);
    if (!problem.empty()) {
        return "Prüfstand-Datei \"" + Utf8FromWide(current.value->path) + "\": " + problem;
    }
    return {};
}

// The vendor's handle is a pointer; the bench's handle values stand in it.
FtHandle BenchHandle(void* handle) {
    return FtHandle{reinterpret_cast<std::uintptr_t>(handle)};
}

}  // namespace

extern "C" {

ULONG WINAPI FT_Open(int index, void** handle) {
    try {
        const std::lock_guard lock(benchMutex);
        if (!ReloadBench()) return ft_status::kDeviceNotOpened;
        if (handle == nullptr) return ft_status::kInvalidParameter;
        FtHandle opened;
        const FtStatus status = bench.Open(index, &opened);
        if (status == FT_OK) *handle = reinterpret_cast<void*>(opened.value);
        return status;
    } catch (...) {
        return ft_status::kOtherError;
    }
}

ULONG WINAPI FT_Close(void* handle) {
    try {
        const std::lock_guard lock(benchMutex);
        return bench.Close(BenchHandle(handle));
    } catch (...) {
        return ft_status::kOtherError;
    }
}

ULONG WINAPI FT_EE_Read(void* handle, FT_PROGRAM_DATA* data) {
    try {
        const std::lock_guard lock(benchMutex);
        return bench.ReadVendorRecord(BenchHandle(handle), data);
    } catch (...) {
        return ft_status::kOtherError;
    }
}

ULONG WINAPI FT_EE_Program(void* vendorHandle, FT_PROGRAM_DATA* data) {
    HoldProgrammingIfAsked();
    try {
        const std::lock_guard lock(benchMutex);
        const FtHandle handle = BenchHandle(vendorHandle);
        const std::optional<std::size_t> index = bench.IndexOfHandle(handle);
        if (!index || *index >= bench.ConverterCount())
            return bench.ProgramVendorRecord(handle, data);
        const ConverterState before = bench.Converter(*index);
        const FtStatus status = bench.ProgramVendorRecord(handle, data);
        if (status != FT_OK) return status;
        if (const std::string problem = PersistConverter(*index); !problem.empty()) {
            ReportStubProblem(kLibraryName, problem);
            bench.Converter(*index) = before;
            return ft_status::kEepromWriteFailed;
        }
        return FT_OK;
    } catch (...) {
        return ft_status::kOtherError;
    }
}

// Not a vendor export: the chip-id stand-in's ordinal 8 takes a handle of this library, as the
// vendor's chip-id library does of the vendor's D2XX.
ULONG WINAPI PelvaroStubChipIdOfHandle(void* handle, ULONG* chipId) {
    try {
        const std::lock_guard lock(benchMutex);
        std::uint32_t value = 0;
        const FtStatus status = bench.GetChipId(BenchHandle(handle), &value);
        if (status == FT_OK && chipId != nullptr) *chipId = value;
        return status;
    } catch (...) {
        return ft_status::kOtherError;
    }
}

ULONG WINAPI FT_GetComPortNumber(void* handle, LONG* portNumber) {
    try {
        const std::lock_guard lock(benchMutex);
        if (portNumber == nullptr) return ft_status::kInvalidParameter;
        std::int32_t port = *portNumber;
        const FtStatus status = bench.GetComPortNumber(BenchHandle(handle), &port);
        *portNumber = port;
        return status;
    } catch (...) {
        return ft_status::kOtherError;
    }
}

}  // extern "C"
