#include "ConcurrentIdentification.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <system_error>
#include <utility>

#include "HandoverQueue.h"

namespace {

struct IdentificationEvent {
    enum class Kind { AttemptEnded, PortDone } kind;
    std::size_t portIndex;
    PortIdentification outcome;
};

// What the identifying threads hand to the calling thread.
using EventQueue = CHandoverQueue<IdentificationEvent>;

struct RunningIdentification {
    std::size_t portIndex;
    std::unique_ptr<IDeviceIdentifier> identifier;
    std::thread thread;
};

// The identifications on threads of their own. However the caller leaves, every one of them is
// aborted and joined first, so no thread outlives the call.
class RunningIdentifications {
public:
    RunningIdentifications() = default;
    RunningIdentifications(const RunningIdentifications&) = delete;
    RunningIdentifications& operator=(const RunningIdentifications&) = delete;
    ~RunningIdentifications() {
        AbortAll();
        for (RunningIdentification& running : m_running) running.thread.join();
    }

    void Add(RunningIdentification running) { m_running.push_back(std::move(running)); }
    std::size_t Count() const { return m_running.size(); }

    void AbortAll() {
        for (RunningIdentification& running : m_running) running.identifier->Abort();
    }

    // The port's thread has handed over its result and is about to end.
    void Finish(std::size_t portIndex) {
        const auto found = std::find_if(
            m_running.begin(), m_running.end(),
            [portIndex](const auto& running) { return running.portIndex == portIndex; });
        if (found == m_running.end()) return;  // identified on the calling thread
        found->thread.join();
        m_running.erase(found);
    }

private:
    std::deque<RunningIdentification> m_running;
};

}  // namespace

bool IdentifyPortsConcurrently(IIdentifierFactory& identifiers, const std::vector<PortName>& ports,
                               IIdentificationListener& listener,
                               const IdentificationLimits& limits, const ThreadStarter& startThread,
                               const std::vector<std::uint32_t>& knownTypes) {
    // Declared first, so it outlives every thread that pushes into it.
    EventQueue events;
    RunningIdentifications running;

    const std::size_t maxConcurrent = std::max<std::size_t>(limits.maxConcurrent, 1);
    std::size_t nextPort = 0;
    std::size_t outstanding = 0;  // started, result not yet taken
    bool stopped = false;

    // Asked on the calling thread only: stops every identification, the one in hand too.
    const auto stopIfRequested = [&](IDeviceIdentifier* identifyingHere) {
        if (stopped || !listener.StopRequested()) return;
        stopped = true;
        if (identifyingHere != nullptr) identifyingHere->Abort();
        running.AbortAll();
    };

    const auto startNextPort = [&] {
        const std::size_t portIndex = nextPort++;
        const PortName& port = ports[portIndex];
        // Set only for a port identified on the calling thread, before it starts there.
        auto here = std::make_shared<IDeviceIdentifier*>(nullptr);
        std::unique_ptr<IDeviceIdentifier> identifier = identifiers.MakeIdentifier(
            [&events, &stopIfRequested, portIndex, here](const IdentificationAttempt&) {
                events.Push({IdentificationEvent::Kind::AttemptEnded, portIndex, {}});
                // Nothing else runs on the calling thread meanwhile: the stop is asked after
                // each attempt, and aborts this identification as it would abort a thread's.
                if (*here != nullptr) stopIfRequested(*here);
            });
        IDeviceIdentifier& link = *identifier;
        const std::uint32_t known =
            portIndex < knownTypes.size() ? knownTypes[portIndex] : kDeviceTypeNone;
        const auto identify = [&events, &link, portIndex, port, known] {
            PortIdentification outcome;
            outcome.port = port;
            outcome.result = known != kDeviceTypeNone
                                 ? link.ConfirmDeviceType(port, known, outcome.type)
                                 : link.IdentifyDeviceType(port, outcome.type);
            events.Push({IdentificationEvent::Kind::PortDone, portIndex, outcome});
        };
        ++outstanding;
        try {
            std::thread thread = startThread ? startThread(identify) : std::thread(identify);
            running.Add({portIndex, std::move(identifier), std::move(thread)});
        } catch (const std::system_error&) {
            // No thread to be had: this port is identified here, the others go on meanwhile.
            *here = &link;
            identify();
        }
    };

    for (;;) {
        stopIfRequested(nullptr);
        while (!stopped && running.Count() < maxConcurrent && nextPort < ports.size()) {
            startNextPort();
            // A port identified here may have taken long: ask before the next one.
            stopIfRequested(nullptr);
        }
        if (outstanding == 0 && (stopped || nextPort == ports.size())) break;

        for (const IdentificationEvent& event : events.TakeAll(limits.stopPollInterval)) {
            if (event.kind == IdentificationEvent::Kind::AttemptEnded) {
                if (!stopped) listener.AttemptEnded(event.portIndex);
                continue;
            }
            running.Finish(event.portIndex);
            --outstanding;
            if (!stopped) listener.PortDone(event.portIndex, event.outcome);
        }
    }
    return !stopped;
}
