/*
 * Measures how long a running station takes to report a converter that appears while it is
 * watching. Each run starts the station on its own thread over an empty in-memory bench, hands
 * that bench one converter at a varied moment of the watch interval, and waits for the line
 * callback to record the time. One mutex guards the converter waiting to be listed, another the
 * time of the line. The station is interrupted and joined before the next run, and a kind's times
 * end up in one table row.
 */
#include "StationTiming.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "AnsiCodec.h"
#include "DeviceIdentifierFactory.h"
#include "InMemoryConverterBench.h"
#include "MemoryJournal.h"
#include "Station.h"

namespace perf {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kWatchInterval{500};
constexpr Ms kAllowanceMs = 1000;

// The bench as the station's library: a converter handed in from another thread appears at the
// station's next count, as one plugged in then would be listed from then on.
class PluggableBench final : public IConverterLibrary {
public:
    // Only parks the converter; the bench itself changes at the next count. There is one slot, so
    // a second call before that count would replace the first converter.
    void Plug(ConverterState converter) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_pending = std::move(converter);
    }
    FtStatus GetDeviceCount(std::uint32_t* count) override {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            // The exchange empties the slot as it hands the converter over, so later counts do not
            // add it again.
            if (m_pending) m_bench.AddConverter(*std::exchange(m_pending, std::nullopt));
        }
        return m_bench.GetDeviceCount(count);
    }
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override {
        return m_bench.GetDeviceSerialNumber(index, serial);
    }
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override {
        return m_bench.GetChipId(handle, chipId);
    }
    FtStatus Open(std::int32_t index, FtHandle* handle) override {
        return m_bench.Open(index, handle);
    }
    FtStatus Close(FtHandle handle) override { return m_bench.Close(handle); }
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& data) override {
        return m_bench.ReadEeprom(handle, data);
    }
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& data) override {
        return m_bench.ProgramEeprom(handle, data);
    }
    FtStatus GetPortName(FtHandle handle, PortName* port) override {
        return m_bench.GetPortName(handle, port);
    }

private:
    std::mutex m_mutex;
    std::optional<ConverterState> m_pending;
    InMemoryConverterBench m_bench;  // touched by the station's thread only
};

// Milliseconds from plugging a converter in front of `comPort` to its line; nothing when no
// line came within a minute.
std::optional<double> TimeOneConverter(IPortDriver& ports, int comPort,
                                       std::chrono::milliseconds offset) {
    PluggableBench bench;
    CDeviceIdentifierFactory identifiers(ports);
    const CLatin1Codec codec;
    MemoryJournal journal;
    std::atomic<bool> interrupted{false};
    std::mutex mutex;
    std::condition_variable lineOut;
    std::optional<Clock::time_point> lineAt;
    const StationServices services{bench,
                                   codec,
                                   identifiers,
                                   journal.journal,
                                   interrupted,
                                   [&](const StationConverter&) {
                                       std::lock_guard<std::mutex> hold(mutex);
                                       lineAt = Clock::now();
                                       lineOut.notify_all();
                                   },
                                   kWatchInterval};
    // The thread reaches the locals above by reference, so they are declared before it and it is
    // joined ahead of both returns.
    std::thread station([&] { RunStation(services); });
    // With an offset of 120 ms the wait is 620 ms: one interval with nothing plugged, then a shift
    // within the next.
    std::this_thread::sleep_for(kWatchInterval + offset);
    ConverterState converter;
    converter.serialNumber = "FT" + std::to_string(comPort) + "BEN";
    converter.comPort = comPort;
    const Clock::time_point pluggedAt = Clock::now();
    bench.Plug(converter);
    std::unique_lock<std::mutex> hold(mutex);
    // The predicate also catches a line that came before this wait began, and it ignores spurious
    // wakeups.
    lineOut.wait_for(hold, std::chrono::minutes(1), [&] { return lineAt.has_value(); });
    const std::optional<Clock::time_point> at = lineAt;
    // The callback takes this same mutex, so keeping it through the join could leave both threads
    // waiting for each other.
    hold.unlock();
    interrupted = true;
    station.join();
    if (!at) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*at - pluggedAt).count();
}

}  // namespace

// Only a missing line makes the result false; a time over the limit merely shows as NO in the
// table.
bool RunStationTiming(IPortDriver& ports, const std::vector<StationKind>& kinds, int runs) {
    std::printf(
        "\nStation, from a converter appearing to its line (watch every %lld ms; plugged at "
        "moments spread over the interval):\n\n"
        "| device | runs | to line median ms | to line max ms | identification floor ms | "
        "floor + 1 s | max within |\n| --- | ---: | ---: | ---: | ---: | ---: | --- |\n",
        static_cast<long long>(kWatchInterval.count()));
    std::mt19937 spread(20261217);
    // Both bounds are inclusive, hence the minus one: offsets run from 0 to 499 ms.
    std::uniform_int_distribution<int> offsetMs(0, static_cast<int>(kWatchInterval.count()) - 1);
    bool allLines = true;
    for (const StationKind& kind : kinds) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const auto time =
                TimeOneConverter(ports, kind.comPort, std::chrono::milliseconds(offsetMs(spread)));
            if (!time) {
                std::fprintf(stderr, "pelvaro-benchmark: station: no line for %s\n",
                             kind.name.c_str());
                allLines = false;
                continue;
            }
            times.push_back(*time);
        }
        // Without a single time there is no median or maximum to index, so the kind gets no row.
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        // A floor of 2000 ms gives a limit of 3000 ms, which the slowest run must not exceed.
        const double limit = static_cast<double>(kind.identificationFloorMs + kAllowanceMs);
        // The times are sorted by now. For four runs the median shown is the third time, not an
        // average.
        std::printf("| %s | %zu | %.1f | %.1f | %llu | %.0f | %s |\n", kind.name.c_str(),
                    times.size(), times[times.size() / 2], times.back(),
                    static_cast<unsigned long long>(kind.identificationFloorMs), limit,
                    times.back() <= limit ? "yes" : "NO");
    }
    return allLines;
}

}  // namespace perf
