// Stand-in for the vendor's FTChipID.dll: the device count and each converter's serial number
// (ordinals 1 and 2, see FTChipID.def),
// from the same bench file as the D2XX stand-in, so both number the converters alike.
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
        const auto& converters = bench.value->setup.converters;
        if (index >= converters.size()) return ft_status::kDeviceNotFound;
        return CopySerialNumber(converters[index], buffer, size);
    } catch (...) {
        return ft_status::kOtherError;
    }
}
