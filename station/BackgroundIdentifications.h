#pragma once
// The station's identifications: each new converter's port is asked on a thread of its own,
// side by side with the others, while the station goes on watching. Results are handed to the
// station's thread, which alone touches the converters.
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "ConcurrentIdentification.h"
#include "DeviceIdentification.h"
#include "HandoverQueue.h"

struct FinishedIdentification {
    int converterId;
    HRESULT result = E_FAIL;
    std::uint32_t type = kDeviceTypeNone;
};

class CBackgroundIdentifications {
public:
    // `startThread` empty: std::thread.
    explicit CBackgroundIdentifications(IIdentifierFactory& identifiers,
                                        ThreadStarter startThread = {});
    // Every identification still running is aborted (each gives its farewell) and joined.
    ~CBackgroundIdentifications();
    CBackgroundIdentifications(const CBackgroundIdentifications&) = delete;
    CBackgroundIdentifications& operator=(const CBackgroundIdentifications&) = delete;

    // Begins identifying the device behind `port` for converter `converterId`. When no thread
    // can be had, it is identified here and now, and `stopAsked` is asked after each of its
    // attempts: true aborts it.
    void Start(int converterId, const PortName& port, const std::function<bool()>& stopAsked);
    // The converter's identification gives up at its next step; its result still comes.
    void Abort(int converterId);
    void AbortAll();
    // Identifications begun and not yet taken by Take.
    std::size_t Outstanding() const { return m_running.size(); }
    // The identifications that ended, after waiting at most `timeout` for the first.
    std::vector<FinishedIdentification> Take(std::chrono::milliseconds timeout);

private:
    struct Running {
        int converterId;
        std::unique_ptr<IDeviceIdentifier> identifier;
        std::thread thread;  // not joinable for one identified on the caller's thread
    };

    IIdentifierFactory& m_identifiers;
    ThreadStarter m_startThread;
    // Declared before the threads that push into it, so it outlives them.
    CHandoverQueue<FinishedIdentification> m_finished;
    std::vector<Running> m_running;
};
