#pragma once
// A port driver that hands every call on to another one and keeps a tally of the pauses the link
// asked for, the time they really took, the time spent in every other call, and the bytes moved.
#include <map>

#include "PortDriver.h"
#include "TimeTally.h"

namespace perf {

class CountingPortDriver final : public IPortDriver {
public:
    CountingPortDriver(IPortDriver& inner, TimeTally& tally) : m_inner(inner), m_tally(tally) {}

    PortHandle Open(const std::wstring& deviceName) override;
    bool GetTimeouts(PortHandle port, CommTimeouts& timeouts) override;
    bool SetTimeouts(PortHandle port, const CommTimeouts& timeouts) override;
    bool GetLineSettings(PortHandle port, LineSettings& settings) override;
    bool SetLineSettings(PortHandle port, const LineSettings& settings) override;
    bool Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
              std::uint32_t& bytesRead) override;
    bool Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
               std::uint32_t& bytesWritten) override;
    void Close(PortHandle port) override;
    void Sleep(std::uint32_t milliseconds) override;

private:
    // Milliseconds one character takes at the line settings last seen on the port.
    double CharacterMs(PortHandle port) const;
    void Remember(PortHandle port, const LineSettings& settings);

    IPortDriver& m_inner;
    TimeTally& m_tally;
    std::map<PortHandle, double> m_characterMs;
};

}  // namespace perf
