#pragma once
// How many converters are open right now, counted at the converter library: the line's
// sending begins no batch while one is, so it never runs beside a converter in hand. A failed
// close still counts the converter as closed: the library gives the handle up either way.
#include <atomic>
#include <memory>
#include <string>

#include "ConverterLibrary.h"
#include "ConverterLibrarySource.h"

class CConverterOpenCount final : public IConverterLibrary {
public:
    // Counts into `open`, which may count other libraries' converters too.
    CConverterOpenCount(IConverterLibrary& library, std::atomic<int>& open)
        : m_library(library), m_open(open) {}

    FtStatus GetDeviceCount(std::uint32_t* count) override {
        return m_library.GetDeviceCount(count);
    }
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override {
        return m_library.GetDeviceSerialNumber(index, serial);
    }
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override {
        return m_library.GetChipId(handle, chipId);
    }
    FtStatus Open(std::int32_t index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) override {
        return m_library.ReadEeprom(handle, record);
    }
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& record) override {
        return m_library.ProgramEeprom(handle, record);
    }
    FtStatus GetPortName(FtHandle handle, PortName* port) override {
        return m_library.GetPortName(handle, port);
    }

    const IConverterLibrary& Counted() const { return m_library; }

private:
    IConverterLibrary& m_library;
    std::atomic<int>& m_open;
};

// A library source whose libraries are counted so, all into one count.
class CCountingLibrarySource final : public IConverterLibrarySource {
public:
    explicit CCountingLibrarySource(IConverterLibrarySource& source) : m_source(source) {}

    // Called on worker threads, one at a time, as the source's own.
    IConverterLibrary* Acquire(std::wstring& problem) override;
    bool TraceCallsTo(CTraceWriter& trace) override { return m_source.TraceCallsTo(trace); }

    // Read on any thread.
    const std::atomic<int>& Open() const { return m_open; }

private:
    IConverterLibrarySource& m_source;
    std::atomic<int> m_open = 0;
    std::unique_ptr<CConverterOpenCount> m_counted;
};
