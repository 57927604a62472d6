#pragma once
// The converter library as the console program hands it to the workflows: every call goes on
// to the real library and its result is noted in the run record, per converter index, for what
// the scans read. The write workflows report what they wrote themselves.
#include <map>

#include "AnsiCodec.h"
#include "ConverterLibrary.h"
#include "RunRecord.h"

class CObservingLibrary final : public IConverterLibrary {
public:
    CObservingLibrary(IConverterLibrary& library, const IAnsiCodec& codec, CRunRecord& record)
        : m_library(library), m_codec(codec), m_record(record) {}

    FtStatus GetDeviceCount(std::uint32_t* count) override;
    FtStatus GetDeviceSerialNumber(std::uint32_t index, char* buffer, std::uint32_t size) override;
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override;
    FtStatus Open(std::int32_t index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEeprom(FtHandle handle, FT_PROGRAM_DATA* data) override;
    FtStatus ProgramEeprom(FtHandle handle, FT_PROGRAM_DATA* data) override;
    FtStatus GetPortName(FtHandle handle, PortName* port) override;

private:
    // The calls of the converter behind `handle`; null for a handle we did not hand out.
    ConverterCalls* CallsOf(FtHandle handle);

    IConverterLibrary& m_library;
    const IAnsiCodec& m_codec;
    CRunRecord& m_record;
    std::map<FtHandle, std::int32_t> m_openIndices;
};
