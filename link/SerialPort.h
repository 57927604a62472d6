#pragma once
// The COM-port link: searches a port range, opens and configures one port at a time, recognises
// the device behind it by its handshake, and says goodbye with a farewell frame when it closes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceHandshake.h"
#include "MsgBasic.h"
#include "OpeningOutcome.h"
#include "PortDriver.h"
#include "PortName.h"
#include "PortOwner.h"
#include "RecursiveLock.h"
#include "Result.h"
#include "WireProtocol.h"

class CSerialPort {
public:
    // Timing and retry rules shared by every exchange on the line.
    static constexpr std::uint32_t kPauseAfterSendMs = 10;
    static constexpr std::uint32_t kPauseAfterDataMs = 20;
    static constexpr std::uint32_t kPauseAfterNothingMs = 50;
    static constexpr std::uint32_t kPauseBeforeRetryMs = 10;
    static constexpr std::uint32_t kPauseAfterNoAnswerMs = 10;
    static constexpr std::uint32_t kPauseAfterFailedSearchMs = 10;
    static constexpr int kIdleReadsToGiveUp = 3;
    static constexpr int kReceiveAttempts = 10;
    static constexpr int kWriteRetries = 10;
    static constexpr std::uint32_t kWriteTimeoutMs = 500;
    static constexpr std::uint32_t kDefaultBaudRate = wire::stick::kBaudRate;
    static constexpr std::uint32_t kFastStickBaudRate = wire::stick::kFastBaudRate;

    // Uses the platform's own port driver.
    CSerialPort();
    // Uses the given driver, which must outlive the object (tests, other transports).
    explicit CSerialPort(IPortDriver& driver);
    ~CSerialPort() = default;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Port search with the kind's opener; -1 searches m_nFirstPort..m_nLastPort, any other
    // number narrows the range to that port for good. 0 leaves the found port open.
    HRESULT ConnectStick(std::int32_t portNumber);
    HRESULT ConnectTK(std::int32_t portNumber);
    HRESULT ConnectKPE(std::int32_t portNumber);
    // One port by its name: COMn as the search above narrowed to n, so its driver calls and
    // notices are exactly those; any other name (a device path such as /dev/ttyUSB0) is opened
    // as it is, with the abort check and the pause after a failure the search has, but no number
    // to report or to keep in m_nCurrentPort. An empty name fails at once.
    HRESULT ConnectStickOn(const PortName& port);
    HRESULT ConnectTKOn(const PortName& port);
    HRESULT ConnectKPEOn(const PortName& port);
    // The same with any kind's handshake (a row of the device kinds names it); the per-kind
    // calls above and below are these with their kind's record.
    HRESULT Connect(const DeviceHandshake& handshake, std::int32_t portNumber);
    HRESULT ConnectOn(const DeviceHandshake& handshake, const PortName& port);
    HRESULT OpenPort(const DeviceHandshake& handshake, const wchar_t* deviceName);
    // Sets the four chosen line values on the open port, keeping the rest: for a handshake that
    // changes the line after its answer.
    HRESULT ApplyLine(const LineChoice& line);
    // Sends the farewell frame on an open port, closes it and resets the record.
    void Disconnect();
    HRESULT SendDeviceFrame(CMsgDevice* frame, std::int32_t force);
    HRESULT DrainInput();
    bool IsPortExcluded(std::uint32_t portNumber) const;

    // Per-port openers: 0 when a device of the kind answered; the port then stays open.
    HRESULT OpenStickPort(const wchar_t* deviceName);
    HRESULT OpenTKPort(const wchar_t* deviceName);
    HRESULT OpenKPEPort(const wchar_t* deviceName);

    // Request-answer exchanges; the answer (heap) belongs to the caller, null when none.
    HRESULT TransactDeviceFrame(CMsgDevice* request, CMsgDevice** reply);
    HRESULT TransactTKFrame(CMsgTK* request, CMsgTK** reply);
    HRESULT TransactKPEFrame(CMsgKPE* request, CMsgKPE** reply);
    HRESULT SendTKFrame(CMsgTK* frame);
    HRESULT SendKPEFrame(CMsgKPE* frame);
    // Receivers; ioError is 1 when refused or a read call failed, 0 when the line was read
    // normally, whether a whole frame came or not.
    HRESULT ReceiveDeviceFrame(CMsgDevice* frame, std::uint32_t* ioError);
    HRESULT ReceiveTKFrame(CMsgTK* frame, std::uint32_t* ioError);
    HRESULT ReceiveKPEFrame(CMsgKPE* frame, std::uint32_t* ioError);

