#pragma once
// The vendor's FTD2XX.dll and FTChipID.dll, loaded at run time and called by ordinal. Windows
// only. The libraries are looked for in the program's own folder and in System32, never in the
// current folder or on the PATH, where anyone could place a DLL of that name. Our handles and
// records are turned into the vendor's here: its handle, and FT_PROGRAM_DATA with string buffers
// of ours (VendorRecord.h), whose strings are taken only up to their buffers' ends whatever the
// DLL wrote. Once traced, every vendor call goes to the support trace as the vendor has it, the
// record with its whole FT_PROGRAM_DATA.
#include <windows.h>

#include <memory>

#include "ConverterLibrary.h"
#include "ConverterLibraryLoadStatus.h"
#include "FtProgramData.h"
#include "TraceWriter.h"
#include "UniqueWinResource.h"

class VendorConverterLibrary final : public IConverterLibrary {
public:
    // Ordinals of the exports we call.
    static constexpr int kChipIdDeviceCountOrdinal = 1;
    // Optional: only the station needs it, so a library without it still loads.
    static constexpr int kChipIdSerialNumberOrdinal = 2;
    // Optional: without it converters are told apart by their records alone.
    static constexpr int kChipIdOfHandleOrdinal = 8;
    static constexpr int kOpenOrdinal = 1;
    static constexpr int kCloseOrdinal = 2;
    static constexpr int kProgramOrdinal = 37;
    static constexpr int kReadOrdinal = 38;
    static constexpr int kComPortOrdinal = 80;

    struct LoadResult {
        std::unique_ptr<VendorConverterLibrary> library;  // set only when status.Ok()
        ConverterLibraryLoadStatus status;
    };

    // Both libraries with every ordinal, or nothing and the reason.
    static LoadResult Load();

    FtStatus GetDeviceCount(std::uint32_t* count) override;
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override;
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override;
    FtStatus Open(std::int32_t index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) override;
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& record) override;
    FtStatus GetPortName(FtHandle handle, PortName* port) override;

    // From now on every call is written to `trace`, which must outlive the object.
    void TraceTo(CTraceWriter& trace) { m_trace = &trace; }

private:
    // The vendor's handle and calling convention and argument types (ULONG status, LONG port
    // number).
    using VendorHandle = void*;
    using DeviceCountFunction = ULONG(WINAPI*)(ULONG* count);
    using SerialNumberFunction = ULONG(WINAPI*)(ULONG index, char* buffer, ULONG size);
    using ChipIdFunction = ULONG(WINAPI*)(VendorHandle handle, ULONG* chipId);
    using OpenFunction = ULONG(WINAPI*)(int index, VendorHandle* handle);
    using CloseFunction = ULONG(WINAPI*)(VendorHandle handle);
    using EepromFunction = ULONG(WINAPI*)(VendorHandle handle, FT_PROGRAM_DATA* data);
    using ComPortFunction = ULONG(WINAPI*)(VendorHandle handle, LONG* portNumber);

    VendorConverterLibrary() = default;

    static VendorHandle VendorHandleOf(FtHandle handle);
    void Trace(std::string_view call, std::string_view arguments, std::string_view result,
               const FT_PROGRAM_DATA* record = nullptr) const;

    win::UniqueModule m_d2xx;
    win::UniqueModule m_chipId;
    DeviceCountFunction m_deviceCount = nullptr;
    SerialNumberFunction m_serialNumber = nullptr;  // null: the library has none
    ChipIdFunction m_chipIdOfHandle = nullptr;      // null: the library has none
    OpenFunction m_open = nullptr;
    CloseFunction m_close = nullptr;
    EepromFunction m_program = nullptr;
    EepromFunction m_read = nullptr;
    ComPortFunction m_comPort = nullptr;
    CTraceWriter* m_trace = nullptr;  // null: untraced
};
