/*
 * Hands port calls on to the inner driver and charges their duration to the shared tally, keeping
 * sleeps apart as requested against actual pause. Line settings that pass through successfully
 * become a time per character for that port. Read and Write multiply it by the bytes moved to
 * estimate time on the wire, so line time counts only after settings were read or set, and until
 * Close.
 */
#include "CountingPortDriver.h"

namespace perf {
namespace {

// Runs one call of the inner driver and adds its duration to `total`.
template <typename Call>
auto Timed(Clock::duration& total, Call&& call) {
    const Clock::time_point start = Clock::now();
    // Held in a variable so that the clock is read again only after the call has returned; the
    // call must therefore return a value.
    auto result = call();
    total += Clock::now() - start;
    return result;
}

}  // namespace

double CountingPortDriver::CharacterMs(PortHandle port) const {
    const auto found = m_characterMs.find(port);
    // An unknown port costs 0 ms: its bytes are counted, its line time is not.
    return found == m_characterMs.end() ? 0.0 : found->second;
}

void CountingPortDriver::Remember(PortHandle port, const LineSettings& settings) {
    // Would divide by zero below; a value remembered earlier stays.
    if (settings.baudRate == 0) return;
    // Start bit, data bits, parity bit, stop bits.
    const double stopBits = settings.stopBits == StopBits::One
                                ? 1.0
                                : (settings.stopBits == StopBits::OnePointFive ? 1.5 : 2.0);
    const double bits =
        1.0 + settings.byteSize + (settings.parity != Parity::None ? 1.0 : 0.0) + stopBits;
    // 8 data bits, no parity and one stop bit make 10 bits, so 9600 baud gives about 1.04 ms.
    m_characterMs[port] = bits * 1000.0 / settings.baudRate;
}

PortStatus CountingPortDriver::Open(const std::wstring& deviceName, PortHandle& port) {
    return Timed(m_tally.driverCalls, [&] { return m_inner.Open(deviceName, port); });
}

PortStatus CountingPortDriver::GetTimeouts(PortHandle port, PortTimeouts& timeouts) {
    return Timed(m_tally.driverCalls, [&] { return m_inner.GetTimeouts(port, timeouts); });
}

PortStatus CountingPortDriver::SetTimeouts(PortHandle port, const PortTimeouts& timeouts) {
    return Timed(m_tally.driverCalls, [&] { return m_inner.SetTimeouts(port, timeouts); });
}

PortStatus CountingPortDriver::GetLineSettings(PortHandle port, LineSettings& settings) {
    const PortStatus status =
        Timed(m_tally.driverCalls, [&] { return m_inner.GetLineSettings(port, settings); });
    if (status.Ok()) Remember(port, settings);
    return status;
}

PortStatus CountingPortDriver::SetLineSettings(PortHandle port, const LineSettings& settings) {
    const PortStatus status =
        Timed(m_tally.driverCalls, [&] { return m_inner.SetLineSettings(port, settings); });
    if (status.Ok()) Remember(port, settings);
    return status;
}

PortStatus CountingPortDriver::Read(PortHandle port, std::uint8_t* buffer, std::uint32_t size,
                                    std::uint32_t& bytesRead) {
    const PortStatus status =
        Timed(m_tally.driverCalls, [&] { return m_inner.Read(port, buffer, size, bytesRead); });
    // Added whatever the status, so bytes moved before a failure count too.
    m_tally.bytesRead += bytesRead;
    m_tally.lineTimeMs += bytesRead * CharacterMs(port);
    return status;
}

PortStatus CountingPortDriver::Write(PortHandle port, const std::uint8_t* bytes, std::uint32_t size,
                                     std::uint32_t& bytesWritten) {
    const PortStatus status =
        Timed(m_tally.driverCalls, [&] { return m_inner.Write(port, bytes, size, bytesWritten); });
    m_tally.bytesWritten += bytesWritten;
    m_tally.lineTimeMs += bytesWritten * CharacterMs(port);
    return status;
}

void CountingPortDriver::Close(PortHandle port) {
    // Close returns nothing, so the lambda returns a dummy value for Timed.
    Timed(m_tally.driverCalls, [&] {
        m_inner.Close(port);
        return true;
    });
    // A handle value used again must not inherit the old speed.
    m_characterMs.erase(port);
}

void CountingPortDriver::Sleep(std::uint32_t milliseconds) {
    const Clock::time_point start = Clock::now();
    m_inner.Sleep(milliseconds);
    m_tally.AddPause(milliseconds, Clock::now() - start);
}

}  // namespace perf
