#pragma once
// Scripted port driver with virtual time: records every call, pause and byte written, and
// serves reads from a script that a test (or a small device model hooked to the writes) fills.
// Calls may come from several links on several threads; each call is taken whole, one at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "PortDriver.h"

using Bytes = std::vector<std::uint8_t>;

struct FakeEvent {
    enum class Kind {
        Open,
        OpenFailed,
        GetTimeouts,
        SetTimeouts,
        GetLine,
        SetLine,
        Read,
        Write,
        Close,
        Sleep
    };
    Kind kind = Kind::Open;
    std::wstring port;         // device name of the port concerned (empty for Sleep)
    Bytes bytes;               // Read: delivered; Write: accepted
    std::uint32_t amount = 0;  // Read/Write: asked for; Sleep: milliseconds
    bool ok = true;            // result of the call
    int lockDepth = 0;         // depth of the link's lock during the call
    CommTimeouts timeouts;     // SetTimeouts
    LineSettings line;         // SetLine
};

struct FakePort {
    // One scripted read result; a chunk is handed out over as many reads as it takes.
    struct ReadStep {
        enum class Kind { Chunk, Empty, Fail } kind;
        Bytes bytes;
    };
    // One scripted write result: take everything, take only `amount` bytes, or fail.
    struct WriteStep {
        enum class Kind { All, Partial, Fail } kind;
        std::uint32_t amount = 0;
    };

    // A driver call on this port that reports failure: its kind, and which call of that kind
    // (0 = the first on this port).
    struct CallFailure {
        FakeEvent::Kind kind;
        int occurrence = 0;
    };

    std::wstring name;
    bool refusesOpen = false;
    std::vector<CallFailure> failing;  // settings calls only: time-outs and line
    bool open = false;
    CommTimeouts timeouts{11, 22, 33, 44, 55};  // what the port had before anybody came
    LineSettings line;
    std::deque<ReadStep> reads;    // an empty script reads as silence
    std::deque<WriteStep> writes;  // an empty script takes every byte
    Bytes written;                 // every byte that went out, in order
    // Called after each write call with the bytes it took: the device's ear.
    std::function<void(FakePort&, const Bytes&)> onWrite;

    // Counts the call and tells whether it is one of the failing ones.
    bool Fails(FakeEvent::Kind kind);

    void Answer(const Bytes& bytes) { reads.push_back({ReadStep::Kind::Chunk, bytes}); }
    void EmptyRead() { reads.push_back({ReadStep::Kind::Empty, {}}); }
    void FailRead() { reads.push_back({ReadStep::Kind::Fail, {}}); }

private:
    std::map<FakeEvent::Kind, int> m_callsSoFar;
};

class FakePortDriver final : public IPortDriver {
public:
    FakePort& AddPort(std::uint32_t number);
    FakePort& Port(std::uint32_t number);

    // Reports the link's lock depth into every event.
    std::function<int()> lockDepth = [] { return 0; };
    // Called at every pause, after it is recorded (to raise an abort flag mid-exchange, say).
    std::function<void(std::uint32_t)> onSleep;

    std::vector<FakeEvent> events;
    std::uint64_t now = 0;  // virtual milliseconds

    std::vector<std::uint32_t> Sleeps() const;
    std::vector<std::wstring> OpenAttempts() const;
    std::size_t Count(FakeEvent::Kind kind) const;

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
    FakePort& Of(PortHandle port);
    FakeEvent& Record(FakeEvent::Kind kind, const std::wstring& port);

    std::recursive_mutex m_calls;
    std::map<std::uint32_t, FakePort> m_ports;
    std::vector<std::wstring> m_openAttempts;
};
