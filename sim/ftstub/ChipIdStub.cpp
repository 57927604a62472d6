// Stand-in for the vendor's FTChipID.dll: the device count, each converter's serial number as
// Windows lists it (as plugged in; none while its COM port is open, where the bench asks for
// that) and the chip ID of an open handle (ordinals 1, 2 and 8, see FTChipID.def), from the same
// bench file as the D2XX stand-in, so both number the converters alike.
#include <windows.h>

#include "ConverterLibrary.h"
#include "FtStatusCodes.h"
#include "StubBenchSource.h"

extern "C" ULONG WINAPI FTID_GetNumDevices(ULONG* count) {
    try {
        if (count == nullptr) return ft_status::kInvalidParameter;
        const BenchResult<StubBench> bench = LoadStubBench(L"FTChipID.dll");
        if (!bench.Ok()) return ft_status::kOtherError;
        if (bench.value->setup.deviceCountFails) return ft_status::kIoError;
        *count = static_cast<ULONG>(bench.value->setup.converters.size());
        return FT_OK;
    } catch (...) {
        return ft_status::kOtherError;
    }
}

extern "C" ULONG WINAPI FTID_GetDeviceSerialNumber(ULONG index, char* buffer, ULONG size) {
    try {
        if (buffer == nullptr) return ft_status::kInvalidParameter;
        const BenchResult<StubBench> bench = LoadStubBench(L"FTChipID.dll");
        if (!bench.Ok()) return ft_status::kOtherError;
        const BenchSetup& setup = bench.value->setup;
        if (index >= setup.converters.size()) return ft_status::kDeviceNotFound;
        const ConverterState& converter = setup.converters[index];
        const bool portOpen = setup.listing.openPortListsNoSerial && converter.comPort &&
                              LoadOpenComPorts(L"FTChipID.dll").contains(*converter.comPort);
        return CopyListedSerialNumber(
            ListedDescriptors(converter, setup.listing, portOpen).serialNumber, buffer, size);
    } catch (...) {
        return ft_status::kOtherError;
    }
}

extern "C" ULONG WINAPI FTID_GetChipIDFromHandle(void* handle, ULONG* chipId) {
    try {
        if (chipId == nullptr) return ft_status::kInvalidParameter;
        // The handle is the D2XX stand-in's, which the program has loaded already.
        const HMODULE d2xx = ::GetModuleHandleW(L"FTD2XX.dll");
        if (d2xx == nullptr) return ft_status::kInvalidHandle;
        using ChipIdOfHandle = ULONG(WINAPI*)(void*, ULONG*);
        const auto ask = reinterpret_cast<ChipIdOfHandle>(
            reinterpret_cast<void (*)()>(::GetProcAddress(d2xx, "PelvaroStubChipIdOfHandle")));
        if (ask == nullptr) return ft_status::kNotSupported;
        return ask(handle, chipId);
    } catch (...) {
        return ft_status::kOtherError;
    }
}
