#pragma once
// Identifies the devices behind several ports at once: one identifier (its own link) and one
// thread per port, a bounded number of them at a time. Everything the caller hears (attempts
// ended, results) is handed to it on its own thread, so only that thread touches the view.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "DeviceIdentification.h"

struct PortIdentification {
    PortName port;
    HRESULT result = E_FAIL;
    std::uint32_t type = kDeviceTypeNone;
};

// What the identification tells its caller, always on the caller's thread.
class IIdentificationListener {
public:
    virtual ~IIdentificationListener() = default;
    // One connection attempt on the port at `portIndex` has ended.
    virtual void AttemptEnded(std::size_t portIndex) = 0;
    // The identification of the port at `portIndex` has ended.
    virtual void PortDone(std::size_t portIndex, const PortIdentification& outcome) = 0;
    // Asked while waiting: true makes every running identification give up.
    virtual bool StopRequested() = 0;
};

struct IdentificationLimits {
    // Ports identified at the same time; the others wait for a free place.
    std::size_t maxConcurrent = 16;
    // How often the caller is asked whether to stop while nothing else happens.
    std::chrono::milliseconds stopPollInterval{20};
};

// Starts a thread running `body`; throws std::system_error when it cannot, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// Identifies every port of `ports` (distinct names, none empty). Returns false when it
// was stopped: then no further port is started, every running one is aborted, and results that
// come in after the stop are not handed on. A port whose thread cannot be started is identified
// on the calling thread, where the stop is asked after each of its attempts (and aborts it) and
// again before the next port is begun. Every thread is joined before it returns.
// `knownTypes`, where given for a port (by its index), is the kind its device was identified as
// before, which its identifier asks first (IDeviceIdentifier::ConfirmDeviceType).
bool IdentifyPortsConcurrently(IIdentifierFactory& identifiers, const std::vector<PortName>& ports,
                               IIdentificationListener& listener,
                               const IdentificationLimits& limits = {},
                               const ThreadStarter& startThread = {},
                               const std::vector<std::uint32_t>& knownTypes = {});
