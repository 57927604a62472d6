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

    PortStatus Open(const std::wstring& deviceName, PortHandle& port) override;
    PortStatus GetTimeouts(PortHandle port, PortTimeouts& timeouts) override;
    PortStatus SetTimeouts(PortHandle port, const PortTimeouts& timeouts) override;
    PortStatus GetLineSettings(PortHandle port, LineSettings& settings) override;
    PortStatus SetLineSettings(PortHandle port, const LineSettings& settings) override;
    PortStatus Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                    std::uint32_t& bytesRead) override;
    PortStatus Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                     std::uint32_t& bytesWritten) override;
    void Close(PortHandle port) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::wstring ErrorText(std::uint32_t systemError) const override {
        return m_inner.ErrorText(systemError);
    }

private:
    // Milliseconds one character takes at the line settings last seen on the port.
    double CharacterMs(PortHandle port) const;
    void Remember(PortHandle port, const LineSettings& settings);

    IPortDriver& m_inner;
    TimeTally& m_tally;
    std::map<PortHandle, double> m_characterMs;
};

}  // namespace perf
