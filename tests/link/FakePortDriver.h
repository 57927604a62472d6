#pragma once
// Scripted port driver with virtual time: records every call, pause and byte written, and
// serves reads from a script that a test (or a small device model hooked to the writes) fills.
// Calls may come from several links on several threads; each call is taken whole, one at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PortDriver.h"

using Bytes = std::vector<std::uint8_t>;

// The Windows error numbers the fake fails with, so a test reads like a customer's trace.
inline constexpr std::uint32_t kFakeFileNotFound = 2;  // no port of that name
inline constexpr std::uint32_t kFakeAccessDenied = 5;  // the port is held by another program
inline constexpr std::uint32_t kFakeGenFailure = 31;   // the device does not work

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
    PortTimeouts timeouts;     // SetTimeouts
    LineSettings line;         // SetLine
};

struct FakePort {
    // One scripted read result; a chunk is handed out over as many reads as it takes.
    struct ReadStep {
        enum class Kind { Chunk, Empty, Fail } kind;
        Bytes bytes;
        std::uint32_t systemError = kFakeGenFailure;  // of a failing read
    };
    // One scripted write result: take everything, take only `amount` bytes, or fail.
    struct WriteStep {
        enum class Kind { All, Partial, Fail } kind;
        std::uint32_t amount = 0;
        std::uint32_t systemError = kFakeGenFailure;  // of a failing write
    };

    // A driver call on this port that reports failure: its kind, which call of that kind
    // (0 = the first on this port), and the system's error it fails with.
    struct CallFailure {
        FakeEvent::Kind kind;
        int occurrence = 0;
        std::uint32_t systemError = kFakeGenFailure;
    };

    std::wstring name;
    // A port that is there but cannot be opened, by default because another program holds it.
    bool refusesOpen = false;
    std::uint32_t openError = kFakeAccessDenied;
    PortFault openFault = PortFault::Other;  // what the refusal means
    std::vector<CallFailure> failing;        // settings calls only: time-outs and line
    bool open = false;
    // What the port had before anybody came; in the order of the Win32 record, 11 to 55.
    PortTimeouts timeouts{.interByteMs = 11,
                          .readConstantMs = 33,
                          .readPerByteMs = 22,
                          .writeConstantMs = 55,
                          .writePerByteMs = 44};
    LineSettings line;
    std::deque<ReadStep> reads;    // an empty script reads as silence
    std::deque<WriteStep> writes;  // an empty script takes every byte
    Bytes written;                 // every byte that went out, in order
    // Called after each write call with the bytes it took: the device's ear.
    std::function<void(FakePort&, const Bytes&)> onWrite;

    // Counts the call and tells whether it is one of the failing ones, and with which error.
    std::optional<std::uint32_t> Fails(FakeEvent::Kind kind);

    void Answer(const Bytes& bytes) { reads.push_back({ReadStep::Kind::Chunk, bytes}); }
    void EmptyRead() { reads.push_back({ReadStep::Kind::Empty, {}}); }
    void FailRead(std::uint32_t systemError = kFakeGenFailure) {
        reads.push_back({ReadStep::Kind::Fail, {}, systemError});
    }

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

    // Opens the port as the link would and hands out its handle, null when it cannot be opened:
    // for tests that give an open port to the link themselves.
    PortHandle OpenDirectly(const std::wstring& deviceName);

    std::vector<std::uint32_t> Sleeps() const;
    std::vector<std::wstring> OpenAttempts() const;
    std::size_t Count(FakeEvent::Kind kind) const;

    // A name no port was added under fails with kFakeFileNotFound.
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
    // Windows's German words for the fake's own error numbers; empty for any other.
    std::wstring ErrorText(std::uint32_t systemError) const override;

private:
    FakePort& Of(PortHandle port);
    FakeEvent& Record(FakeEvent::Kind kind, const std::wstring& port);
    // The scripted result of a settings call, marked in its event.
    static PortStatus Scripted(FakePort& port, FakeEvent& event);

    std::recursive_mutex m_calls;
    std::map<std::uint32_t, FakePort> m_ports;
    std::vector<std::wstring> m_openAttempts;
};
