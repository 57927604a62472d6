#pragma once
// The behaviour of one simulated device behind one COM port, apart from any terminal: it is
// given the bytes read from the line with the line settings in force, the port's opens and
// closes and the passing of time, and yields the bytes it sends and the transcript entries.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Bench.h"
#include "Protocol.h"

namespace devsim {

using Micros = std::int64_t;  // time since the simulator started
inline constexpr Micros kMillisecond = 1000;

using Entry = nlohmann::ordered_json;

// Where transcript entries go.
class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void Write(const Entry& entry) = 0;
};

// Line settings as the device side reads them from the terminal. A pseudo-terminal always
// carries 8 data bits and no parity, so only the speed and the stop bits can differ.
struct LineSettings {
    std::uint32_t baud = 0;
    int stopBits = 1;
    bool operator==(const LineSettings&) const = default;
};

struct Transmission {
    Micros due = 0;
    Bytes bytes;
    std::string frame;  // name of what is sent, for the transcript
};

// Common entry head: time in milliseconds, port, event.
Entry MakeEntry(Micros now, int comPort, const char* event);

class Device {
public:
    // gap: quiet time after which a partial frame is given up and the next byte starts afresh.
    Device(int comPort, const DeviceConfig& config, EventLog& log, Micros gap);
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void Receive(Micros now, const LineSettings& line, const std::uint8_t* bytes,
                 std::size_t count);
    void PortOpened(Micros now);
    void PortClosed(Micros now);
    // Gives up partial frames after the gap and sends unasked output when it is due.
    void Tick(Micros now);
    // Writes out whatever is still held back (partial frames, noise) at the end of a run.
    void Finish(Micros now);
    // Earliest time at which Tick or TakeDue has something to do.
    std::optional<Micros> NextDeadline() const;
    // Transmissions due by now, in the order they were scheduled; removed from the queue.
    std::vector<Transmission> TakeDue(Micros now);
    // Line speed the device listens at now; 0 when it takes bytes at any speed.
    virtual std::uint32_t ListeningBaud() const = 0;

    int ComPort() const { return m_comPort; }

protected:
    struct Parse {
        enum What { NeedMore, Frame, Reject } what = NeedMore;
        std::size_t size = 0;          // bytes the frame or the rejected run takes
        const char* reason = nullptr;  // for a rejected run
        bool resync = false;           // reject everything up to the next quiet gap
    };
    // Looks at the bytes collected so far, oldest first.
    virtual Parse ParseFrame(const Bytes& pending) const = 0;
    // A whole frame arrived; entry already has the bytes and line settings; fill in what the
    // frame is and whether it is answered, and schedule any answer.
    virtual void OnFrame(Micros now, const Bytes& frame, Entry& entry) = 0;
    // The first byte after a quiet gap arrived (at any line settings).
    virtual void OnBurst(Micros /*now*/) {}
    // The port was opened or closed: back to the state after power-up.
    virtual void Reset() {}
    virtual void OnTick(Micros /*now*/) {}
    virtual std::optional<Micros> OwnDeadline() const { return std::nullopt; }

    // Counts a probe; false while probes are still to be ignored.
    bool TakeProbe();
    // Schedules an answer with the bench's misbehaviour: delay, bytes before, pieces.
    void Answer(Micros now, const Bytes& frame, const std::string& name);
    void Schedule(Micros due, Bytes bytes, std::string name);
    // A transcript note, written right after the entry of the frame being handled.
    void Note(Micros now, const std::string& what);

    const DeviceConfig m_config;

private:
    void AddNoise(Micros now, const LineSettings& line, const std::uint8_t* bytes,
                  std::size_t count, const char* reason);
    void FlushNoise();
    void GiveUpPending(Micros now);
    bool LineAccepted(const LineSettings& line) const;

    const int m_comPort;
    EventLog& m_log;
    const Micros m_gap;
    int m_probesSeen = 0;
    std::optional<Micros> m_lastByte;
    Bytes m_pending;
    Micros m_pendingStart = 0;
    LineSettings m_pendingLine;
    bool m_discardUntilGap = false;
    const char* m_discardReason = nullptr;
    Bytes m_noise;
    Micros m_noiseStart = 0;
    LineSettings m_noiseLine;
    std::string m_noiseReason;
    std::deque<Transmission> m_outbox;
    std::vector<Entry> m_notes;
};

std::unique_ptr<Device> MakeDevice(int comPort, const DeviceConfig& config, EventLog& log,
                                   Micros gap);

}  // namespace devsim
