#pragma once
// Where the time of one measured run went, as far as the pauses and the port driver can tell.
#include <chrono>
#include <cstdint>

namespace perf {

using Clock = std::chrono::steady_clock;

struct TimeTally {
    std::uint64_t pausesRequestedMs = 0;  // sum of the Sleep() arguments (driver and view)
    std::uint32_t pauses = 0;             // number of Sleep() calls
    Clock::duration pausesTaken{};        // time actually spent inside those Sleep() calls
    Clock::duration driverCalls{};        // time inside every other driver call
    std::uint32_t bytesWritten = 0;
    std::uint32_t bytesRead = 0;
    // What the bytes moved would take on a real line at the line settings in force.
    double lineTimeMs = 0;

    void AddPause(std::uint32_t requestedMs, Clock::duration taken) {
        pausesRequestedMs += requestedMs;
        ++pauses;
        pausesTaken += taken;
    }
};

}  // namespace perf