    // How deep m_Lock is held right now (0 when free); for checks that every take is released.
    int LockDepth() const { return m_Lock.Depth(); }

    // How the last port opening ended (an Open...Port call, or the last port a Connect... search
    // tried): for support, on the thread that uses the link.
    const OpeningOutcome& LastOpening() const { return m_lastOpening; }

    // The record, in this order. m_bBusy and m_nCurrentPort are kept up to date for whoever
    // holds the link (the link tests read them), though the program itself reads neither; the
    // program adds no port to m_ExcludedPorts, which stays for a caller that knows a port to
    // leave alone (the search then reports the attempt as excluded).
    IPortOwner* m_pOwner = nullptr;
    std::int32_t m_nMode = 2;
    std::int32_t m_bBusy = 0;  // 1 from a search's first port until Disconnect without abort
    std::uint32_t m_nFirstPort = 1;
    std::uint32_t m_nLastPort = 100;
    std::vector<std::uint32_t> m_ExcludedPorts;
    std::int32_t m_nCurrentPort = -1;  // the port the search opened; -1 when none
    PortHandle m_hPort = nullptr;
    CRecursiveLock m_Lock;
    std::uint32_t m_nBaudRate = kDefaultBaudRate;
    std::uint8_t m_nByteSize = wire::kDataBits;
    Parity m_nParity = wire::kNoParity;
    StopBits m_nStopBits = wire::kOneStopBit;
    // Read without the lock from any thread; a set flag makes port operations fail.
    std::atomic<std::int32_t> m_bAbort{0};

private:
    // The bytes a frame takes on the line, as far as the bytes received so far tell.
    using FrameSizeRule = std::uint32_t (*)(const std::uint8_t* received, std::uint32_t count);
    // What makes one kind's exchange: its sender and receiver, and which frames are answers.
    template <typename Record>
    struct ExchangeRules {
        HRESULT (CSerialPort::*send)(Record*);
        HRESULT (CSerialPort::*receive)(Record*, std::uint32_t*);
        bool (*isAnswer)(Record&);
        // Requests that get no answer are written without waiting for one.
        bool (*isUnanswered)(Record&);
    };
    // What the opening under way has met so far, to tell why it failed.
    struct OpeningSoFar {
        bool bytesReceived = false;
        // The first driver failure that ended a step, and its status.
        std::optional<OpeningEnd> failure;
        PortStatus failedCall = PortStatus::Success();
    };
    // Time-outs and line settings as the opening found them, to be put back when it fails.
    struct FoundSettings {
        bool haveTimeouts = false;
        PortTimeouts timeouts;
        bool haveLine = false;
        LineSettings line;
    };

    HRESULT SearchPorts(std::int32_t portNumber, const DeviceHandshake& handshake);
    // Reads and sets time-outs and line settings; E_FAIL when the driver refuses any of it,
    // with what was read so far in found.
    HRESULT ConfigurePort(PortHandle port, const LineChoice& line, FoundSettings& found);
    void PutBack(PortHandle port, const FoundSettings& found);
    HRESULT WriteAll(const std::uint8_t* bytes, std::uint32_t size, bool force);
    // SendDeviceFrame without forcing, in the shape the exchange takes.
    HRESULT SendDeviceRequest(CMsgDevice* frame);
    template <typename Record>
    HRESULT Transact(Record* request, Record** reply, const ExchangeRules<Record>& rules);
    // Reads one whole frame of the size the rule gives into buffer; never past capacity and
    // never a byte beyond the frame.
    HRESULT ReceiveFrame(FrameSizeRule frameSize, std::uint8_t* buffer, std::uint32_t capacity,
                         std::uint32_t* ioError);
    bool Aborted() const { return m_bAbort.load(std::memory_order_relaxed) != 0; }
    // Keeps the first failure of the opening under way; later ones follow from it.
    void NoteFailure(OpeningEnd end, const PortStatus& status);
    // Why the opening under way failed, from the abort flag and what it has met so far.
    OpeningOutcome FailedOpening() const;
    // An outcome with the driver's error number and words when the call failed.
    OpeningOutcome OutcomeOf(OpeningEnd end, const PortStatus& status) const;

    std::unique_ptr<IPortDriver> m_ownedDriver;
    IPortDriver* m_pDriver;
    OpeningSoFar m_openingSoFar;
    OpeningOutcome m_lastOpening;
};
