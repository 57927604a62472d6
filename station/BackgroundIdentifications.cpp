/*
 * Each Start adds an entry to m_running that owns the identifier and its thread. The thread pushes
 * its result into m_finished; Take collects it, joins the thread and drops the entry. m_running
 * has no lock, so all calls must come from one thread. An abort removes nothing: the entry stays
 * until its result is taken or the object is destroyed.
 */
#include "BackgroundIdentifications.h"

#include <algorithm>
#include <system_error>
#include <utility>

CBackgroundIdentifications::CBackgroundIdentifications(IIdentifierFactory& identifiers,
                                                       ThreadStarter startThread)
    : m_identifiers(identifiers), m_startThread(std::move(startThread)) {}

CBackgroundIdentifications::~CBackgroundIdentifications() {
    AbortAll();
    // All were told to stop before the first join, so they wind down side by side.
    for (Running& running : m_running)
        if (running.thread.joinable()) running.thread.join();
}

void CBackgroundIdentifications::Start(int converterId, const PortName& port,
                                       const std::function<bool()>& stopAsked) {
    // Set only while it is identified on this thread, where nothing else can abort it.
    auto here = std::make_shared<IDeviceIdentifier*>(nullptr);
    std::unique_ptr<IDeviceIdentifier> identifier =
        m_identifiers.MakeIdentifier([here, stopAsked](const IdentificationAttempt&) {
            if (*here != nullptr && stopAsked && stopAsked()) (*here)->Abort();
        });
    // Moving the unique_ptr below leaves the identifier where it is, so this reference stays
    // valid.
    IDeviceIdentifier& link = *identifier;
    const auto identify = [this, &link, converterId, port] {
        FinishedIdentification finished{converterId};
        finished.result = link.IdentifyDeviceType(port, finished.type);
        m_finished.Push(finished);
    };
    Running running{converterId, std::move(identifier), {}};
    try {
        running.thread = m_startThread ? m_startThread(identify) : std::thread(identify);
        m_running.push_back(std::move(running));
    } catch (const std::system_error&) {
        *here = &link;
        // The entry goes in before identify runs, so Take finds it for the result pushed there.
        m_running.push_back(std::move(running));
        identify();
    }
}

void CBackgroundIdentifications::Abort(int converterId) {
    for (Running& running : m_running)
        if (running.converterId == converterId) running.identifier->Abort();
}

void CBackgroundIdentifications::AbortAll() {
    for (Running& running : m_running) running.identifier->Abort();
}

std::vector<FinishedIdentification> CBackgroundIdentifications::Take(
    std::chrono::milliseconds timeout) {
    std::vector<FinishedIdentification> taken;
    for (const FinishedIdentification& finished : m_finished.TakeAll(timeout)) {
        const auto found = std::find_if(m_running.begin(), m_running.end(), [&](const auto& r) {
            return r.converterId == finished.converterId;
        });
        if (found != m_running.end()) {
            // The join must precede the erase, which destroys the identifier the thread uses. With
            // 4 and 7 running and 7 finished, one stays outstanding.
            if (found->thread.joinable()) found->thread.join();
            m_running.erase(found);
        }
        taken.push_back(finished);
    }
    return taken;
}
